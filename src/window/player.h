// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The player: the state that belongs to the window and the handlers of all its events.
//
// Every member runs on the UI thread that owns the window. Handlers are named after the events
// they handle; they run to their end, and only two places yield to pending events on the way:
// startUp while its reads of the music folder and the library scan run on a worker (events
// are served all along, runServingEvents), and the start of every tick.
// Setting a control from a handler raises the control's Change handler at once, nested, and
// only when its text or value really changes (Qt's setText / setValue / setEditText do that).
//
// The handlers live in the files of the subsystems they belong to:
//   player.cpp             construction, start-up, shutdown, showTrack, and the window as the
//                          monitor and the search see it (MonitorHost)
//   player_handlers.cpp    playOrderBox, trackBar, trackNumberBox, the menu items
//   src/playback           tick (PlaybackMonitor), nextClicked .. playClicked
//                          (TransportButtons), the change of track (PlayableTrackSearch: the
//                          step, the open, the start from the beginning): the Player's handlers
//                          forward to them
//
// A track change runs one way: the monitor's tick (or start-up) asks the search, the search
// steps and opens and the window shows the track (MonitorHost::displayTrack); nothing calls back
// into the Player. The layers above learn of changes from the Player's own signals (ticked,
// trackChanged, playStateChanged) and read it through view().

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

#include "library/folder_handle.h"
#include "notices/user_notices.h"
#include "playback/monitor_host.h"
#include "playback/passed_over_look.h"
#include "playback/playback_monitor.h"
#include "playback/player_state.h"
#include "playback/save_forecast.h"
#include "playback/sound_port.h"
#include "playback/track_search.h"
#include "playback/transport_buttons.h"
#include "window/player_view.h"

namespace sorvinta {

class MainWindow;
struct StartUpFolder;

// The player state (musicFolder, lastAcceptedName, element, elementTrack, trackCount, playOrder,
// cursor, lastChosen, pausedByUser, replayChosen, tracks, playOrderNames) is the PlayerState
// base, shared with the monitor, the search and the buttons.
class Player : public QObject, public PlayerState, private MonitorHost {
    Q_OBJECT
  public:
    // A pseudo-random value in [0, 1).
    using RandomSource = std::function<float()>;

    // `notices`: where the user is told what the player cannot do (it outlives the player).
    // `folder`: the music folder that holds the program file, as the bytes of its path. Without a
    // `random`, the track search draws from a generator it reseeds from the clock on every step
    // (TrackStepper).
    // `searchLimits`: how far the search for a track that opens goes before it rests.
    // `folderFd`: the folder's descriptor, through which the scan, the settings and the list
    // reach it (the caller keeps it open while the player lives); -1: the player opens
    // `folder` itself.
    Player(MainWindow& window, SoundPort& port, UserNotices& notices, QByteArray folder,
           RandomSource random = {}, SearchLimits searchLimits = {}, int folderFd = -1);

    // How shutdown ends the program (default: leave the application's event loop).
    void setEndProgram(std::function<void()> endProgram) { endProgram_ = std::move(endProgram); }
    // How shutdown takes the window off the screen, its first step (default: hide it and have
    // the display server take that in; nothing where the display is gone).
    void setLeaveTheScreen(std::function<void()> leave) { leaveTheScreen_ = std::move(leave); }
    // How shutdown lets go of the folder's lock, right after the window left the screen, so that
    // a next start may begin (default: nothing; the program's start-up holds the lock).
    void setReleaseFolderLock(std::function<void()> release) {
        releaseFolderLock_ = std::move(release);
    }
    // How shutdown ends the program at once, with a status, when the folder did not answer:
    // threads may be stuck on the share, so nothing else may be waited for (default: _exit,
    // after the standard streams are flushed).
    void setLeaveAtOnce(std::function<void(int)> leave) { leaveAtOnce_ = std::move(leave); }
    // Asked during start-up's scan: true once an ending signal came. A start-up that then
    // still takes longer than kEndGrace (a long scan on a slow share) stops where it is, and
    // the shutdown that follows saves the state as it stands; a shorter one runs whole.
    void setEndRequested(std::function<bool()> asked) { endRequested_ = std::move(asked); }
    // 0, or 1 once the shutdown could not save the place (the program's exit status).
    int exitStatus() const { return exitStatus_; }
    static constexpr std::chrono::milliseconds kEndGrace{1500};
    // The forecast of the close's save starts at the latest this long after start-up.
    static constexpr std::chrono::milliseconds kForecastLatest{3000};
    // How long the shutdown waits for the folder to take "muini.dat".
    static constexpr std::chrono::milliseconds kSaveLimit{2000};
    // How the list export reports a failure (default: a small warning box over the window).
    void setWarning(std::function<void(const QString&)> warn) { warn_ = std::move(warn); }
    // True once shutdown has run: from then on no handler of the window runs again.
    bool ended() const { return ended_; }
    // The player as the layers above read it (the open track, pause, play order, mode).
    const PlayerView& view() const { return view_; }

