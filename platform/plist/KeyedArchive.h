#pragma once

#include "platform/plist/PropertyList.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Keyed archives: an object graph as a property list in the standard layout
//     { "$archiver": "NSKeyedArchiver", "$version": 100000, "$top": { "root": UID },
//       "$objects": [ "$null", ... ] }
// where every object is an entry of "$objects" and refers to others by UID, and every
// object of a class of its own is a dictionary whose "$class" refers to a class entry
// { "$classname": name, "$classes": [name, parent, ..., "NSObject"] }.
//
// Values are QVariants:
//   invalid QVariant, null QString, empty QUrl, invalid QDateTime, null QByteArray -> nil
//   KeyedArchive::null()              -> NSNull
//   QString                           -> a string
//   bool, integers, double            -> NSNumber (stored as a property-list number)
//   QByteArray                        -> NSData
//   QDateTime                         -> NSDate ("NS.time", seconds since 2001-01-01 UTC)
//   QUrl                              -> NSURL ("NS.base", "NS.relative")
//   QVariantList, QStringList         -> NSArray ("NS.objects")
//   KeyedArchive::Set                 -> NSSet ("NS.objects")
//   QVariantMap, KeyedArchive::Dictionary -> NSDictionary ("NS.keys", "NS.objects")
//   KeyedArchive::object(...)         -> an object of a class of its own, written by its
//                                        encodeWithCoder() under archivedClassNames()
// Decoding answers the same types; a dictionary whose keys are all strings comes back as
// a QVariantMap, any other as a KeyedArchive::Dictionary.
namespace platform {

class KeyedArchiver;
class KeyedUnarchiver;

// An object that archives itself under a class name of its own (the model classes).
class KeyedArchivable
{
public:
    virtual ~KeyedArchivable() = default;
    // The class names written as "$classes": the object's own class first, then each
    // parent, ending with the root class ("NSObject").
    virtual QStringList archivedClassNames() const = 0;
    // Writes the object's keys; called once per object and archive.
    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
};

namespace KeyedArchive {

constexpr qint64 kVersion = 100000;
// How deep objects may be nested inside each other (a collection or an object inside
// another counts one level). Archives nested deeper are refused when read and cannot
// be written.
constexpr int kMaxDepth = 128;
// How many objects an archive may stand for once its sharing is undone. A collection
// may be referred to many times, and writing the archive again writes it out at every
// place (only objects of a class of their own are written once), so a few hundred bytes
// that share arrays within arrays can stand for 2^100 objects. Archives past this are
// refused when read.
constexpr quint64 kMaxExpandedObjects = 8'000'000;

using Object = std::shared_ptr<KeyedArchivable>;

// The members of an NSSet, in the order they are written.
struct Set
{
    QVariantList members;
};

// An NSDictionary whose keys are not all strings (URL keys, for one), in order.
struct Dictionary
{
    QList<std::pair<QVariant, QVariant>> entries;
};

// The NSNull value (a QVariant holding std::nullptr_t; QVariant::isNull() is true).
QVariant null();
bool isNull(const QVariant& value);

// Wraps and unwraps an object of a class of its own. objectFrom() answers null for
// any other value.
QVariant object(Object value);
Object objectFrom(const QVariant& value);

// Makes the object for a class name the unarchiver does not know itself, reading its
// keys from the coder. Answers null for an unknown class (the archive is then refused).
using ClassResolver = std::function<Object(const QString& className, KeyedUnarchiver& coder)>;

// The archive of a root value; empty bytes when some value cannot be archived (an
// unsupported type, a URL that is not valid, or nesting deeper than kMaxDepth). Equal strings are written once,
// and an object reached twice is written once; an object that contains itself is
// written as nil at the inner place, so that what is written can always be read.
QByteArray archivedData(const QVariant& root, PropertyList::Format format = PropertyList::Format::Binary);

// Reads an archive. Answers the root value (invalid for a nil root) with *ok = true;
// for bytes that are not a well-formed keyed archive (not a property list, not the
// layout above, a UID out of range, a value of the wrong type, a reference cycle,
// nesting deeper than kMaxDepth, more than kMaxExpandedObjects once expanded, a URL
// that does not parse, an unknown class) an invalid QVariant with *ok = false. An
// object referred to twice is decoded once and shared.
QVariant unarchivedObject(const QByteArray& data, const ClassResolver& resolver = {}, bool* ok = nullptr);

} // namespace KeyedArchive

// The coder handed to KeyedArchivable::encodeWithCoder().
class KeyedArchiver
{
public:
    // Writes a value (any of the types above) under a key of the object being encoded.
    void encodeObject(const QVariant& value, const QString& key);

private:
    friend QByteArray KeyedArchive::archivedData(const QVariant&, PropertyList::Format);
    KeyedArchiver() = default;
    quint64 encodeValue(const QVariant& value, int depth);
    quint64 classUid(const QStringList& classNames);
    quint64 append(const QVariant& entry);

