// The settings file's bytes and how its items are read.

#include "settings_file.h"

#include <gtest/gtest.h>

namespace sorvinta {
namespace {

TEST(SettingsFile, WritesOneLineOfTwoDecimalNumbers) {
    EXPECT_EQ(settingsBytes(1, 237), QByteArray("\x31\x2C\x32\x33\x37\x0D\x0A"));
    EXPECT_EQ(settingsBytes(2, -1), QByteArray("2,-1\r\n"));
    EXPECT_EQ(settingsBytes(0, 0), QByteArray("0,0\r\n"));
}

TEST(SettingsFile, ReadsTheFirstTwoItems) {
    struct Case {
        QByteArray bytes;
        int first, second;
    };
    const Case cases[] = {
        {"1,237\r\n", 1, 237},
        {"2,-4\r\n", 2, -4},
        {"1,237", 1, 237},      // no line end
        {"1\r\n5\r\n", 1, 5},   // a line break ends an item too
        {"1,5,9\r\n", 1, 5},    // only two items are read
        {" 2 , 3 \r\n", 2, 3},  // spaces around a number
        {"1,\r\n", 1, 0},       // an empty item reads as empty
        {",\r\n", 0, 0},
        {"99999999999,1\r\n", 2147483647, 1},
        // Content that is not two numbers counts as two empty items.
        {"", 0, 0},
        {"1\r\n", 0, 0},
        {"x,3\r\n", 0, 0},
        {"1,3x\r\n", 0, 0},
        {"1.5,2\r\n", 0, 0},
        {"-,2\r\n", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        const SettingsItems items = parseSettings(c.bytes);
        EXPECT_EQ(items.first, c.first);
        EXPECT_EQ(items.second, c.second);
    }
}

}  // namespace
}  // namespace sorvinta
