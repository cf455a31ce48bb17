/*
 * Writes model objects into keyed archives and reads them back. For writing, an object is wrapped
 * as an archive value and handed to the platform layer; for reading, that layer is given
 * resolveClass() to turn a class name into a live object. The decode helpers mark bad data on the
 * coder and still return an empty result, so absent and malformed input differ only in the coder's
 * state.
 */
#include "core/model/VTRLModelArchiving.h"

#include <algorithm>

namespace VTRLModelArchiving {

platform::KeyedArchive::Object resolveClass(const QString& className, platform::KeyedUnarchiver& coder)
{
    const VTRLModelClass* cls = VTRLModelClass::named(className);
    if (!cls)
        return nullptr;
    // The object starts with its class's defaults; initWithCoder() then stores over archived
    // fields only.
    std::shared_ptr<VTRLModelObject> object = cls->create();
    object->initWithCoder(coder);
    return object;
}

QByteArray archivedData(const QVariant& root, platform::PropertyList::Format format)
{
    return platform::KeyedArchive::archivedData(root, format);
}

QByteArray archivedData(const std::shared_ptr<VTRLModelObject>& root, platform::PropertyList::Format format)
{
    return platform::KeyedArchive::archivedData(modelObject(root), format);
}

std::optional<quint64> decodeSize(platform::KeyedUnarchiver& coder, const QString& key)
{
    const std::optional<qint64> size = coder.decodeInteger(key);
    if (!size)
        return std::nullopt;
    // Checked before the cast, which would turn -1 into 18446744073709551615.
    if (*size < 0) {
        coder.fail();
        return std::nullopt;
    }
    return quint64(*size);
}

QStringList sortedStrings(const QSet<QString>& strings)
{
    // QSet's iteration order can differ between runs, so sorting is what makes equal sets archive
    // alike.
    QStringList list(strings.begin(), strings.end());
    std::sort(list.begin(), list.end());
    return list;
}

QVariant stringSet(const QSet<QString>& strings)
{
    if (strings.isEmpty())
        return {};
    platform::KeyedArchive::Set archived;
    for (const QString& s : sortedStrings(strings))
        archived.members.append(s);
    return QVariant::fromValue(archived);
}

namespace {

// The members when each is a string; otherwise fails the coder and answers nothing.
std::optional<QStringList> strings(platform::KeyedUnarchiver& coder, const QVariantList& members)
{
    QStringList list;
    for (const QVariant& member : members) {
        // toString() would quietly turn a number such as 5 into "5", so the stored type itself is
        // tested.
        if (member.metaType().id() != QMetaType::QString) {
            coder.fail();
            return std::nullopt;
        }
        list.append(member.toString());
    }
    return list;
}

} // namespace

QStringList decodeStrings(platform::KeyedUnarchiver& coder, const QString& key)
{
    return strings(coder, coder.decodeArray(key)).value_or(QStringList());
}

QSet<QString> decodeStringSet(platform::KeyedUnarchiver& coder, const QString& key)
{
    const QStringList members = strings(coder, coder.decodeSetMembers(key)).value_or(QStringList());
    return QSet<QString>(members.begin(), members.end());
}

QVariant unarchivedObject(const QByteArray& data, bool* ok)
{
    return platform::KeyedArchive::unarchivedObject(data, &resolveClass, ok);
}

} // namespace VTRLModelArchiving
