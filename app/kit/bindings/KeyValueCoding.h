#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// Values by key and key path, over every kind of value a binding meets:
//   - a VTRLObservable (its valueForKey()),
//   - any other QObject (its Q_PROPERTY of that name, else an invalid QVariant),
//   - a model object in a QVariant (VTRLModelObject::value()), also one held as a pointer
//     of its own class where the core lists it so (the volume manager's volumes),
//   - a QVariantMap (a dictionary row: its entry),
//   - a list (QVariantList, QStringList or another sequence): a key maps over the
//     elements, giving the list of their values; the operators "@count" (the number of
//     elements) and "@sum.<key path>" (the sum of the elements' values, null ones skipped:
//     integers as an unsigned 64-bit number, anything else as a double) apply.
// Anything else, and an invalid QVariant, answers an invalid QVariant. A key path is keys joined
// by "."; an operator takes the rest of the path as its argument. Read objects on their
// own thread.
namespace KeyValueCoding {

QVariant valueForKey(const QVariant& object, const QString& key);
QVariant valueForKeyPath(const QVariant& object, const QString& keyPath);

// The Q_PROPERTY of that name of an object (its declared properties, then its dynamic
// ones); nothing when it has none.
std::optional<QVariant> propertyValue(const QObject* object, const QString& name);

// A binding's key path may start with "!" to negate its value: the path without it, and
// whether it had one.
QString sourceKeyPath(const QString& bindingKeyPath);
bool isNegated(const QString& bindingKeyPath);
// The truth of a binding's key path of the object: boolValue() of its value, negated
// when the path starts with "!".
bool boolValueForBinding(const QVariant& object, const QString& bindingKeyPath);

// A value's truth, as bindings read it: an invalid value is false; numbers and booleans are
// true when not zero; a text is true when, after leading spaces, it starts with "Y", "y", "T", "t" or a
// digit 1-9; lists, dictionaries and objects are false.
bool boolValue(const QVariant& value);

// True for the number types (booleans included).
bool isNumber(const QVariant& value);
// True for a list of values (QVariantList, QStringList or another sequence, not a text).
bool isList(const QVariant& value);
// The elements of a list (model objects as VTRLModelObject::variant()s); empty for
// anything else.
QVariantList listValue(const QVariant& value);
// The QObject inside a value (any pointer to a QObject); null for anything else.
QObject* objectValue(const QVariant& value);

// True when two values are the same object as a collection compares its members: model
// objects by their own equality, QObjects by identity, other values by QVariant equality.
bool isSameObject(const QVariant& a, const QVariant& b);

// The object a value points to: the model object of a model pointer, the QObject of a
// QObject pointer; null for any other value (an invalid one included), which has no identity of its
// own and is known by equality.
const void* objectIdentity(const QVariant& value);

// For each value, the index of the first object of the list that is the same object
// (isSameObject), -1 where none is; in about linear time for model objects and QObjects.
QList<qsizetype> indexesOfObjects(const QVariantList& list, const QVariantList& values);

} // namespace KeyValueCoding