    QVariantList m_objects;
    QHash<QString, quint64> m_strings;
    QHash<QString, quint64> m_classes;
    QHash<const KeyedArchivable*, quint64> m_done;
    QHash<const KeyedArchivable*, bool> m_inProgress;
    QList<KeyedArchive::Object> m_written; // kept alive, so that no address is reused
    QVariantMap* m_current = nullptr; // the keys of the object being encoded
    int m_depth = 0;
    bool m_failed = false;
};

// The coder handed to a ClassResolver. Typed decoders answer nil (a null QString, an
// empty QUrl, std::nullopt, an empty list) for a key that is absent or nil; a key that
// holds a value of another type marks the coder failed, and the whole archive is refused.
class KeyedUnarchiver
{
public:
    bool containsValue(const QString& key) const;
    QVariant decodeObject(const QString& key);
    QString decodeString(const QString& key);
    QUrl decodeUrl(const QString& key);
    QDateTime decodeDate(const QString& key);
    std::optional<qint64> decodeInteger(const QString& key);
    std::optional<bool> decodeBool(const QString& key);
    QVariantList decodeArray(const QString& key);
    QVariantList decodeSetMembers(const QString& key);
    KeyedArchive::Object decodeArchivable(const QString& key);

    // Refuses the archive (for a value the class cannot accept).
    void fail() { m_failed = true; }
    bool failed() const { return m_failed; }

private:
    friend QVariant KeyedArchive::unarchivedObject(const QByteArray&, const KeyedArchive::ClassResolver&,
                                                   bool*);
    KeyedUnarchiver() = default;
    QVariant decodeUid(const QVariant& reference, int depth);
    QVariant decodeEntry(quint64 uid, int depth);
    QVariant decodeClassed(const QVariantMap& entry, const QString& className, int depth, quint64* size);
    std::optional<QVariantList> decodeReferences(const QVariant& list, int depth, quint64* size);
    // What writing the decoded value of a reference again writes, in objects (see
    // KeyedArchive::kMaxExpandedObjects); 0 for nil or a reference not decoded.
    quint64 expandedSize(const QVariant& reference) const;
    // Adds to a count, failing the archive once it passes the limit.
    void count(quint64* total, quint64 more);

    QVariantList m_objects;
    KeyedArchive::ClassResolver m_resolver;
    QHash<quint64, QVariant> m_decoded;
    std::vector<bool> m_inProgress;
    std::vector<quint64> m_expanded; // per entry once decoded: expandedSize()
    quint64 m_objectsWrittenOnce = 0;  // the bodies of the objects of classes of their own
    quint64* m_currentBody = nullptr;  // the count of the object being decoded
    const QVariantMap* m_current = nullptr; // the keys of the object being decoded
    int m_depth = 0;
    bool m_failed = false;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::KeyedArchive::Set)
Q_DECLARE_METATYPE(platform::KeyedArchive::Dictionary)
Q_DECLARE_METATYPE(platform::KeyedArchive::Object)
