/*
 * Reads values by key or dotted path from model objects, QObjects, maps and lists held in
 * variants, and compares such objects. A path is walked one key at a time, each value being the
 * object for the next key; a list answers a key with the list of its elements' values, and an
 * operator ends the walk by taking the rest of the path as its argument. Bindings use the same
 * walk and then reduce the value to a bool. Missing keys and unsuitable objects give an invalid
 * variant.
 */
#include "app/kit/bindings/KeyValueCoding.h"

#include "app/kit/bindings/VTRLObservable.h"
#include "core/model/VTRLModelObject.h"
#include "core/volumes/VTRLVolume.h"

#include <QMetaProperty>
#include <QSequentialIterable>

#include <functional>
#include <unordered_map>

namespace KeyValueCoding {

namespace {

// Bool is among these types, so isNumber() accepts it and @sum adds true as 1.
bool isIntegral(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// A model object held as a pointer of its own class (the volume manager's volumes) as
// the model's own variant, so its keys can be read; anything else unchanged.
QVariant asModelObject(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<std::shared_ptr<VTRLVolume>>())
        return VTRLModelObject::variant(value.value<std::shared_ptr<VTRLVolume>>());
    return value;
}

bool isNil(const QVariant& value)
{
    return !value.isValid() || value.isNull();
}

// The value of an operator ("@count", "@sum") of a list, the rest of the path being its
// argument.
QVariant applyOperator(const QVariant& object, const QString& name, const QString& argument)
{
    if (!isList(object))
        return {};
    const QVariantList elements = listValue(object);
    if (name == u"@count") {
        const QVariant count = QVariant::fromValue(qint64(elements.size()));
        // The count takes no argument: a path that goes on after @count has no value.
        return argument.isEmpty() ? count : QVariant();
    }
    if (name == u"@sum") {
        // Both totals are kept because a real may follow integers: 1, 2 and 0.5 answer the real
        // 3.5, while 1 and 2 answer the integer 3. Nil elements are skipped, and an empty list
        // sums to the integer 0.
        quint64 integers = 0;
        double reals = 0;
        bool allIntegral = true;
        for (const QVariant& element : elements) {
            const QVariant value = argument.isEmpty() ? element : valueForKeyPath(element, argument);
            if (isNil(value))
                continue;
            if (isIntegral(value)) {
                // The widest unsigned types are read unsigned, since a large value would not fit
                // qint64. The others pass through qint64; a negative wraps modulo 2^64 and still
                // adds correctly, so 5 and -2 make 3.
                const quint64 n =
                    value.metaType().id() == QMetaType::ULongLong || value.metaType().id() == QMetaType::ULong
                        ? value.toULongLong()
                        : quint64(value.toLongLong());
                integers += n;
                reals += double(n);
            } else {
                allIntegral = false;
                // A value that is not a number also lands here: it makes the sum real and adds 0
                // if it cannot be converted.
                reals += value.toDouble();
            }
        }
        return allIntegral ? QVariant::fromValue(integers) : QVariant::fromValue(reals);
    }
    return {};
}

// A hash that agrees with isSameObject(): the model's own hash, the QObject's address;
// 0 for other values, which are then compared one by one.
size_t objectHash(const QVariant& value)
{
    // Equal models may be different instances, so the address would not do for them.
    if (const auto model = VTRLModelObject::fromVariant(value))
        return model->hash();
    if (QObject* object = objectValue(value))
        return std::hash<const void*>()(object);
    return 0;
}

} // namespace

bool isNumber(const QVariant& value)
{
    if (isIntegral(value))
        return true;
    const int id = value.metaType().id();
    return id == QMetaType::Double || id == QMetaType::Float;
}

bool isList(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QList<std::shared_ptr<VTRLVolume>>>())
        return true;
    switch (value.metaType().id()) {
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return true;
    // Text, bytes and maps are ruled out before the iterable test below, so they count as single
    // values whatever view Qt offers of them.
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return false;
    default:
        return value.isValid() && value.canView<QSequentialIterable>();
    }
}

QVariantList listValue(const QVariant& value)
{
    // A plain variant list is returned with its elements as they are; only the other list types
    // have volume pointers turned into model variants.
    if (value.metaType().id() == QMetaType::QVariantList)
        return value.toList();
    if (!isList(value))
        return {};
    QVariantList list;
    if (value.metaType() == QMetaType::fromType<QList<std::shared_ptr<VTRLVolume>>>()) {
        for (const auto& volume : value.value<QList<std::shared_ptr<VTRLVolume>>>())
            list.append(VTRLModelObject::variant(volume));
        return list;
    }
    const auto iterable = value.value<QSequentialIterable>();
    for (const QVariant& element : iterable)
        list.append(asModelObject(element));
    return list;
}

QObject* objectValue(const QVariant& value)
{
    if (!value.isValid() || !(value.metaType().flags() & QMetaType::PointerToQObject))
        return nullptr;
    // The variant stores the pointer itself, so its data is the address of a QObject pointer. The
    // flag tested above makes this cast valid.
    return *static_cast<QObject* const*>(value.constData());
}

// Declared properties come before dynamic ones. Nothing is answered when the object has no such
// property, which differs from a property whose value is invalid.
std::optional<QVariant> propertyValue(const QObject* object, const QString& name)
{
    if (!object || name.isEmpty())
        return std::nullopt;
    const QByteArray latin = name.toLatin1();
    const QMetaObject* meta = object->metaObject();
    const int index = meta->indexOfProperty(latin.constData());
    if (index >= 0)
        return meta->property(index).read(object);
    if (object->dynamicPropertyNames().contains(latin))
        return object->property(latin.constData());
    return std::nullopt;
}

