// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// One scripted run of the whole player, recorded line by line and held to a recording made once
// (scripted_run.trace beside this file): start-up, every button in each play order, paused and
// not, the play-order menu items, the list export and the close. Each step writes the commands
// it sent (the music folder written "<music>"), then the title, the printed lines, the number
// box, the bar and the play-order box; the close adds "muini.dat". A change of any command,
// reply, text or byte shows as a difference here. SORVINTA_RECORD_TRACE=<file> writes the run
// to <file> instead of comparing (to make the recording anew after a change that is meant).

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include "player_rig.h"
#include "window/print_surface.h"

namespace sorvinta::testing {
namespace {

class TraceWriter {
  public:
    explicit TraceWriter(PlayerRig& rig) : rig_(rig) {}

    void step(const QByteArray& what) {
        out_ += "== " + what + '\n';
        for (; logged_ < rig_.port.log.size(); ++logged_)
            out_ +=
                "  " + QByteArray(rig_.port.log[logged_]).replace(rig_.folder, "<music>") + '\n';
        const MainWindow& w = rig_.window;
        out_ += "  title: " + w.windowTitle().toUtf8() + '\n';
        out_ += "  shown: " + w.surface->text().toUtf8().replace('\n', " | ") + '\n';
        out_ += "  box: " + w.trackNumberBox->text().toUtf8() +
                "  bar: " + QByteArray::number(w.trackBar->minimum()) + ".." +
                QByteArray::number(w.trackBar->maximum()) + " at " +
                QByteArray::number(w.trackBar->value()) +
                "  order: " + w.playOrderBox->currentText().toUtf8() + '\n';
    }
    void add(const QByteArray& text) { out_ += text; }
    const QByteArray& text() const { return out_; }

  private:
    PlayerRig& rig_;
    qsizetype logged_ = 0;
    QByteArray out_;
};

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
}

TEST(ScriptedRun, SendsAndShowsWhatItAlwaysDid) {
    PlayerRig rig(5, QByteArray("1,2\r\n"));
    TraceWriter trace(rig);
    rig.random = 0.5f;
    rig.load();
    trace.step("start-up");
    rig.tick();
    trace.step("tick");

    MainWindow& w = rig.window;
    QPushButton* const buttons[] = {w.nextButton, w.restartButton, w.previousButton, w.pauseButton,
                                    w.playButton};
    const char* const labels[] = {">>", "<", "<<", "| |", ">"};
    struct Item {
        QAction* action;
        const char* label;
    };
    const Item orders[] = {
        {w.randomItem, "random"}, {w.sequentialItem, "sequential"}, {w.reverseItem, "reverse"}};
    for (const Item& order : orders) {
        order.action->trigger();
        trace.step(QByteArray("menu ") + order.label);
        rig.tick();
        trace.step("tick");
        for (bool paused : {false, true}) {
            if (paused) {
                w.pauseButton->click();
                rig.tick();
                trace.step("pause, tick");
            }
            for (int b = 0; b < 5; ++b) {
                rig.random = 0.1f + 0.2f * float(b);
                buttons[b]->click();
                trace.step(QByteArray("click ") + labels[b]);
                rig.tick();
                trace.step("tick");
            }
            rig.finishAndTick();
            trace.step("end of the track, tick");
        }
    }
    w.exportListItem->trigger();
    trace.step("menu export list");
    trace.add("list.csv:\n" +
              readFile(QFile::decodeName(rig.folder + "/list.csv")).replace(rig.folder, "<music>") +
              '\n');
    w.close();
    trace.step("close");
    trace.add("muini.dat: " + rig.settingsFile().toHex() + '\n');
    EXPECT_TRUE(rig.ended);

    if (const QByteArray record = qgetenv("SORVINTA_RECORD_TRACE"); !record.isEmpty()) {
        QFile f(QFile::decodeName(record));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(trace.text());
        return;
    }
    const QByteArray expected = readFile(QStringLiteral(SORVINTA_TRACE_RECORDING));
    if (trace.text() == expected) return;
    // The first line that differs, and the whole run for the log.
    const QByteArrayList got = trace.text().split('\n'), want = expected.split('\n');
    qsizetype line = 0;
    while (line < got.size() && line < want.size() && got[line] == want[line]) ++line;
    ADD_FAILURE() << "line " << line + 1 << ": got \""
                  << (line < got.size() ? got[line].toStdString() : "<end>") << "\", recorded \""
                  << (line < want.size() ? want[line].toStdString() : "<end>") << "\"\n"
                  << trace.text().toStdString();
}

}  // namespace
}  // namespace sorvinta::testing
