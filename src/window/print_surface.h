// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The window's client area as a retained print surface: printed lines stay until the surface is
// cleared and are drawn again on every repaint, so printing works while the window is hidden.
// What it shows is also there as text, for assistive technology (NowPlayingText). UI thread only.

#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>

namespace sorvinta {

class PrintSurface : public QWidget {
    Q_OBJECT
  public:
    struct Line {
        QString text;
        int pointSize;
        int top;  // pixels from the top edge of the surface
    };

    explicit PrintSurface(QWidget* parent = nullptr);

    // Forgets every printed line and moves the print position to the top-left corner.
    void clear();
    // Size of the print font for the lines printed from now on.
    void setFontSize(int pointSize);
    // Prints `text` at the print position, then moves the position one line of the current
    // font lower. Text wider than the surface is clipped at its right edge.
    void print(const QString& text);

    const QList<Line>& lines() const { return lines_; }
    int fontSize() const { return pointSize_; }
    // The printed lines that hold anything, top to bottom, one a line ("\n" between them).
    QString text() const;

  signals:
    // After every clear and print; a refresh of the display emits it several times.
    void linesChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QFont fontOfSize(int pointSize) const;

    QList<Line> lines_;
    int pointSize_ = 9;
    int currentY_ = 0;
};

}  // namespace sorvinta
