// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "desktop/mpris_properties.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QMetaClassInfo>
#include <QMetaProperty>

namespace sorvinta {

namespace {

// Serves property reads and writes by looking through the sibling adaptors of the exported object
// with Qt's meta-object data. adaptorsFor picks the adaptors by their "D-Bus Interface" class
// info, propertyOf finds the property in one of them, and the value is then read or written
// through QMetaProperty. Every failure goes through refuse, which sends the error itself, so a
// slot must return right after it and its return value is dropped.
QString interfaceOf(const QObject* adaptor) {
    const QMetaObject* meta = adaptor->metaObject();
    const int index = meta->indexOfClassInfo("D-Bus Interface");
    return index < 0 ? QString() : QString::fromLatin1(meta->classInfo(index).value());
}

// The adaptor's own property `name`; an invalid one when it has none (the properties of QObject
// are no D-Bus properties).
QMetaProperty propertyOf(const QObject* adaptor, const QString& name) {
    const QMetaObject* meta = adaptor->metaObject();
    const int index = meta->indexOfProperty(name.toUtf8().constData());
    // One test covers two cases: -1 for an unknown name, and the indexes of inherited properties,
    // which come first. objectName has index 0, so it is refused, and an adaptor's own properties
    // start at 1.
    if (index < QDBusAbstractAdaptor::staticMetaObject.propertyCount()) return {};
    return meta->property(index);
}

// The D-Bus signature of a value as the call carried it: basic types arrive as Qt values,
// containers and structures as a QDBusArgument still to be read.
QString signatureOf(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return qvariant_cast<QDBusArgument>(value).currentSignature();
    // Null for a type that Qt D-Bus does not know; the empty string then matches no property's
    // signature.
    const char* signature = QDBusMetaType::typeToSignature(value.metaType());
    return signature ? QString::fromLatin1(signature) : QString();
}

}  // namespace

MprisPropertiesAdaptor::MprisPropertiesAdaptor(QObject* object, const QDBusConnection& bus)
    : QDBusAbstractAdaptor(object), bus_(bus) {}

QList<QDBusAbstractAdaptor*> MprisPropertiesAdaptor::adaptorsFor(const QString& interface) const {
    QList<QDBusAbstractAdaptor*> found;
    for (QObject* child : parent()->children()) {
        auto* adaptor = qobject_cast<QDBusAbstractAdaptor*>(child);
        // Leaving this adaptor out keeps an empty interface name from matching it too.
        if (!adaptor || adaptor == this) continue;
        if (interface.isEmpty() || interfaceOf(adaptor) == interface) found.append(adaptor);
    }
    return found;
}

void MprisPropertiesAdaptor::refuse(const QDBusMessage& call, QDBusError::ErrorType type,
                                    const QString& why) {
    // A call that wants no answer (or a write that came as a signal) gets none.
    if (call.type() != QDBusMessage::MethodCallMessage || !call.isReplyRequired()) return;
    call.setDelayedReply(true);
    bus_.send(call.createErrorReply(type, why));
}

QDBusVariant MprisPropertiesAdaptor::Get(const QString& interface, const QString& name,
                                         const QDBusMessage& call) {
    // With an empty interface name, the first adaptor that has the property answers.
    for (QDBusAbstractAdaptor* adaptor : adaptorsFor(interface)) {
        const QMetaProperty property = propertyOf(adaptor, name);
        if (!property.isValid()) continue;
        if (!property.isReadable()) break;
        return QDBusVariant(property.read(adaptor));
    }
    // An unknown interface ends here too, as the loop then has nothing to go through.
    refuse(call, QDBusError::UnknownProperty,
           QStringLiteral("Property %1.%2 was not found").arg(interface, name));
    return {};
}

QVariantMap MprisPropertiesAdaptor::GetAll(const QString& interface, const QDBusMessage& call) {
    const QList<QDBusAbstractAdaptor*> adaptors = adaptorsFor(interface);
    if (adaptors.isEmpty()) {
        refuse(call, QDBusError::UnknownInterface,
               QStringLiteral("Interface %1 was not found").arg(interface));
        return {};
    }
    QVariantMap all;
    for (QDBusAbstractAdaptor* adaptor : adaptors) {
        const QMetaObject* meta = adaptor->metaObject();
        for (int i = QDBusAbstractAdaptor::staticMetaObject.propertyCount();
             i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            // A type without a D-Bus signature cannot be put into the reply, so such a property is
            // left out.
            if (!property.isReadable() || !QDBusMetaType::typeToSignature(property.metaType()))
                continue;
            const QVariant value = property.read(adaptor);
            if (value.isValid()) all.insert(QString::fromLatin1(property.name()), value);
        }
    }
    return all;
}

void MprisPropertiesAdaptor::Set(const QString& interface, const QString& name,
                                 const QDBusVariant& value, const QDBusMessage& call) {
    for (QDBusAbstractAdaptor* adaptor : adaptorsFor(interface)) {
        QMetaProperty property = propertyOf(adaptor, name);
        if (!property.isValid()) continue;
        // Checked before the type, so a write to Metadata gets PropertyReadOnly whatever value it
        // carries.
        if (!property.isWritable()) {
            refuse(call, QDBusError::PropertyReadOnly,
                   QStringLiteral("Property %1.%2 cannot be written").arg(interface, name));
            return;
        }
        const QString wanted =
            QString::fromLatin1(QDBusMetaType::typeToSignature(property.metaType()));
        const QString given = signatureOf(value.variant());
        // The match is exact: Shuffle wants "b", so the string "yes" with signature "s" is
        // refused, and so is the integer 1 ("i") for Rate, which wants "d".
        if (given != wanted) {
            refuse(call, QDBusError::InvalidArgs,
                   QStringLiteral("Property %1.%2 is of type '%3', not '%4'")
                       .arg(interface, name, wanted, given));
            return;
        }
        // Success means that the setter ran, not that the value changed: Rate set to 2.0 gets a
        // normal reply, though setRate ignores it and Rate still reads 1.0.
        if (!property.write(adaptor, value.variant()))
            refuse(call, QDBusError::Failed,
                   QStringLiteral("Property %1.%2 was not written").arg(interface, name));
        return;
    }
    refuse(call, QDBusError::UnknownProperty,
           QStringLiteral("Property %1.%2 was not found").arg(interface, name));
}

}  // namespace sorvinta
