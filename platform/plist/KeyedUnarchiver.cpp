/*
 * Rebuilds a value from an NSKeyedArchiver property list, whose objects lie in one flat list and
 * refer to each other by index. Decoding starts at the root reference and recurses: each index is
 * checked, its entry's class name picks a built-in conversion, and other class names go to the
 * caller's resolver, which calls back into the typed decoders for its keys. Finished entries are
 * cached, so a shared one is decoded once. Failure is a sticky flag: once set, further decoding
 * yields invalid values and the whole archive is refused. Running counts bound how large the
 * result would be if written again.
 */
#include "platform/plist/KeyedUnarchiver.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

using PropertyList::Uid;

// Archived dates count seconds from 2001, while QDateTime counts milliseconds from 1970; adding
// this shift turns the first into the second.
constexpr qint64 kDateEpochOffsetMs = PropertyList::kDateEpochOffsetSeconds * 1000;
// Dates further than this from 2001 are refused (about 3,000 years either way).
constexpr double kMaxDateSeconds = 1e11;

bool isUid(const QVariant& v)
{
    return v.metaType() == QMetaType::fromType<Uid>();
}

// Tests the stored type rather than QVariant's ability to convert, so the text "12" is not a
// number here. A Bool is one, which lets decodeInteger() read true as 1.
bool isNumber(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// The text names of the classes this layer decodes itself.
bool isOneOf(const QString& name, const char* a, const char* b)
{
    return name == QLatin1String(a) || name == QLatin1String(b);
}

// The value under key; an invalid QVariant when the key is absent or nil, or when
// accepts(value) is false (the coder then fails).
template <typename Accepts>
QVariant decodeChecked(KeyedUnarchiver& coder, const QString& key, Accepts accepts)
{
    const QVariant v = coder.decodeObject(key);
    if (v.isValid() && !accepts(v)) {
        coder.fail();
        return {};
    }
    return v;
}

// The match is exact, because QVariant's own conversions are generous: without it, decodeString()
// would turn an archived number into text instead of refusing it.
QVariant decodeOfType(KeyedUnarchiver& coder, const QString& key, QMetaType type)
{
    return decodeChecked(coder, key, [type](const QVariant& v) { return v.metaType() == type; });
}

QVariant decodeNumber(KeyedUnarchiver& coder, const QString& key)
{
    return decodeChecked(coder, key, isNumber);
}

} // namespace

QVariant KeyedArchive::unarchivedObject(const QByteArray& data, const ClassResolver& resolver, bool* ok)
{
    // Cleared first, so that every early return below reports failure.
    if (ok)
        *ok = false;
    bool parsed = false;
    const QVariant plist = PropertyList::fromData(data, &parsed);
    if (!parsed || plist.metaType().id() != QMetaType::QVariantMap)
        return {};
    const QVariantMap archive = plist.toMap();
    const QVariant archiver = archive.value(QStringLiteral("$archiver"));
    const QVariant version = archive.value(QStringLiteral("$version"));
    const QVariant objects = archive.value(QStringLiteral("$objects"));
    const QVariant top = archive.value(QStringLiteral("$top"));
    if (archiver.metaType().id() != QMetaType::QString ||
        archiver.toString() != QLatin1String("NSKeyedArchiver") ||
        version.metaType().id() != QMetaType::LongLong || version.toLongLong() != kVersion ||
        objects.metaType().id() != QMetaType::QVariantList || top.metaType().id() != QMetaType::QVariantMap)
        return {};
    KeyedUnarchiver unarchiver;
    unarchiver.m_objects = objects.toList();
    // Entry 0 must be the nil marker, because decodeEntry() answers nil for UID 0 without looking
    // at the entry.
    if (unarchiver.m_objects.isEmpty() ||
        unarchiver.m_objects.first().metaType().id() != QMetaType::QString ||
        unarchiver.m_objects.first().toString() != QLatin1String("$null"))
        return {};
    // Both vectors get one slot per entry, so an index that passes the range check in
    // decodeEntry() is valid in them too.
    unarchiver.m_inProgress.assign(size_t(unarchiver.m_objects.size()), false);
    unarchiver.m_expanded.assign(size_t(unarchiver.m_objects.size()), 0);
    unarchiver.m_resolver = resolver;
    const QVariant root = top.toMap().value(QStringLiteral("root"));
    if (!isUid(root))
        return {};
    // A root of UID 0 is a valid archive of nil: the result is then an invalid QVariant with *ok
    // true, so callers must tell it from a failure by ok.
    QVariant result = unarchiver.decodeUid(root, 0);
    // The bodies of resolver-made objects are already in this total; the root's own size joins
    // them before the limit is judged. A root object with three string keys read once has a body
    // of 1 + 3 = 4, and the reference to it adds 1, giving 5.
    unarchiver.count(&unarchiver.m_objectsWrittenOnce, unarchiver.expandedSize(root));
    if (unarchiver.m_failed)
        return {};
    if (ok)
        *ok = true;
    return result;
}

