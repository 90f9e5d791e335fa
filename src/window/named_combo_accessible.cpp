// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "window/named_combo_accessible.h"

#include <QAccessibleWidget>
#include <QComboBox>

namespace sorvinta {

namespace {

constexpr char kProperty[] = "sorvintaSpokenByName";

class NamedComboAccessible : public QAccessibleWidget {
  public:
    explicit NamedComboAccessible(QComboBox* combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return static_cast<QComboBox*>(widget())->currentText();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* factory(const QString& key, QObject* object) {
    if (key != QLatin1String("QComboBox") || !object->property(kProperty).toBool()) return nullptr;
    return new NamedComboAccessible(static_cast<QComboBox*>(object));
}

}  // namespace

void speakComboByName(QComboBox* combo) {
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    (void)installed;
    combo->setProperty(kProperty, true);
}

}  // namespace sorvinta
