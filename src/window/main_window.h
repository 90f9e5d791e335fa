// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The player's one window: a print surface as the client area, the controls on it, the menu
// bar above it and the monitor's timer. The window only shows and emits; the Player owns the
// state and handles every event. UI thread only.

#include <QMainWindow>

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollBar;
class QTimer;

namespace sorvinta {

class NowPlayingText;
class PrintSurface;

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    // Client area 9840 x 960 twips at 15 twips a pixel.
    static constexpr int kClientWidth = 656;
    static constexpr int kClientHeight = 64;

    explicit MainWindow(QWidget* parent = nullptr);

    // Sets the title, and the window's accessible name to the same words. Until the first title
    // is shown the window reads "Form1" but is named "Sorvinta" for assistive technology (a
    // screen reader announces the window by that name as it appears).
    void showTitle(const QString& title);

    // The controls, by the names the handlers use.
    PrintSurface* surface;
    QComboBox* playOrderBox;
    QPushButton* nextButton;      // ">>"
    QPushButton* restartButton;   // "<"
    QPushButton* previousButton;  // "<<"
    QPushButton* pauseButton;     // "| |"
    QPushButton* playButton;      // ">"
    QLineEdit* trackNumberBox;
    QScrollBar* trackBar;
    QTimer* monitorTimer;
    NowPlayingText* nowPlaying;  // what the surface shows, for assistive technology
    QMenu* mainMenu;
    QAction* randomItem;
    QAction* sequentialItem;
    QAction* reverseItem;
    QAction* exportListItem;

  signals:
    // The user (or the window system) closes the window; the window goes away whatever the
    // handler does.
    void unloadRequested();

  protected:
    void closeEvent(QCloseEvent* event) override;
};

}  // namespace sorvinta
