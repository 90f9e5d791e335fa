// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "window/control_keys.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QScrollBar>

namespace sorvinta {

namespace {

class ArrowKeys : public QObject {
  public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Left && key != Qt::Key_Right) return false;
        auto* bar = static_cast<QScrollBar*>(watched);
        // The thumb moves towards the key's side: right is the maximum unless the layout is
        // mirrored.
        const bool towardsMaximum = (key == Qt::Key_Right) != bar->isRightToLeft();
        bar->triggerAction(towardsMaximum ? QAbstractSlider::SliderSingleStepAdd
                                          : QAbstractSlider::SliderSingleStepSub);
        event->accept();
        return true;
    }
};

class EnterKey : public QObject {
  public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        // One press, one click, on the press; the release and a held key's repeats are eaten.
        if (event->type() == QEvent::KeyPress && !key->isAutoRepeat())
            static_cast<QAbstractButton*>(watched)->click();
        event->accept();
        return true;
    }
};

}  // namespace

void moveThumbWithArrowKeys(QScrollBar* bar) {
    bar->installEventFilter(new ArrowKeys(bar));
}

void pressWithEnterKey(QAbstractButton* button) {
    button->installEventFilter(new EnterKey(button));
}

}  // namespace sorvinta
