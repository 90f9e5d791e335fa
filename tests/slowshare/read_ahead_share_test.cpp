// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Tracks on a share that answers each call late but delivers plenty per call play through
// without a gap: the sound device (silent real-time output) plays a 10 s wav at 1411 kbit/s
// with 250 ms per call, and an mp3 with 500 ms, from the tests' FUSE passthrough
// (slow_share.py, mounted without a cache, so that every read the decoder makes goes to the
// share), and the output never finds the playing element's sound run out before its end.
// Skipped where FUSE cannot be mounted.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "sound/device.h"
#include "sound/outputs/null_output.h"
#include "testkit/media_fixtures.h"
#include "testkit/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// slow_share.py's passthrough of `source`, mounted for as long as the object lives.
class Share {
  public:
    bool mount(const fs::path& source, int latencyMs, std::string& why) {
        if (!fs::exists("/dev/fuse")) return (why = "no /dev/fuse", false);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);  // SLOW_SHARE_LOG=1
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("SLOW_SHARE_DIRECT_IO", "1");  // no reading ahead by the kernel
        process_.setProcessEnvironment(environment);
        process_.start("/usr/bin/python3",
                       {QStringLiteral(SLOW_SHARE_SCRIPT), QString::fromStdString(source.string()),
                        QString::fromStdString(dir_.path().string()), QString::number(latencyMs)});
        QDeadlineTimer deadline(10000);
        while (!process_.canReadLine() && !deadline.hasExpired() &&
               process_.state() != QProcess::NotRunning)
            process_.waitForReadyRead(50);
        if (!process_.canReadLine() || process_.readLine().trimmed() != "ready")
            return (why = "the FUSE mount did not come up", false);
        mounted_ = true;
        return true;
    }
    ~Share() {
        if (mounted_)
            QProcess::execute("fusermount",
                              {"-u", "-z", QString::fromStdString(dir_.path().string())});
        process_.closeWriteChannel();  // the end of its input ends it
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished();
    }
    const fs::path& root() const { return dir_.path(); }

  private:
    testkit::TempDir dir_{"sorvinta-share"};
    QProcess process_;
    bool mounted_ = false;
};

TEST(ReadAheadOnASlowShare, TracksPlayThroughWithoutAGap) {
    struct Case {
        const char* name;
        testkit::Encoding encoding;
        int latencyMs;
    };
    const Case cases[] = {{"tone.wav", testkit::Encoding::Wav, 250},
                          {"tone.mp3", testkit::Encoding::Mp3, 500}};
    testkit::TempDir source("sorvinta-share-source");
    for (const Case& c : cases) {
        std::string error;
        ASSERT_TRUE(testkit::writeTone(source.path() / c.name, c.encoding, 10, error)) << error;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Share share;
        if (std::string why; !share.mount(source.path(), c.latencyMs, why)) GTEST_SKIP() << why;
        sound::DeviceOptions options;
        options.makeOutput = [] { return sound::makeNullOutput(); };
        options.openWait = std::chrono::minutes(2);  // open, then play: the play is what counts
        sound::Device device(std::move(options));
        const std::string element = "\"" + (share.root() / c.name).string() + "\"";
        ASSERT_TRUE(device.send("open " + element).ok());
        EXPECT_GT(std::stoi(device.send("status " + element + " length").reply), 9900);
        ASSERT_TRUE(device.send("play " + element).ok());
        // The element plays until its end has been heard (bounded: a stall fails, not hangs).
        QDeadlineTimer deadline(60000);
        while (device.send("status " + element + " mode").reply == "playing" &&
               !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(device.send("status " + element + " mode").reply, "stopped");
        EXPECT_GT(std::stoi(device.send("status " + element + " position").reply), 9900);
        EXPECT_EQ(device.dropouts(), 0u);
        device.closeAll();
    }
}

}  // namespace
