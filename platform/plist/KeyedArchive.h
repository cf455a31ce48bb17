#pragma once

#include "platform/plist/KeyedArchivable.h"
#include "platform/plist/PropertyList.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>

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
// unsupported type, a URL that is not valid, or nesting deeper than kMaxDepth). Equal strings are written
// once, and an object reached twice is written once; an object that contains itself is written as nil at the
// inner place, so that what is written can always be read.
QByteArray archivedData(const QVariant& root, PropertyList::Format format = PropertyList::Format::Binary);

// Reads an archive. Answers the root value (invalid for a nil root) with *ok = true;
// for bytes that are not a well-formed keyed archive (not a property list, not the
// layout above, a UID out of range, a value of the wrong type, a reference cycle,
// nesting deeper than kMaxDepth, more than kMaxExpandedObjects once expanded, a URL
// that does not parse, an unknown class) an invalid QVariant with *ok = false. An
// object referred to twice is decoded once and shared.
QVariant unarchivedObject(const QByteArray& data, const ClassResolver& resolver = {}, bool* ok = nullptr);

} // namespace KeyedArchive

} // namespace platform

Q_DECLARE_METATYPE(platform::KeyedArchive::Set)
Q_DECLARE_METATYPE(platform::KeyedArchive::Dictionary)
Q_DECLARE_METATYPE(platform::KeyedArchive::Object)