QVariant KeyedUnarchiver::decodeUid(const QVariant& reference, int depth)
{
    if (!isUid(reference)) {
        m_failed = true;
        return {};
    }
    return decodeEntry(reference.value<Uid>().value, depth);
}

// Decodes one entry of the object list, or takes it from the cache. The result and its size are
// stored only on success, so a cached value is always a complete one.
QVariant KeyedUnarchiver::decodeEntry(quint64 uid, int depth)
{
    if (m_failed || uid == 0)
        return {};
    // The range test must come first, since m_inProgress is indexed unchecked. An entry still in
    // progress means a cycle, such as an array at index 1 whose members include UID 1; it would
    // otherwise recurse until the depth limit.
    if (uid >= quint64(m_objects.size()) || depth > KeyedArchive::kMaxDepth || m_inProgress[uid]) {
        m_failed = true;
        return {};
    }
    if (auto it = m_decoded.constFind(uid); it != m_decoded.cend())
        return *it;

    const QVariant& entry = m_objects.at(qsizetype(uid));
    QVariant result;
    // The entry itself. Collections add their members through the pointer handed to
    // decodeClassed(); a resolver-made object leaves this at 1, as its keys are counted elsewhere.
    quint64 size = 1;
    switch (entry.metaType().id()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QByteArray:
    case QMetaType::QDateTime:
        result = entry;
        break;
    case QMetaType::QVariantMap: {
        const QVariantMap keys = entry.toMap();
        const QVariant classRef = keys.value(QStringLiteral("$class"));
        if (!isUid(classRef)) {
            m_failed = true;
            return {};
        }
        const quint64 classIndex = classRef.value<Uid>().value;
        // The class reference leads to another map in the same list, which holds the name. Nil is
        // no class, so index 0 is refused along with indexes past the end.
        if (classIndex == 0 || classIndex >= quint64(m_objects.size()) ||
            m_objects.at(qsizetype(classIndex)).metaType().id() != QMetaType::QVariantMap) {
            m_failed = true;
            return {};
        }
        const QVariant className =
            m_objects.at(qsizetype(classIndex)).toMap().value(QStringLiteral("$classname"));
        if (className.metaType().id() != QMetaType::QString) {
            m_failed = true;
            return {};
        }
        // Set only around the call that can recurse. The map copied into keys also has to outlive
        // that call, because m_current may point at it meanwhile.
        m_inProgress[uid] = true;
        result = decodeClassed(keys, className.toString(), depth, &size);
        m_inProgress[uid] = false;
        break;
    }
    default:
        m_failed = true; // a bare UID, array or unknown value is not an object
        return {};
    }
    if (m_failed)
        return {};
    m_decoded.insert(uid, result);
    // Kept beside the cached value, so that later references to this entry can be counted without
    // walking it again.
    m_expanded[uid] = size;
    return result;
}

quint64 KeyedUnarchiver::expandedSize(const QVariant& reference) const
{
    if (!isUid(reference))
        return 0;
    const quint64 uid = reference.value<Uid>().value;
    return uid < m_expanded.size() ? m_expanded[uid] : 0;
}

// Capping both the addend and the sum at one past the limit keeps the addition from wrapping
// round, while still leaving a total that shows the limit was passed. An array of two strings has
// size 3, an array naming that one twice 1 + 3 + 3 = 7, and the next level 15.
void KeyedUnarchiver::count(quint64* total, quint64 more)
{
    // Saturating: the sizes of shared collections double at every level.
    *total = std::min(*total + std::min(more, KeyedArchive::kMaxExpandedObjects + 1),
                      KeyedArchive::kMaxExpandedObjects + 1);
    if (*total > KeyedArchive::kMaxExpandedObjects)
        m_failed = true;
}

