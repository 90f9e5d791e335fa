#include "window_look.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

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

// A quaver on a round blue plate.
QPixmap drawIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2a, 0x5d, 0xb0));
    p.drawEllipse(QRectF(1, 1, 30, 30));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(8, 19, 8, 6));
    p.drawRect(QRectF(14.5, 7, 2, 15));
    QPainterPath flag;
    flag.moveTo(16.5, 7);
    flag.cubicTo(19, 10, 24, 11, 22, 17);
    flag.cubicTo(22, 13, 19, 12, 16.5, 12);
    flag.closeSubpath();
    p.drawPath(flag);
    return pixmap;
}

}  // namespace

QIcon makeWindowIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64}) icon.addPixmap(drawIcon(size));
    return icon;
}

}  // namespace sorvinta
