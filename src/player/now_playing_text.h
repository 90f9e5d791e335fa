// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What the print surface shows, for assistive technology: the surface only paints its lines, so
// a screen reader would find nothing of the track being played. This element lies over the band
// of the track line, paints nothing, takes neither the focus nor the mouse, and speaks as a
// read-only label whose name is the surface's text (the track line and "全 N 曲", or a notice).
// When that text has changed, it tells assistive technology once (a name change; on Linux the
// AT-SPI event object:property-change:accessible-name), from the event loop after the refresh
// that changed it, so a refresh's several prints make one event. UI thread only.

#include <QString>
#include <QWidget>

namespace sorvinta {

class PrintSurface;

class NowPlayingText : public QWidget {
    Q_OBJECT
  public:
    // A child of `surface`; made after the controls it follows in reading order.
    explicit NowPlayingText(PrintSurface* surface);

    // The surface's text as it stands.
    QString text() const;

  private:
    void announceWhenSettled();
    void announce();

    PrintSurface* surface_;
    QString announced_;
    bool pending_ = false;
};

}  // namespace sorvinta
