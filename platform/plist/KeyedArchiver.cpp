/*
 * Flattens a tree of QVariants into the "$objects" list of a keyed archive. archivedData() drives
 * it: encodeValue() appends an entry for the value, recurses into members and returns the entry's
 * index, which the caller stores as a UID. For an object of a class of its own it calls
 * encodeWithCoder(), which comes back through encodeObject() to add keys to the dictionary in
 * m_current. Index 0 stands for nil and is also returned on failure, so m_failed alone tells the
 * two apart; once set it stays set, and the result is empty bytes.
 */
#include "platform/plist/KeyedArchiver.h"

namespace platform {

namespace {

using PropertyList::Uid;

constexpr qint64 kDateEpochOffsetMs = PropertyList::kDateEpochOffsetSeconds * 1000;

QVariant uid(quint64 value)
{
    return QVariant::fromValue(Uid{value});
}

} // namespace

namespace KeyedArchive {

QVariant null()
{
    return QVariant::fromValue(nullptr);
}

bool isNull(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<std::nullptr_t>();
}

QVariant object(Object value)
{
    return QVariant::fromValue(std::move(value));
}

Object objectFrom(const QVariant& value)
{
    // The type must match exactly: a shared_ptr to a derived class put into a QVariant directly is
    // not recognised.
    if (value.metaType() != QMetaType::fromType<Object>())
        return nullptr;
    return value.value<Object>();
}

QByteArray archivedData(const QVariant& root, PropertyList::Format format)
{
    KeyedArchiver archiver;
    // Must be the first entry, since index 0 is used for nil.
    archiver.m_objects.append(QStringLiteral("$null"));
    const quint64 rootUid = archiver.encodeValue(root, 0);
    if (archiver.m_failed)
        return {};
    const QVariantMap archive{
        {QStringLiteral("$archiver"), QStringLiteral("NSKeyedArchiver")},
        {QStringLiteral("$version"), kVersion},
        {QStringLiteral("$top"), QVariantMap{{QStringLiteral("root"), uid(rootUid)}}},
        {QStringLiteral("$objects"), archiver.m_objects},
    };
    return PropertyList::toData(archive, format);
}

} // namespace KeyedArchive

void KeyedArchiver::encodeObject(const QVariant& value, const QString& key)
{
    // There is a dictionary to write to only while encodeWithCoder() runs; a call at another time
    // fails the archive.
    if (!m_current) {
        m_failed = true;
        return;
    }
    const quint64 reference = encodeValue(value, m_depth + 1);
    m_current->insert(key, uid(reference));
}

quint64 KeyedArchiver::append(const QVariant& entry)
{
    m_objects.append(entry);
    return quint64(m_objects.size() - 1);
}

quint64 KeyedArchiver::classUid(const QStringList& classNames)
{
    // The whole chain is the key, so classes with the same name but different parents get separate
    // entries.
    const QString key = classNames.join(QLatin1Char('\n'));
    if (auto it = m_classes.constFind(key); it != m_classes.cend())
        return *it;
    const quint64 index = append(QVariantMap{{QStringLiteral("$classname"), classNames.first()},
                                             {QStringLiteral("$classes"), classNames}});
    m_classes.insert(key, index);
    return index;
}

quint64 KeyedArchiver::encodeValue(const QVariant& value, int depth)
{
    if (m_failed)
        return 0;
    // The root has depth 0, so depth 128 is still written and 129 fails the whole archive.
    if (depth > KeyedArchive::kMaxDepth) {
        m_failed = true;
        return 0;
    }
    if (!value.isValid())
        return 0;
    const QMetaType type = value.metaType();
    const QString classKey = QStringLiteral("$class");

    // Collections cannot hold nil; NSNull stands in for a missing member.
    auto member = [&](const QVariant& v) {
        return uid(encodeValue(v.isValid() ? v : KeyedArchive::null(), depth + 1));
    };
    auto collection = [&](const QStringList& classNames, const QVariantList& members) {
        const quint64 index = append(QVariant()); // reserved, so members come after it
        QVariantList uids;
        uids.reserve(members.size());
        for (const QVariant& m : members)
            uids.append(member(m));
        // The slot is filled by index, not through a kept reference, because appending members can
        // move the list. classUid() may append too, but C++17 evaluates the right side of the
        // assignment first. As a root, an array of "a" and "a" takes slot 1, the string slot 2 for
        // both members, and the class slot 3.
        m_objects[index] =
            QVariantMap{{QStringLiteral("NS.objects"), uids}, {classKey, uid(classUid(classNames))}};
        return index;
    };
    auto dictionary = [&](const QList<std::pair<QVariant, QVariant>>& entries) {
        const quint64 index = append(QVariant());
        QVariantList keys, objects;
        for (const auto& [k, v] : entries) {
            keys.append(member(k));
            objects.append(member(v));
        }
        m_objects[index] = QVariantMap{
            {QStringLiteral("NS.keys"), keys},
            {QStringLiteral("NS.objects"), objects},
            {classKey, uid(classUid({QStringLiteral("NSDictionary"), QStringLiteral("NSObject")}))}};
        return index;
    };

    if (type == QMetaType::fromType<std::nullptr_t>())
        return append(
            QVariantMap{{classKey, uid(classUid({QStringLiteral("NSNull"), QStringLiteral("NSObject")}))}});
    if (type == QMetaType::fromType<KeyedArchive::Object>()) {
        const KeyedArchive::Object object = value.value<KeyedArchive::Object>();
        if (!object)
            return 0;
        if (auto it = m_done.constFind(object.get()); it != m_done.cend())
            return *it;
        if (m_inProgress.contains(object.get()))
            return 0; // the object contains itself; a cycle could not be read back
        const QStringList classNames = object->archivedClassNames();
        if (classNames.isEmpty()) {
            m_failed = true;
            return 0;
        }
        const quint64 index = append(QVariant());
        m_inProgress.insert(object.get(), true);
        QVariantMap keys;
        // Nested objects share this coder, so the outer dictionary and depth are set aside here
        // and put back afterwards; otherwise the keys an outer object writes next would land in
        // the inner dictionary.
        QVariantMap* const outer = m_current;
        const int outerDepth = m_depth;
        m_current = &keys;
        m_depth = depth;
        object->encodeWithCoder(*this);
        m_current = outer;
        m_depth = outerDepth;
        m_inProgress.remove(object.get());
        // Inserted after the coder has run, so it replaces a "$class" key the object may have
        // written itself.
        keys.insert(classKey, uid(classUid(classNames)));
        m_objects[index] = keys;
        m_done.insert(object.get(), index);
        // Keeps the object alive while the archiver lives. m_done knows objects by address, and an
        // address freed during encoding could be reused by another object, which would then get
        // the wrong index.
        m_written.append(object);
        return index;
    }
    if (type == QMetaType::fromType<KeyedArchive::Set>())
        return collection({QStringLiteral("NSSet"), QStringLiteral("NSObject")},
                          value.value<KeyedArchive::Set>().members);
    if (type == QMetaType::fromType<KeyedArchive::Dictionary>())
        return dictionary(value.value<KeyedArchive::Dictionary>().entries);

    if (const std::optional<QVariant> n = PropertyList::number(value))
        return append(*n);
    switch (type.id()) {
    case QMetaType::QString: {
        const QString text = value.toString();
        // Null means nil, while an empty string that is not null gets an entry.
        if (text.isNull())
            return 0;
        if (auto it = m_strings.constFind(text); it != m_strings.cend())
            return *it;
        const quint64 index = append(text);
        m_strings.insert(text, index);
        return index;
    }
    case QMetaType::QByteArray: {
        const QByteArray data = value.toByteArray();
        return data.isNull() ? 0 : append(data);
    }
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        if (!date.isValid())
            return 0;
        // Subtracts in whole milliseconds before dividing: a date 1500 ms after the epoch gives
        // 1.5, and earlier dates are negative.
        const double seconds = double(date.toMSecsSinceEpoch() - kDateEpochOffsetMs) / 1000.0;
        return append(
            QVariantMap{{QStringLiteral("NS.time"), seconds},
                        {classKey, uid(classUid({QStringLiteral("NSDate"), QStringLiteral("NSObject")}))}});
    }
    case QMetaType::QUrl: {
        const QUrl url = value.toUrl();
        if (url.isEmpty())
            return 0;
        // Its text would be empty, written as nil, and the archive refused when read.
        if (!url.isValid()) {
            m_failed = true;
            return 0;
        }
        const quint64 index = append(QVariant());
        // Goes through encodeValue() so that an equal string is shared. It counts as one level, so
        // a URL at depth 128 fails.
        const quint64 relative = encodeValue(url.toString(QUrl::FullyEncoded), depth + 1);
        m_objects[index] =
            QVariantMap{{QStringLiteral("NS.base"), uid(0)},
                        {QStringLiteral("NS.relative"), uid(relative)},
                        {classKey, uid(classUid({QStringLiteral("NSURL"), QStringLiteral("NSObject")}))}};
        return index;
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
        return collection({QStringLiteral("NSArray"), QStringLiteral("NSObject")}, value.toList());
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        // QVariantMap sorts by key, which gives a hash a stable output order.
        const QVariantMap map = value.toMap();
        QList<std::pair<QVariant, QVariant>> entries;
        entries.reserve(map.size());
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            entries.append({it.key(), it.value()});
        return dictionary(entries);
    }
    default:
        m_failed = true;
        return 0;
    }
}

} // namespace platform