// Decodes a list of references in order and adds the size of each member to *size, repeated ones
// included. The count is checked after each member, so an oversized collection stops early. On
// nullopt the coder has already failed.
std::optional<QVariantList> KeyedUnarchiver::decodeReferences(const QVariant& list, int depth, quint64* size)
{
    if (list.metaType().id() != QMetaType::QVariantList) {
        m_failed = true;
        return std::nullopt;
    }
    QVariantList values;
    const QVariantList references = list.toList();
    values.reserve(references.size());
    for (const QVariant& reference : references) {
        QVariant value = decodeUid(reference, depth + 1);
        if (m_failed || !value.isValid()) { // collections hold no nil
            m_failed = true;
            return std::nullopt;
        }
        count(size, expandedSize(reference));
        if (m_failed)
            return std::nullopt;
        values.append(std::move(value));
    }
    return values;
}

QVariant KeyedUnarchiver::decodeClassed(const QVariantMap& entry, const QString& className, int depth,
                                        quint64* size)
{
    auto refuse = [this]() {
        m_failed = true;
        return QVariant();
    };
    if (className == QLatin1String("NSNull"))
        return KeyedArchive::null();
    if (className == QLatin1String("NSDate")) {
        const QVariant time = entry.value(QStringLiteral("NS.time"));
        if (!isNumber(time))
            return refuse();
        const double seconds = time.toDouble();
        // NaN and infinities are refused before rounding. The bound keeps the result within about
        // 1e14 milliseconds, far inside qint64.
        if (!std::isfinite(seconds) || std::fabs(seconds) > kMaxDateSeconds)
            return refuse();
        return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)) + kDateEpochOffsetMs,
                                              QTimeZone::utc());
    }
    if (isOneOf(className, "NSURL", "NSMutableURL")) {
        const QVariant relative = decodeUid(entry.value(QStringLiteral("NS.relative")), depth + 1);
        if (m_failed || relative.metaType().id() != QMetaType::QString)
            return refuse();
        const QVariant baseRef = entry.value(QStringLiteral("NS.base"));
        // A missing base and a base of UID 0 both leave this invalid, and the text is then used as
        // it stands. Only the resolved URL is kept, not the pair.
        const QVariant base = baseRef.isValid() ? decodeUid(baseRef, depth + 1) : QVariant();
        if (m_failed || (base.isValid() && base.metaType().id() != QMetaType::QUrl))
            return refuse();
        // A text that does not parse would be written again as nil, and the archive
        // that held it could no longer be read: refused now rather than then.
        const QUrl url(relative.toString());
        const QUrl resolved = base.isValid() ? base.toUrl().resolved(url) : url;
        if (!url.isValid() || !resolved.isValid())
            return refuse();
        *size = 2; // the URL and its text
        return resolved;
    }
    if (isOneOf(className, "NSArray", "NSMutableArray")) {
        auto members = decodeReferences(entry.value(QStringLiteral("NS.objects")), depth, size);
        return members ? QVariant(*members) : refuse();
    }
    if (isOneOf(className, "NSSet", "NSMutableSet")) {
        auto members = decodeReferences(entry.value(QStringLiteral("NS.objects")), depth, size);
        return members ? QVariant::fromValue(KeyedArchive::Set{*members}) : refuse();
    }
    if (isOneOf(className, "NSDictionary", "NSMutableDictionary")) {
        // Keys and values add to the same size, so a dictionary of two strings to two strings
        // counts 1 + 2 + 2 = 5.
        auto keys = decodeReferences(entry.value(QStringLiteral("NS.keys")), depth, size);
        if (!keys)
            return refuse();
        auto objects = decodeReferences(entry.value(QStringLiteral("NS.objects")), depth, size);
        // The two lists are paired by position, so unequal lengths leave a key or a value without
        // its partner.
        if (!objects || objects->size() != keys->size())
            return refuse();
        bool stringKeys = true;
        for (const QVariant& k : *keys)
            stringKeys = stringKeys && k.metaType().id() == QMetaType::QString;
        // An empty dictionary takes this branch too and becomes an empty map. The map sorts by
        // key, and a repeated key keeps its last value; the other form below keeps the archive's
        // order and repeats.
        if (stringKeys) {
            QVariantMap map;
            for (qsizetype i = 0; i < keys->size(); ++i)
                map.insert(keys->at(i).toString(), objects->at(i));
            return map;
        }
        KeyedArchive::Dictionary dictionary;
        for (qsizetype i = 0; i < keys->size(); ++i)
            dictionary.entries.append({keys->at(i), objects->at(i)});
        return QVariant::fromValue(dictionary);
    }
    // Mutable strings and data carry their value inline or by reference.
    if (isOneOf(className, "NSString", "NSMutableString") || isOneOf(className, "NSData", "NSMutableData")) {
        const bool isString = className.endsWith(QLatin1String("String"));
        QVariant value = entry.value(isString ? QStringLiteral("NS.string") : QStringLiteral("NS.data"));
        // An inline value is used directly. If the key is absent, the value stays invalid and the
        // type test below refuses it.
        if (isUid(value))
            value = decodeUid(value, depth + 1);
        const int expected = isString ? QMetaType::QString : QMetaType::QByteArray;
        if (m_failed || value.metaType().id() != expected)
            return refuse();
        return value;
    }

    if (!m_resolver)
        return refuse();
    // Such an object is written once however often it is referred to: its keys count
    // once, towards the archive's total, and each reference to it as one.
    const QVariantMap* const outer = m_current;
    // The resolver may decode a key that holds another resolver-made object, which re-enters this
    // method. The outer object's keys, depth and count are saved and put back, or its remaining
    // keys would be looked up in the inner object.
    const int outerDepth = m_depth;
    quint64* const outerBody = m_currentBody;
    quint64 body = 1;
    m_current = &entry;
    m_depth = depth;
    m_currentBody = &body;
    // A null answer means the class is not accepted and refuses the archive; so does a fail()
    // during the call, even when an object is returned.
    KeyedArchive::Object object = m_resolver(className, *this);
    m_current = outer;
    m_depth = outerDepth;
    m_currentBody = outerBody;
    count(&m_objectsWrittenOnce, body);
    if (!object || m_failed)
        return refuse();
    return KeyedArchive::object(std::move(object));
}