QVariant valueForKey(const QVariant& given, const QString& key)
{
    const QVariant object = asModelObject(given);
    if (isNil(object) || key.isEmpty())
        return {};
    // As a single key an operator has no argument, so @sum adds the elements themselves.
    if (key.startsWith(u'@'))
        return applyOperator(object, key, {});
    if (const auto model = VTRLModelObject::fromVariant(object))
        return model->value(key);
    if (QObject* qobject = objectValue(object)) {
        // An observable answers its own keys; other QObjects are read through their properties.
        if (const auto* observable = qobject_cast<const VTRLObservable*>(qobject))
            return observable->valueForKey(key);
        return propertyValue(qobject, key).value_or(QVariant());
    }
    const int id = object.metaType().id();
    if (id == QMetaType::QVariantMap)
        return object.toMap().value(key);
    if (id == QMetaType::QVariantHash)
        return object.toHash().value(key);
    if (isList(object)) {
        // One value for each element, in order. An element without the key adds an invalid
        // variant, so positions still match the source list.
        QVariantList values;
        for (const QVariant& element : listValue(object))
            values.append(valueForKey(element, key));
        return values;
    }
    return {};
}

QVariant valueForKeyPath(const QVariant& object, const QString& keyPath)
{
    const QStringList keys = keyPath.split(u'.');
    QVariant current = object;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QString& key = keys.at(i);
        if (key.startsWith(u'@'))
            return applyOperator(current, key, keys.mid(i + 1).join(u'.'));
        current = valueForKey(current, key);
    }
    return current;
}

QString sourceKeyPath(const QString& bindingKeyPath)
{
    // For !enabled the path read is enabled; only one leading mark is taken off.
    return isNegated(bindingKeyPath) ? bindingKeyPath.mid(1) : bindingKeyPath;
}

bool isNegated(const QString& bindingKeyPath)
{
    return bindingKeyPath.startsWith(u'!');
}

bool boolValueForBinding(const QVariant& object, const QString& bindingKeyPath)
{
    const bool value = boolValue(valueForKeyPath(object, sourceKeyPath(bindingKeyPath)));
    // A missing value counts as false, so a negated path to it gives true.
    return isNegated(bindingKeyPath) ? !value : value;
}

bool boolValue(const QVariant& value)
{
    if (isNil(value))
        return false;
    const int id = value.metaType().id();
    if (id == QMetaType::Bool)
        return value.toBool();
    // Unsigned values are tested as unsigned, so large ones are not forced into a signed type.
    if (id == QMetaType::ULongLong || id == QMetaType::ULong)
        return value.toULongLong() != 0;
    if (isIntegral(value))
        return value.toLongLong() != 0;
    if (isNumber(value))
        return value.toDouble() != 0.0;
    // Text is judged by its first character after leading spaces: Yes, true and 1 are true; no, 0
    // and blank text are false.
    if (id == QMetaType::QString) {
        const QString text = value.toString();
        qsizetype at = 0;
        while (at < text.size() && text.at(at).isSpace())
            ++at;
        if (at == text.size())
            return false;
        const QChar first = text.at(at);
        return first == u'Y' || first == u'y' || first == u'T' || first == u't' ||
               (first >= u'1' && first <= u'9');
    }
    return false;
}

bool isSameObject(const QVariant& a, const QVariant& b)
{
    const auto modelA = VTRLModelObject::fromVariant(a);
    const auto modelB = VTRLModelObject::fromVariant(b);
    // A model equals only another model, by its own isEqual(). If just one side is a model the
    // answer is false, without trying the later comparisons.
    if (modelA || modelB)
        return modelA && modelB && modelA->isEqual(modelB);
    QObject* objectA = objectValue(a);
    QObject* objectB = objectValue(b);
    if (objectA || objectB)
        return objectA == objectB;
    return a == b;
}

// The address of the model or QObject, for telling instances apart even when they are equal. Other
// values give null, and the pointer keeps nothing alive.
const void* objectIdentity(const QVariant& value)
{
    if (const auto model = VTRLModelObject::fromVariant(asModelObject(value)))
        return model.get();
    return objectValue(value);
}

QList<qsizetype> indexesOfObjects(const QVariantList& list, const QVariantList& values)
{
    // Hashing the list once avoids a full scan for each model or QObject looked up. Plain values
    // share hash 0, so each of them is still compared with all the others in that bucket.
    std::unordered_multimap<size_t, qsizetype> byHash;
    byHash.reserve(size_t(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i)
        byHash.emplace(objectHash(asModelObject(list.at(i))), i);
    QList<qsizetype> indexes;
    indexes.reserve(values.size());
    for (const QVariant& value : values) {
        const QVariant object = asModelObject(value);
        qsizetype found = -1;
        auto [it, end] = byHash.equal_range(objectHash(object));
        for (; it != end; ++it) {
            // A bucket has no promised order, so the lowest index is picked explicitly. In the
            // list a, b, a the value a gives 0.
            if (isSameObject(list.at(it->second), object) && (found < 0 || it->second < found))
                found = it->second;
        }
        // Added even when nothing matched, as -1, so the answer has one index for each value in
        // the same order.
        indexes.append(found);
    }
    return indexes;
}

} // namespace KeyValueCoding