  signals:
    // A tick has run to its end (not one in which the program ended): what the device plays,
    // the track and the pause are as that tick left them.
    void ticked();
    // The track of element or the track chosen (lastChosen) is another than when last told;
    // told at the end of a tick, of start-up and of a handler, and when the search that goes on
    // by itself shows the track it went on to.
    void trackChanged();
    // The play order or the pause is another than when last told (told as trackChanged is).
    void playStateChanged();
    // The shutdown has begun: the window is off the screen and the folder's lock let go; what
    // a next start looks for (the bus names) goes now too, before the shutdown can wait on a
    // share that stopped answering.
    void shutdownBegan();

  public:
    // --- Handlers of the window's events. ---
    void startUp();          // start-up, before the window is first shown
    void shutDown();         // shutdown, when the window is closed
    void tick();             // the monitor, every 100 ms; then ticked()
    void nextClicked();      // ">>" next track
    void restartClicked();   // "<" restart the track
    void previousClicked();  // "<<" previous track
    void pauseClicked();     // "| |" pause
    void playClicked();      // ">" resume, or restart the track
    void playOrderEdited();
    void trackBarChanged();
    void trackNumberEdited();
    void randomChosen();
    void sequentialChosen();
    void reverseChosen();
    void exportListChosen();

    // True while no track is open because the search has not yet found one that opens (see
    // PlayableTrackSearch).
    bool searching() const { return search_.searching(); }
    // Refreshes the now-playing display and sets trackBar and trackNumberBox to cursor. The
    // start-up form shows the empty-library notice in place of the three lines when trackCount is
    // 0.
    void showTrack(bool startUpForm = false);

  private:
    // The window as the monitor and the search see it (see MonitorHost).
    bool yieldToEvents() override;
    QString playOrderText() override;
    void showDeviceMode(const QByteArray& reply) override;
    void displayTrack() override;
    // Emits trackChanged and playStateChanged for what changed since they were last told.
    void tellChanges();
    // The shutdown's save of the place, bounded in time; says what went wrong.
    void saveAtShutdown();
    // The start-up scan of the folder start-up has listed, on a worker while the events are
    // served; false if an ending signal stopped it (endRequested_).
    bool scanAtStartUp(const StartUpFolder& folder);
    // What start-up leaves until the first sound (the save's forecast); runs once.
    void afterFirstSound();
    // The steps shared by the three play-order items.
    void choosePlayOrder(PlayOrder order);
    // Runs `handler` for a signal of the window, unless shutdown has run.
    template <typename Sender, typename Signal>
    void on(Sender* sender, Signal signal, void (Player::*handler)());

    MainWindow& window_;
    SoundPort& port_;
    UserNotices& notices_;
    FolderHandle ownFolder_;  // the folder, where the caller gave no descriptor
    int folderFd_ = -1;       // every file of the folder is reached through it
    std::function<void()> endProgram_;
    std::function<void(const QString&)> warn_;
    std::function<void(int)> leaveAtOnce_;
    std::function<void()> leaveTheScreen_;
    std::function<void()> releaseFolderLock_;
    std::function<bool()> endRequested_;
    int exitStatus_ = 0;
    bool ended_ = false;
    bool ticking_ = false;   // inside tick(): its changes are told at its end
    QByteArray deviceMode_;  // the reply of the last tick's mode query (empty: nothing open)
    PlayerView view_{*this, deviceMode_, ended_};
    // What trackChanged and playStateChanged last told.
    struct Told {
        QByteArray element;
        int lastChosen = 0;
        PlayOrder playOrder = PlayOrder::Random;
        bool pausedByUser = false;
    } told_;
    PlayableTrackSearch search_;
    SaveForecast forecast_{notices_, this};
    TransportButtons buttons_{*this, port_};
    PlaybackMonitor monitor_{*this, port_, *this, search_, notices_};
    PassedOverLook passedOver_{notices_};  // music passed over in a library that plays
};

}  // namespace sorvinta
