// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The remote controls (MPRIS methods, media keys) land as the buttons do, and what the player
// shows to them: playback status, metadata, shuffle. Real widgets, the scripted sound layer.

#include "desktop/remote_control.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDBusObjectPath>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "desktop/playback_view.h"
#include "player_rig.h"
#include "testkit/hostile_media.h"
#include "testkit/media_fixtures.h"

namespace sorvinta::testing {
namespace {

using Commands = std::vector<std::string>;

// A player after start-up and its first tick, with the view and the remote over it.
struct Remote {
    Remote(int n, std::optional<QByteArray> settings, float random = 0.0f,
           const QByteArray& lastName = {})
        : rig(n, std::move(settings), lastName),
          view(rig.player->view(), rig.port),
          remote(*rig.player, rig.window, view) {
        rig.random = random;
        rig.load();
        rig.tick();
        view.update();
    }
    PlayerRig rig;
    PlaybackView view;
    RemoteControl remote;
};

enum Action { Next, Previous, Pause, Play, PlayPause, Stop };

// Lets a table row or a loop name a remote method as plain data. Each case returns, so no action
// can fall through into the next one.
void act(RemoteControl& r, Action a) {
    switch (a) {
        case Next:
            return r.next();
        case Previous:
            return r.previous();
        case Pause:
            return r.pause();
        case Play:
            return r.play();
        case PlayPause:
            return r.playPause();
        case Stop:
            return r.stop();
    }
}

struct Landing {
    const char* name;
    int order;  // 0 random, 1 sequential, 2 reverse
    int saved;  // the cursor in "muini.dat": start-up steps from it to k (random order draws)
    int k;      // the playing track, of five
    bool paused;
    Action action;
    Commands sent;      // verbs sent, all for the playing track
    bool pausedByUser;  // the pause flag afterwards
    int next;           // the track the next tick opens; 0: no advance
};

TEST(RemoteControl, LandsAsTheButtons) {
    const Landing cases[] = {
        {"next is >>", 1, 4, 5, false, Next, {"stop"}, 0, 1},
        {"next paused", 1, 2, 3, true, Next, {"play", "stop"}, 0, 4},
        {"next random", 0, 3, 3, false, Next, {"stop"}, 0, 5},
        {"previous is <<", 1, 1, 2, false, Previous, {"stop"}, 0, 1},
        {"previous reverse", 2, 1, 5, false, Previous, {"stop"}, 0, 1},
        {"previous random: nothing", 0, 3, 3, false, Previous, {}, 0, 0},
        {"previous random paused: nothing", 0, 3, 3, true, Previous, {}, 1, 0},
        {"pause is | |", 1, 2, 3, false, Pause, {"pause"}, 1, 0},
        {"pause while paused: nothing", 1, 2, 3, true, Pause, {}, 1, 0},
        {"play while paused is >", 1, 2, 3, true, Play, {"play"}, 0, 0},
        {"play while playing: nothing", 1, 2, 3, false, Play, {}, 0, 0},
        {"play random playing: nothing", 0, 3, 3, false, Play, {}, 0, 0},
        {"play-pause playing", 2, 4, 3, false, PlayPause, {"pause"}, 1, 0},
        {"play-pause paused", 2, 4, 3, true, PlayPause, {"play"}, 0, 0},
        {"stop is pause", 1, 2, 3, false, Stop, {"pause"}, 1, 0},
        {"stop while paused: nothing", 1, 2, 3, true, Stop, {}, 1, 0},
    };
    for (const Landing& c : cases) {
        SCOPED_TRACE(c.name);
        Remote r(5, QByteArray::number(c.order) + ',' + QByteArray::number(c.saved) + "\r\n",
                 (c.k - 0.5f) / 5);
        ASSERT_EQ(r.rig.lastPlayed(), c.k);
        r.rig.random = 0.9f;
        if (c.paused) r.rig.window.pauseButton->click();
        const qsizetype from = r.rig.port.log.size();
        act(r.remote, c.action);
        const int k = r.rig.player->lastChosen;
        Commands expected;
        for (const std::string& verb : c.sent) expected.push_back(verb + " #" + std::to_string(k));
        EXPECT_EQ(r.rig.commands(from), expected);
        EXPECT_EQ(r.rig.player->pausedByUser, c.pausedByUser);
        const qsizetype beforeTick = r.rig.port.log.size();
        r.rig.tick();
        if (c.next == 0)
            EXPECT_EQ(r.rig.commands(beforeTick), Commands{});
        else
            EXPECT_EQ(r.rig.lastPlayed(), c.next);
    }
}

TEST(RemoteControl, PlayAndPauseNeedAnOpenTrack) {
    struct Case {
        const char* name;
        int tracks;
        bool broken;
    } cases[] = {{"empty library", 0, false}, {"nothing opens", 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRig rig(c.tracks, QByteArray("1,1\r\n"));
        if (c.broken)
            for (int n = 1; n <= c.tracks; ++n)
                rig.port.broken.insert(rig.folder + '/' + rigTrackFile(n));
        PlaybackView view(rig.player->view(), rig.port);
        RemoteControl remote(*rig.player, rig.window, view);
        rig.load();
        rig.tick();
        view.update();
        EXPECT_FALSE(view.trackOpen());
        const qsizetype from = rig.port.log.size();
        for (Action a : {Pause, PlayPause, Stop, Play}) act(remote, a);
        EXPECT_EQ(rig.commands(from), Commands{});
        EXPECT_EQ(rig.player->pausedByUser, 0);
        EXPECT_EQ(view.playbackStatus().toStdString(), "Stopped");
        rig.window.pauseButton->click();  // the button itself still sets the flag
        EXPECT_EQ(view.playbackStatus().toStdString(), "Stopped");
        EXPECT_EQ(
            view.metadata().value("mpris:trackid").value<QDBusObjectPath>().path().toStdString(),
            "/org/mpris/MediaPlayer2/TrackList/NoTrack");
        EXPECT_EQ(view.metadata().size(), 1);
        EXPECT_EQ(view.positionUs(), 0);
    }
}

TEST(RemoteControl, NothingRunsAfterShutdown) {
    Remote r(3, QByteArray("1,1\r\n"));
    r.rig.window.close();
    ASSERT_TRUE(r.rig.player->ended());
    const qsizetype from = r.rig.port.log.size();
    for (Action a : {Next, Previous, Pause, Play, PlayPause, Stop}) act(r.remote, a);
    r.remote.setShuffle(true);
    EXPECT_FALSE(r.view.update());
    EXPECT_EQ(r.view.positionUs(), 0);
    EXPECT_EQ(r.rig.port.log.size(), from);
    EXPECT_EQ(orderNumber(r.rig.player->playOrder), 1);
}

TEST(PlaybackView, StatusFollowsThePauseFlagAndTheDevice) {
    PlayerRig rig(3, QByteArray("1,1\r\n"), "z.mid");  // the pause button sends "stop "
    PlaybackView view(rig.player->view(), rig.port);
    rig.load();
    view.update();
    EXPECT_EQ(view.playbackStatus().toStdString(), "Stopped") << "no tick has read the mode yet";
    rig.tick();
    EXPECT_EQ(view.playbackStatus().toStdString(), "Playing");
    rig.window.pauseButton->click();
    EXPECT_EQ(view.playbackStatus().toStdString(), "Paused");
    rig.tick();  // "stopped", paused: no advance
    EXPECT_EQ(view.playbackStatus().toStdString(), "Paused");
    rig.window.playButton->click();
    rig.tick();
    EXPECT_EQ(view.playbackStatus().toStdString(), "Playing");
    // The end of a track: the tick that reads "stopped" starts the next one.
    rig.finishAndTick();
    EXPECT_TRUE(view.update());
    EXPECT_EQ(rig.player->view().deviceMode(), "stopped");
    EXPECT_EQ(view.playbackStatus().toStdString(), "Playing");
    EXPECT_FALSE(view.update()) << "the same track";
}

TEST(PlaybackView, MetadataOfTheTrackPlaying) {
    // The odd name sorts first: track 1, where start-up lands; then "t100001.mp3" in "d100".
    const QByteArray odd = "a b%\xef\xbf\xbd.x.mp3";
    Remote r(3, QByteArray("1,3\r\n"), 0.0f, odd);
    ASSERT_EQ(r.rig.lastPlayed(), 1);
    const QByteArray el1 = r.rig.element(1), el2 = r.rig.element(2);
    auto text = [](const QVariantMap& m, const char* key) {
        return m.value(QString::fromLatin1(key)).toString().toStdString();
    };
    auto trackid = [](const QVariantMap& m) {
        return m.value("mpris:trackid").value<QDBusObjectPath>().path().toStdString();
    };
    QVariantMap m = r.view.metadata();
    EXPECT_EQ(trackid(m), "/org/sorvinta/Track/1");
    EXPECT_EQ(text(m, "xesam:title"), "a b%\xef\xbf\xbd.x");  // the file's name, no suffix
    EXPECT_EQ(text(m, "xesam:album"), "d100");                // its folder's name
    EXPECT_FALSE(m.contains("xesam:artist"));
    EXPECT_FALSE(m.contains("mpris:length")) << "the sound layer states none";
    const QByteArray folder = el1.mid(1, el1.lastIndexOf('/') - 1);
    EXPECT_EQ(text(m, "xesam:url"),
              "file://" + folder.toPercentEncoding("/").toStdString() + "/a%20b%25%EF%BF%BD.x.mp3");
    r.rig.port.positions[el1] = "1500";
    EXPECT_EQ(r.view.positionUs(), 1500000);

    r.rig.port.lengths[el2] = "61234";
    r.rig.window.nextButton->click();
    r.rig.tick();
    ASSERT_EQ(r.rig.lastPlayed(), 2);
    EXPECT_TRUE(r.view.update());
    m = r.view.metadata();
    EXPECT_EQ(trackid(m), "/org/sorvinta/Track/2");
    EXPECT_EQ(text(m, "xesam:title"), "t100001");
    EXPECT_EQ(m.value("mpris:length").toLongLong(), 61234000);
    // The length is asked once per track, not on every tick.
    const qsizetype from = r.rig.port.log.size();
    for (int i = 0; i < 5; ++i) {
        r.rig.tick();
        r.view.update();
    }
    EXPECT_EQ(std::count_if(r.rig.port.log.begin(), r.rig.port.log.end(),
                            [](const QByteArray& c) { return c.endsWith(" length"); }),
              2);
    EXPECT_EQ(r.rig.port.log.size(), from + 5);
}

TEST(PlaybackView, TagsComeFromTheWorkerAndTakeThePlaceOfTheNames) {
    using namespace testkit::hostile;
    PlayerRig rig(3, QByteArray("1,3\r\n"));
    std::mutex mutex;
    std::condition_variable ready;
    int results = 0;
    PlaybackView view(rig.player->view(), rig.port, [&] {
        std::lock_guard lock(mutex);
        ++results;
        ready.notify_all();
    });
    const auto waitForResult = [&](int n) {
        std::unique_lock lock(mutex);
        return ready.wait_for(lock, std::chrono::seconds(10), [&] { return results >= n; });
    };
    rig.load();
    const QByteArray path2 = rig.player->tracks.path(rig.folder, 2);
    ASSERT_TRUE(testkit::writeBytes(
        path2.toStdString(), id3v2Tag(4, id3v2Frame(4, "TIT2", id3v2Text(3, " Tïtle ")) +
                                             id3v2Frame(4, "TPE1", id3v2Text(3, "Ärtist")))));
    rig.tick();
    ASSERT_EQ(rig.lastPlayed(), 1);
    EXPECT_TRUE(view.update());
    ASSERT_TRUE(waitForResult(1));  // an empty file: no tags, the names stay
    EXPECT_FALSE(view.update());
    EXPECT_FALSE(view.tagsPending());
    EXPECT_EQ(view.metadata().value("xesam:title").toString(), "t100001");

    rig.window.nextButton->click();
    rig.tick();
    ASSERT_EQ(rig.lastPlayed(), 2);
    EXPECT_TRUE(view.update());
    // Only posted: the names until the worker is done, however fast it is.
    QVariantMap m = view.metadata();
    EXPECT_EQ(m.value("xesam:title").toString(), "t100002");
    EXPECT_EQ(m.value("xesam:album").toString(), "d100");
    EXPECT_FALSE(m.contains("xesam:artist"));
    EXPECT_TRUE(view.tagsPending());
    ASSERT_TRUE(waitForResult(2));
    EXPECT_FALSE(view.update()) << "the same track";
    EXPECT_FALSE(view.tagsPending());
    m = view.metadata();
    EXPECT_EQ(m.value("xesam:title").toString(), QString::fromUtf8("Tïtle"));
    EXPECT_EQ(m.value("xesam:artist").toStringList(), QStringList{QString::fromUtf8("Ärtist")});
    EXPECT_EQ(m.value("xesam:album").toString(), "d100") << "the folder, where the tag has none";
    EXPECT_EQ(m.value("mpris:trackid").value<QDBusObjectPath>().path(), "/org/sorvinta/Track/2");
}

// A port whose sound layer hands out the file it opened: "opening" for the first asks (the
// open still runs), then the descriptor, which here is another file than the track's path.
struct OpenedFilePort : SoundPort {
    explicit OpenedFilePort(SoundPort& inner) : inner(inner) {}
    SoundAnswer send(const QByteArray& command) override { return inner.send(command); }
    sound::Device::Source takeElementSource(const QByteArray& name) override {
        asked << name;
        if (opening > 0) {
            --opening;
            return {{}, true};
        }
        return {std::move(file), false};
    }
    SoundPort& inner;
    int opening = 2;
    sound::SourceFile file;
    QByteArrayList asked;
};

TEST(PlaybackView, TagsAreReadFromTheFileTheSoundLayerOpened) {
    using namespace testkit::hostile;
    PlayerRig rig(3, QByteArray("1,3\r\n"));
    rig.load();
    const auto tagged = [](const char* title) {
        return id3v2Tag(4, id3v2Frame(4, "TIT2", id3v2Text(3, title)));
    };
    const QByteArray path2 = rig.player->tracks.path(rig.folder, 2);
    ASSERT_TRUE(testkit::writeBytes(path2.toStdString(), tagged("By its name")));
    const std::string opened = path2.toStdString() + ".opened";
    ASSERT_TRUE(testkit::writeBytes(opened, tagged("From the open")));
    rig.tick();
    rig.window.nextButton->click();
    rig.tick();
    ASSERT_EQ(rig.lastPlayed(), 2);

    OpenedFilePort port(rig.port);
    std::string error;
    port.file = sound::SourceFile::openRegular(opened, error);
    ASSERT_TRUE(port.file.valid()) << error;
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    PlaybackView view(rig.player->view(), port, [&] {
        std::lock_guard lock(mutex);
        done = true;
        ready.notify_all();
    });
    EXPECT_TRUE(view.update());
    EXPECT_TRUE(view.tagsPending());  // the open still runs: the names, and asked again later
    EXPECT_FALSE(view.update());
    EXPECT_TRUE(port.file.valid()) << "taken while the open runs";
    EXPECT_FALSE(view.update());  // the open is done: its file goes to the worker
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(ready.wait_for(lock, std::chrono::seconds(10), [&] { return done; }));
    }
    EXPECT_FALSE(view.update());
    EXPECT_FALSE(view.tagsPending());
    EXPECT_EQ(view.metadata().value("xesam:title").toString(), "From the open");
    EXPECT_EQ(port.asked, QByteArrayList(3, path2));
}

TEST(PlaybackView, ShuffleIsRandomOrderAndSettingItPicksTheOrder) {
    struct Case {
        const char* name;
        int order;
        bool set;
        const char* text;  // playOrderBox afterwards
        int playOrder;
    } cases[] = {
        {"on from sequential", 1, true, "ランダム", 0},
        {"on from reverse", 2, true, "ランダム", 0},
        {"off from random", 0, false, "順番", 1},
        {"off from reverse: stays", 2, false, "逆順", 2},
        {"on from random: stays", 0, true, "ランダム", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Remote r(5, QByteArray::number(c.order) + ",2\r\n");
        EXPECT_EQ(r.view.shuffle(), c.order == 0);
        EXPECT_EQ(r.view.canGoPrevious(), c.order != 0);
        const qsizetype from = r.rig.port.log.size();
        r.remote.setShuffle(c.set);
        EXPECT_EQ(r.rig.window.playOrderBox->currentText().toStdString(), c.text);
        EXPECT_EQ(orderNumber(r.rig.player->playOrder), c.playOrder);
        EXPECT_EQ(r.view.shuffle(), c.playOrder == 0);
        EXPECT_EQ(r.view.canGoPrevious(), c.playOrder != 0);
        EXPECT_EQ(r.rig.commands(from), Commands{}) << "it applies from the next advance";
    }
    // Sequential after "off": the next advance follows it.
    Remote r(5, QByteArray("0,2\r\n"));
    r.remote.setShuffle(false);
    const int k = r.rig.player->lastChosen;
    r.rig.finishAndTick();
    EXPECT_EQ(r.rig.lastPlayed(), k % 5 + 1);
}

}  // namespace
}  // namespace sorvinta::testing
