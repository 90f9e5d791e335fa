// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "player/window_look.h"

#include <QFont>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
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

}  // namespace

QIcon makeWindowIcon() {
    return QIcon(new SvgIconEngine);
}

}  // namespace sorvinta
