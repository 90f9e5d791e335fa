// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The start-up's forecast of the close's save: whether "muini.dat" could be written now (a
// temporary created, written and removed, as the save will do), told to the user if not. It
// costs a few calls to the music folder, so it runs on a thread of its own once the first
// track plays, off the path to the first sound; the notice then comes from the window's
// thread. UI thread, but for the thread it starts.

#include <QByteArray>
#include <QObject>
#include <memory>

namespace sorvinta {

class UserNotices;

class SaveForecast : public QObject {
  public:
    // Tells through `notices`, which outlives the object.
    explicit SaveForecast(UserNotices& notices, QObject* parent = nullptr)
        : QObject(parent), notices_(notices) {}
    // A forecast still under way goes on and its answer is dropped.
    ~SaveForecast() override;

    // Starts the forecast for the folder that `folderFd` holds (open for the whole run), named
    // `musicFolder` in the notice, the first time only.
    void start(const QByteArray& musicFolder, int folderFd);
    bool started() const { return shared_ != nullptr; }

  private:
    UserNotices& notices_;
    struct Shared;  // what the thread and this object share
    std::shared_ptr<Shared> shared_;
};

}  // namespace sorvinta
