// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "player/now_playing_text.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTimer>

#include "player/print_surface.h"

namespace sorvinta {

namespace {

// Presents the print surface's text to screen readers as read-only static text. A linesChanged
// signal queues a single announce(), which sends NameChanged only if the text differs from the one
// last announced. The interface reads the text from the surface at each query, so there is no
// second copy to keep in step.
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

QAccessibleInterface* factory(const QString& key, QObject* object) {
    // The key is the meta-object's class name, namespace included.
    if (key != QLatin1String("sorvinta::NowPlayingText")) return nullptr;
    return new NowPlayingAccessible(static_cast<NowPlayingText*>(object));
}

}  // namespace

NowPlayingText::NowPlayingText(PrintSurface* surface) : QWidget(surface), surface_(surface) {
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    (void)installed;
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The band above the button row, where the track line is printed.
    setGeometry(0, 0, surface->width(), 24);
    // The text present at construction counts as announced, so only a later difference is
    // reported.
    announced_ = text();
    connect(surface, &PrintSurface::linesChanged, this, &NowPlayingText::announceWhenSettled);
}

QString NowPlayingText::text() const {
    return surface_->text();
}

void NowPlayingText::announceWhenSettled() {
    if (pending_) return;
    pending_ = true;
    // A zero timer fires once control is back in the event loop, so several prints in one handler
    // give one announcement of the final text.
    QTimer::singleShot(0, this, &NowPlayingText::announce);
}

void NowPlayingText::announce() {
    // Cleared ahead of the early return below; left set, it would block every later announcement.
    pending_ = false;
    const QString now = text();
    if (now == announced_) return;
    announced_ = now;
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

}  // namespace sorvinta
