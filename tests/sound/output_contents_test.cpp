// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What the device asks of its output about the sound the output still holds (a sound server
// buffers up to a second): paused or stopped it is kept, so a later play goes on where the
// listener stopped hearing; once stale (the element was closed or rewound, or another element
// plays next) it is discarded before anything else plays; at the end of a track it is drained,
// heard in full, and the next track follows it.

#include <functional>

#include "sound_test_support.h"

namespace soundtest {
namespace {

class OutputContents : public ::testing::Test {
  public:  // the table's steps use these
    void SetUp() override {
        ASSERT_TRUE(writeMedia(a_path, "wav", 0.5));
        ASSERT_TRUE(writeMedia(b_path, "mp3", 0.5));
    }

    void send(const std::string& verb, const std::string& e, const std::string& rest = "") {
        ASSERT_TRUE(dev.send(verb + " " + e + rest).ok()) << verb << " " << e;
    }
    void waitStarted(bool want) { EXPECT_EQ(dev.out().waitStarted(want), want); }

    TempDir dir;
    const fs::path a_path = dir / "a.wav", b_path = dir / "b.mp3";
    const std::string a = quoted(a_path), b = quoted(b_path);
    ManualDevice dev;
};

TEST_F(OutputContents, KeptWhilePausedDroppedWhenStaleDrainedAtTheEnd) {
    struct Case {
        const char* what;
        std::function<void(OutputContents&)> act;
        std::vector<std::string> calls;  // after the output was opened and started for "a"
    };
    const Case cases[] = {
        {"pause, play",
         [](auto& t) {
             t.send("pause", t.a), t.waitStarted(false);
             t.send("play", t.a), t.waitStarted(true);
         },
         {"pause", "play"}},
        {"stop, play",
         [](auto& t) {
             t.send("stop", t.a), t.waitStarted(false);
             t.send("play", t.a), t.waitStarted(true);
         },
         {"pause", "play"}},
        {"stop, rewind, play",
         [](auto& t) {
             t.send("stop", t.a), t.waitStarted(false);
             t.send("seek", t.a, " to start");
             t.send("play", t.a), t.waitStarted(true);
         },
         {"pause", "discard", "play"}},
        {"rewind while playing",
         [](auto& t) { t.send("seek", t.a, " to start"), t.waitStarted(false); },
         {"discard", "pause"}},
        {"close while playing",
         [](auto& t) { t.send("close", t.a), t.waitStarted(false); },
         {"discard", "pause"}},
        {"stop, close, open and play the next",
         [](auto& t) {
             t.send("stop", t.a), t.waitStarted(false);
             t.send("close", t.a);
             t.send("open", t.b), t.send("seek", t.b, " to start"), t.send("play", t.b);
             t.waitStarted(true);
         },
         {"pause", "discard", "play"}},
        {"pause, play another element",
         [](auto& t) {
             t.send("pause", t.a), t.waitStarted(false);
             t.send("open", t.b), t.send("play", t.b), t.waitStarted(true);
         },
         {"pause", "discard", "play"}},
        {"the end, close, open and play the next",
         [](auto& t) {
             t.dev.renderToEnd(t.a_path.string()), t.waitStarted(false);
             t.send("close", t.a);
             t.send("open", t.b), t.send("seek", t.b, " to start"), t.send("play", t.b);
             t.waitStarted(true);
         },
         {"drain", "play"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dev.send("close " + b);
        dev.send("close " + a);
        send("open", a);
        send("play", a);
        waitStarted(true);
        dev.render(2048);  // some of a's sound is in the output now
        dev.out().takeCalls();
        c.act(*this);
        EXPECT_EQ(dev.out().takeCalls(), c.calls);
        // Leave the output idle and holding nothing for the next case.
        dev.send("close " + a);
        dev.send("close " + b);
        waitStarted(false);
        dev.render(1024);
        dev.out().takeCalls();
    }
}

}  // namespace
}  // namespace soundtest
