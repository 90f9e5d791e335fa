// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What the program tells the user it cannot do: one UserNotices object for the run, made by the
// composition root (src/app/main.cpp) and handed to whoever tells something, so that each cause
// is said once per run, in the window's language where the user looks (the desktop's
// notifications, through the sink the composition root gives it) and in English on stderr.
//
// The error rule of this layer: a failure the user must hear of becomes one Notice with its
// NoticeDetails (the errno where there is one, else the failure's own text); the wording, in
// both languages, is made here and nowhere else. Code below the window (the library, the sound
// layer) never tells the user itself: it gives its error to the caller, which tells.
//
// Thread rule: a UserNotices object is used on the UI thread only. Other threads (the sound
// layer's, the forecasts') leave state that the UI thread reads, or post to it; it then tells.

#include <QString>
#include <set>

namespace sorvinta {

// The causes. Each is told at most once per run (SoundServerGone and SoundServerBack once per
// outage: a server that goes again is told again; the return also after NoSoundDevice).
enum class Notice {
    NoSoundDevice,       // no output opened: the program plays into the silent output
    SoundServerGone,     // the sound server went away; the program goes on silently meanwhile
    SoundServerBack,     // ... and came back
    AllTracksFailed,     // every track of the library failed to open
    PlaceCannotBeSaved,  // "muini.dat" cannot be written into the music folder
    FolderDidNotAnswer,  // the shutdown's write of "muini.dat" ran out of time
    EmptyLibrary,        // the scan found no track
    PassedOverMusic,     // the library plays, but music lies where the scan does not take it
    ListExportFailed,    // "list.csv" could not be written
    NoGraphicalSession,  // no display to open the window on: the program ends at start
    NotAMusicFolder,     // the folder is the package's or the system's: the program ends at start
    PreviousCopyStillEnding,  // a second start: the copy for the folder holds it, unanswering
};

// The cause whose notification a notice of `cause` replaces on the desktop: the sound's going
// (no device, the server gone) and its return share one; every other cause has its own.
Notice bubbleOf(Notice cause);
// Whether a notice of `cause` still holds later in the run, so that it is worth showing when a
// notification service appears only then (no device, the server gone, a folder that cannot take
// the place, an empty library, music passed over, no track that opens); the others tell of a
// moment.
bool stillHoldsLater(Notice cause);

// What a notice names. Fields a cause does not use stay empty; each has a default, so that
// NoticeDetails{folder, errno} names only what it needs.
struct NoticeDetails {
    QString folder = {};  // the folder concerned (the music folder, the music folder)
    int error = 0;        // errno of the failure, 0 if none
    QString reason = {};  // the failure's own text, where there is no errno
    QString extra = {};   // cause-specific detail (counts, suffixes), already in the user's words
    QString englishExtra = {};  // the same detail for stderr, in English (empty: none there)
};

// The user's words (Japanese) for a system error: a short table of the program's own for the
// common ones (EACCES, EROFS, ENOSPC, EIO, ENOENT, EDQUOT), the system's text otherwise. Any
// thread.
QString userReason(int error);

// Where notices go besides stderr.
class UserNoticeSink {
  public:
    virtual ~UserNoticeSink() = default;
    // Shows one notice. `cause` lets the sink replace an earlier notice of the same cause.
    virtual void show(Notice cause, const QString& summary, const QString& body) = 0;
    // Waits at most `msLimit` for notices still on their way (called just before the program
    // ends). The default sends nothing and waits for nothing.
    virtual void finish(int msLimit) { (void)msLimit; }
};

// The telling of one run: which causes were told, and the sink besides stderr.
class UserNotices {
  public:
    // `sink`: where notices go besides stderr (nullptr: stderr only). Not owned.
    explicit UserNotices(UserNoticeSink* sink = nullptr) : sink_(sink) {}
    UserNotices(const UserNotices&) = delete;
    UserNotices& operator=(const UserNotices&) = delete;

    // Tells the user of `cause`: the English line on stderr, the window's language to the sink.
    // Returns false (and says nothing) when the cause was already told in this run.
    bool tell(Notice cause, const NoticeDetails& details = {});
    // The sink from now on (nullptr: stderr only). Not owned.
    void setSink(UserNoticeSink* sink) { sink_ = sink; }
    // Lets the sink deliver what is on its way, at most `msLimit`.
    void finish(int msLimit);

  private:
    UserNoticeSink* sink_;
    std::set<Notice> told_;
};

}  // namespace sorvinta
