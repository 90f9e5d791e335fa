// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "window/window_style.h"

#include <QFont>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QSvgRenderer>

namespace sorvinta {

void installFaceSubstitutions() {
    static const bool done = [] {
        QFont::insertSubstitutions(kWindowFace,
                                   {QStringLiteral("VL PGothic"), QStringLiteral("IPAPGothic"),
                                    QStringLiteral("Noto Sans CJK JP")});
        return true;
    }();
    (void)done;
}

namespace {

// Paints the project's icon (data/sorvinta.svg, built in as a resource) at whatever size is
// asked, so the window's icon is sharp at every size.
class SvgIconEngine : public QIconEngine {
  public:
    SvgIconEngine() : renderer_(QStringLiteral(":/sorvinta.svg")) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        renderer_.render(painter, QRectF(rect));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }
    // The sizes the window system is offered (the X11 window icon carries each of them).
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (int n : {16, 22, 24, 32, 48, 64, 128, 256}) sizes.append(QSize(n, n));
        return sizes;
    }
    QIconEngine* clone() const override { return new SvgIconEngine; }
    QString key() const override { return QStringLiteral("sorvinta-svg"); }
    bool isNull() override { return !renderer_.isValid(); }

  private:
    QSvgRenderer renderer_;
};

// No Q_OBJECT: the class name stays QScrollBar's, so assistive technology finds a scroll bar.
class FocusFramedScrollBar : public QScrollBar {
  public:
    FocusFramedScrollBar(Qt::Orientation orientation, QWidget* parent)
        : QScrollBar(orientation, parent) {}

  protected:
    void paintEvent(QPaintEvent* event) override {
        QScrollBar::paintEvent(event);
        if (!hasFocus()) return;
        // The style decides, as for a button, whether the frame shows (Fusion: after the focus
        // came by the keyboard).
        QStylePainter painter(this);
        QStyleOptionFocusRect frame;
        frame.initFrom(this);
        // The bar reaches a pixel past the client area on the right and at the bottom: the
        // frame goes round the part that shows.
        frame.rect = visibleRegion().boundingRect() & rect();
        frame.backgroundColor = palette().color(QPalette::Window);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, frame);
    }
};

}  // namespace

QScrollBar* makeScrollBarShowingFocus(Qt::Orientation orientation, QWidget* parent) {
    return new FocusFramedScrollBar(orientation, parent);
}

QIcon makeWindowIcon() {
    return QIcon(new SvgIconEngine);
}

}  // namespace sorvinta