bool KeyedUnarchiver::containsValue(const QString& key) const
{
    return m_current && m_current->contains(key);
}

// Works only while a resolver is running, as m_current is null otherwise. A key that is present
// must hold a UID: a value stored inline under it fails the archive.
QVariant KeyedUnarchiver::decodeObject(const QString& key)
{
    if (!m_current || m_failed)
        return {};
    const QVariant reference = m_current->value(key);
    if (!reference.isValid())
        return {};
    QVariant value = decodeUid(reference, m_depth + 1);
    // Counts towards the object being built. A nested resolver-made object adds just 1 here, since
    // its own body went to m_objectsWrittenOnce when it was decoded.
    if (m_currentBody)
        count(m_currentBody, expandedSize(reference));
    return value;
}

QString KeyedUnarchiver::decodeString(const QString& key)
{
    return decodeOfType(*this, key, QMetaType::fromType<QString>()).toString();
}

QUrl KeyedUnarchiver::decodeUrl(const QString& key)
{
    return decodeOfType(*this, key, QMetaType::fromType<QUrl>()).toUrl();
}

QDateTime KeyedUnarchiver::decodeDate(const QString& key)
{
    return decodeOfType(*this, key, QMetaType::fromType<QDateTime>()).toDateTime();
}

std::optional<qint64> KeyedUnarchiver::decodeInteger(const QString& key)
{
    const QVariant v = decodeNumber(*this, key);
    if (!v.isValid())
        return std::nullopt;
    if (v.metaType().id() == QMetaType::Double) {
        // A real read as an integer: refuse what does not fit rather than overflow.
        const double d = v.toDouble();
        // The bound lies just under 2^63, about 9.22e18, where the cast would be undefined. What
        // passes is cut towards zero: 2.9 gives 2 and -2.9 gives -2.
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) {
            fail();
            return std::nullopt;
        }
        return qint64(d);
    }
    return v.toLongLong();
}

std::optional<bool> KeyedUnarchiver::decodeBool(const QString& key)
{
    const QVariant v = decodeNumber(*this, key);
    if (!v.isValid())
        return std::nullopt;
    // A real is compared as a real, because 0.25 converted to an integer first would be 0 and read
    // as false.
    return v.metaType().id() == QMetaType::Double ? v.toDouble() != 0.0 : v.toLongLong() != 0;
}

QVariantList KeyedUnarchiver::decodeArray(const QString& key)
{
    return decodeOfType(*this, key, QMetaType::fromType<QVariantList>()).toList();
}

// Members come in the archive's order, and repeated ones are not dropped.
QVariantList KeyedUnarchiver::decodeSetMembers(const QString& key)
{
    return decodeOfType(*this, key, QMetaType::fromType<KeyedArchive::Set>())
        .value<KeyedArchive::Set>()
        .members;
}

KeyedArchive::Object KeyedUnarchiver::decodeArchivable(const QString& key)
{
    const QVariant v = decodeObject(key);
    if (!v.isValid())
        return nullptr;
    // A present value that yields no object, such as a string, fails the archive, so a null result
    // without failure means absent or nil.
    KeyedArchive::Object object = KeyedArchive::objectFrom(v);
    if (!object)
        fail();
    return object;
}

} // namespace platform
