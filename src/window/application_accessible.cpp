// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "window/application_accessible.h"

#include <QAccessibleObject>
#include <QCoreApplication>

namespace sorvinta {

namespace {

class ApplicationAccessible : public QAccessibleApplication {
  public:
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return QString::fromLatin1(kApplicationAccessibleName);
        if (t == QAccessible::Description)
            return QStringLiteral("音楽プレーヤー：フォルダーの曲を次々に再生します");
        return QAccessibleApplication::text(t);
    }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    if (object != QCoreApplication::instance()) return nullptr;
    return new ApplicationAccessible;
}

}  // namespace

void describeApplicationAccessibly() {
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    (void)installed;
}

}  // namespace sorvinta
