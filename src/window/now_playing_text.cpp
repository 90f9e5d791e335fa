// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "window/now_playing_text.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTimer>

#include "window/print_surface.h"

namespace sorvinta {

namespace {

class NowPlayingAccessible : public QAccessibleWidget {
  public:
    explicit NowPlayingAccessible(NowPlayingText* element)
        : QAccessibleWidget(element, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return static_cast<NowPlayingText*>(widget())->text();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.focusable = false;
        return s;
    }
};

class TrackNoticeAccessible : public QAccessibleWidget {
  public:
    explicit TrackNoticeAccessible(TrackNotice* element)
        : QAccessibleWidget(element, QAccessible::Notification) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return static_cast<TrackNotice*>(widget())->line();
        return QString();  // no description: the screen reader speaks the name alone
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.focusable = false;
        return s;
    }
};

QAccessibleInterface* factory(const QString& key, QObject* object) {
    if (key == QLatin1String("sorvinta::NowPlayingText"))
        return new NowPlayingAccessible(static_cast<NowPlayingText*>(object));
    if (key == QLatin1String("sorvinta::TrackNotice"))
        return new TrackNoticeAccessible(static_cast<TrackNotice*>(object));
    return nullptr;
}

}  // namespace

TrackNotice::TrackNotice(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, 0, 0);
}

void TrackNotice::tell(const QString& line) {
    line_ = line;
    QAccessibleEvent event(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&event);
}

NowPlayingText::NowPlayingText(PrintSurface* surface)
    : QWidget(surface), surface_(surface), notice_(new TrackNotice(this)) {
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    (void)installed;
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The band above the button row, where the track line is printed.
    setGeometry(0, 0, surface->width(), 24);
    announced_ = text();
    connect(surface, &PrintSurface::linesChanged, this, &NowPlayingText::announceWhenSettled);
}

QString NowPlayingText::text() const {
    return surface_->text();
}

QString NowPlayingText::firstLine() const {
    return text().section(QLatin1Char('\n'), 0, 0);
}

void NowPlayingText::titleShown() {
    // A window that has just become active is being announced (its name, then the focus): a
    // change due then is not raised over that.
    const bool active = window()->isActiveWindow();
    if (noticeDue_ && !pending_) {
        noticeDue_ = false;
        if (active && wasActive_) notice_->tell(firstLine());
    }
    wasActive_ = active;
}

void NowPlayingText::announceWhenSettled() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, &NowPlayingText::announce);
}

void NowPlayingText::announce() {
    pending_ = false;
    const QString now = text();
    if (now == announced_) return;
    announced_ = now;
    // Before the window is shown nobody is told: a screen reader reads the states of the
    // element named in an event and keeps them, and the show then tells it only "showing", so
    // it would never count the element as visible (flat review would leave the track line out).
    if (!isVisible()) return;
    noticeDue_ = true;
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

}  // namespace sorvinta
