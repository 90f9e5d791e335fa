// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What the print surface shows, for assistive technology: the surface only paints its lines, so
// a screen reader would find nothing of the track being played. This element lies over the band
// of the track line, paints nothing, takes neither the focus nor the mouse, and speaks as a
// read-only label whose name is the surface's text (the track line and "全 N 曲", or a notice).
// When that text has changed, it tells assistive technology once (a name change; on Linux the
// AT-SPI event object:property-change:accessible-name), from the event loop after the refresh
// that changed it, so a refresh's several prints make one event.
//
// Screen readers speak a name change only of the focused control or of the active window, so a
// changed track line is also raised once as a notification (TrackNotice, a child of the label;
// on Linux object:state-changed:showing of an object of the notification role, which Orca
// speaks): at the first setting of the window's title after the change, so that the title's own
// change at a track's end ("stopped", then "playing" at the next tick) is told before it and does
// not cut the track line short; and only while the window is the active one, and was at the
// title before (a window that has just become active is being announced). UI thread only.

#include <QString>
#include <QWidget>

namespace sorvinta {

class PrintSurface;

// The notification element: no size, paints nothing; its accessible name is the line raised.
class TrackNotice : public QWidget {
    Q_OBJECT
  public:
    explicit TrackNotice(QWidget* parent);
    const QString& line() const { return line_; }
    // Names the element `line` and tells assistive technology that it has appeared.
    void tell(const QString& line);

  private:
    QString line_;
};

class NowPlayingText : public QWidget {
    Q_OBJECT
  public:
    // A child of `surface`; made after the controls it follows in reading order.
    explicit NowPlayingText(PrintSurface* surface);

    // The surface's text as it stands.
    QString text() const;
    // The first of its lines: the track line, or the notice printed in its place.
    QString firstLine() const;
    // The window's title has just been set: raises the track line if it changed since the last
    // title and the window is active and was so at the last title.
    void titleShown();

    TrackNotice* notice() const { return notice_; }

  private:
    void announceWhenSettled();
    void announce();

    PrintSurface* surface_;
    TrackNotice* notice_;
    QString announced_;
    bool pending_ = false;
    bool noticeDue_ = false;
    bool wasActive_ = false;  // at the previous title
};

}  // namespace sorvinta
