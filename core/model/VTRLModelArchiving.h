#pragma once

#include "core/model/VTRLModelObject.h"
#include "platform/plist/KeyedUnarchiver.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

// Keyed archives of model objects: the keyed-archive layer with the model's classes.
namespace VTRLModelArchiving {

// Makes the model object of a registered class name and lets it read its keys; null for
// a name that is not a model class.
platform::KeyedArchive::Object resolveClass(const QString& className, platform::KeyedUnarchiver& coder);

// The archive of a root value that may hold model objects (see modelObject()); empty
// when it cannot be archived.
QByteArray archivedData(const QVariant& root,
                        platform::PropertyList::Format format = platform::PropertyList::Format::Binary);
QByteArray archivedData(const std::shared_ptr<VTRLModelObject>& root,
                        platform::PropertyList::Format format = platform::PropertyList::Format::Binary);

// Reads an archive with the model's classes; model objects come back as archived
// objects (objectOf<T>() unwraps them). Invalid and *ok false for anything that is not
// a well-formed archive.
QVariant unarchivedObject(const QByteArray& data, bool* ok = nullptr);

// The root object of an archive when it is a T; null otherwise.
template <class T> std::shared_ptr<T> unarchivedRoot(const QByteArray& data)
{
    return std::dynamic_pointer_cast<T>(platform::KeyedArchive::objectFrom(unarchivedObject(data)));
}

// A model object as an archive value (an invalid QVariant for null).
inline QVariant modelObject(const std::shared_ptr<const VTRLModelObject>& object)
{
    if (!object)
        return {};
    // The archiver only reads the object; the layer's handle type is not const.
    return platform::KeyedArchive::object(std::const_pointer_cast<VTRLModelObject>(object));
}

// An archive value as a T; null for an invalid value or another type.
template <class T> std::shared_ptr<T> objectOf(const QVariant& value)
{
    return std::dynamic_pointer_cast<T>(platform::KeyedArchive::objectFrom(value));
}

// A set of model objects as an NSSet value, members in their stable order; an invalid
// QVariant for an empty set.
template <class T> QVariant modelSet(const VTRLObjectSet<T>& set)
{
    if (set.empty())
        return {};
    platform::KeyedArchive::Set archived;
    for (const std::shared_ptr<T>& member : VTRLSortedMembers(set))
        archived.members.append(modelObject(member));
    return QVariant::fromValue(archived);
}

// An array of model objects as an NSArray value; an invalid QVariant for an empty list.
template <class T> QVariant modelArray(const QList<std::shared_ptr<T>>& list)
{
    if (list.isEmpty())
        return {};
    QVariantList archived;
    for (const std::shared_ptr<T>& member : list)
        archived.append(modelObject(member));
    return archived;
}

// Strings sorted, and as an NSSet value in that order (an invalid QVariant for an empty set).
QStringList sortedStrings(const QSet<QString>& strings);
QVariant stringSet(const QSet<QString>& strings);

// Reads an NSArray of strings (decodeStrings()) or an NSSet of strings (decodeStringSet())
// under key; a member of another type fails the coder and gives an empty result.
QStringList decodeStrings(platform::KeyedUnarchiver& coder, const QString& key);
QSet<QString> decodeStringSet(platform::KeyedUnarchiver& coder, const QString& key);

// Reads a size in bytes under key: nullopt when absent; a negative number fails the coder
// (sizes are unsigned) and gives nullopt.
std::optional<quint64> decodeSize(platform::KeyedUnarchiver& coder, const QString& key);

// Reads a set of T (an NSSet of model objects) under key; another type fails the coder.
template <class T> VTRLObjectSet<T> decodeSet(platform::KeyedUnarchiver& coder, const QString& key)
{
    VTRLObjectSet<T> set;
    for (const QVariant& member : coder.decodeSetMembers(key)) {
        std::shared_ptr<T> object = objectOf<T>(member);
        if (!object) {
            coder.fail();
            return {};
        }
        set.insert(std::move(object));
    }
    return set;
}

// Reads an array of T (an NSArray of model objects) under key; another type fails the coder.
template <class T> QList<std::shared_ptr<T>> decodeArray(platform::KeyedUnarchiver& coder, const QString& key)
{
    QList<std::shared_ptr<T>> list;
    for (const QVariant& member : coder.decodeArray(key)) {
        std::shared_ptr<T> object = objectOf<T>(member);
        if (!object) {
            coder.fail();
            return {};
        }
        list.append(std::move(object));
    }
    return list;
}

} // namespace VTRLModelArchiving
