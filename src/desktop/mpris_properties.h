// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// org.freedesktop.DBus.Properties of the object /org/mpris/MediaPlayer2, in place of Qt D-Bus's
// own. Qt D-Bus hands a call to the object's adaptors before its built-in Properties handler, so
// this adaptor receives every Get, GetAll and Set. Get and GetAll read the properties of the
// other adaptors of the object as Qt D-Bus would. Set checks first that the value's D-Bus type
// is the property's own: Qt D-Bus converts what it is given ("yes" becomes true), so a write of
// the wrong type would otherwise change the player; it gets
// org.freedesktop.DBus.Error.InvalidArgs (where the caller wants an answer) and changes nothing. A
// write of the right type goes to the property's setter. PropertiesChanged stays with the
// MprisService. Qt D-Bus delivers every call on the UI thread; the adaptor is made and used there
// only.

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>

namespace sorvinta {

class MprisPropertiesAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.DBus.Properties")
    // Qt D-Bus describes the Properties interface itself in the object's introspection data;
    // the text here keeps it from being described a second time.
    Q_CLASSINFO("D-Bus Introspection", " ")

  public:
    // `object` is the exported object whose other adaptors hold the properties; errors are
    // answered on `bus`, the connection it is registered on.
    MprisPropertiesAdaptor(QObject* object, const QDBusConnection& bus);

  public slots:
    QDBusVariant Get(const QString& interface, const QString& name, const QDBusMessage& call);
    QVariantMap GetAll(const QString& interface, const QDBusMessage& call);
    void Set(const QString& interface, const QString& name, const QDBusVariant& value,
             const QDBusMessage& call);

  private:
    // The object's adaptors for `interface` (all of them, but this one, when it is empty).
    QList<QDBusAbstractAdaptor*> adaptorsFor(const QString& interface) const;
    void refuse(const QDBusMessage& call, QDBusError::ErrorType type, const QString& why);

    QDBusConnection bus_;
};

}  // namespace sorvinta
