/*
 * Answers keys from the object's properties, with a virtual fallback for the others, and passes
 * key paths on to KeyValueCoding with the object as their root.
 */
#include "app/kit/bindings/VTRLObservable.h"

#include "app/kit/bindings/KeyValueCoding.h"

VTRLObservable::VTRLObservable(QObject* parent) : QObject(parent) {}

QVariant VTRLObservable::valueForKey(const QString& key) const
{
    if (const auto value = KeyValueCoding::propertyValue(this, key))
        return *value;
    return valueForUndefinedKey(key);
}

QVariant VTRLObservable::valueForUndefinedKey(const QString&) const
{
    return {};
}

QVariant VTRLObservable::valueForKeyPath(const QString& keyPath) const
{
    // The variant has to carry a non-const pointer for the path lookup to start from this object.
    return KeyValueCoding::valueForKeyPath(QVariant::fromValue(const_cast<VTRLObservable*>(this)), keyPath);
}

void VTRLObservable::didChangeValueForKey(const QString& key)
{
    emit valueChanged(key);
}
