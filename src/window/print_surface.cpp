// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "window/print_surface.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

namespace sorvinta {

PrintSurface::PrintSurface(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    pointSize_ = font().pointSize() > 0 ? font().pointSize() : 9;
}

void PrintSurface::clear() {
    lines_.clear();
    currentY_ = 0;
    update();
    emit linesChanged();
}

void PrintSurface::setFontSize(int pointSize) {
    pointSize_ = pointSize;
}

void PrintSurface::print(const QString& text) {
    lines_.append({text, pointSize_, currentY_});
    currentY_ += QFontMetrics(fontOfSize(pointSize_)).height();
    update();
    emit linesChanged();
}

QString PrintSurface::text() const {
    QStringList shown;
    for (const Line& line : lines_)
        if (!line.text.isEmpty()) shown << line.text;
    return shown.join(QLatin1Char('\n'));
}

QFont PrintSurface::fontOfSize(int pointSize) const {
    QFont f = font();
    f.setPointSize(pointSize);
    return f;
}

void PrintSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    for (const Line& line : lines_) {
        const QFont f = fontOfSize(line.pointSize);
        painter.setFont(f);
        painter.drawText(0, line.top + QFontMetrics(f).ascent(), line.text);
    }
}

}  // namespace sorvinta
