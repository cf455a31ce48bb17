#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

// Property lists (XML and binary) as QVariant, through libplist.
//
// Types: QVariantMap <-> dictionary, QVariantList/QStringList <-> array, QString <->
// string, bool <-> boolean, integers <-> integer, double <-> real, QByteArray <-> data,
// QDateTime <-> date, PropertyList::Uid <-> the keyed archiver's UID. Anything else
// cannot be written.
namespace platform::PropertyList {

enum class Format
{
    Xml,
    Binary
};

// A UID reference of a keyed archive.
struct Uid
{
    quint64 value = 0;
    bool operator==(const Uid&) const = default;
};

// Seconds between the Unix epoch and the epoch of property-list dates (2001-01-01 UTC),
// which keyed archives share.
constexpr qint64 kDateEpochOffsetSeconds = 978307200;

// Bounds on what is read from outside.
constexpr qint64 kMaxPropertyListBytes = 64 * 1024 * 1024;
constexpr int kMaxDepth = 512;

// Parses XML or binary property-list bytes. Answers an invalid QVariant (and *ok =
// false) for bytes that are not a property list, too large, or nested too deep.
QVariant fromData(const QByteArray& data, bool* ok = nullptr);

// Serialises a value; an empty array when the value holds a type that cannot be written.
QByteArray toData(const QVariant& value, Format format);

// Reads a property-list file; invalid on any failure.
QVariant readFile(const QString& path, bool* ok = nullptr);

// Writes a property-list file atomically (a temporary file renamed over the old one).
// False on failure, the old file untouched.
bool writeFile(const QString& path, const QVariant& value, Format format = Format::Binary);

// A value a property list stores as a number, in the one type it is written from: a bool
// for booleans, qint64 for signed integers of any width, quint64 for unsigned ones,
// double for floating point. Nullopt for any other value.
std::optional<QVariant> number(const QVariant& value);

// True when the bytes start like a binary property list.
bool isBinary(const QByteArray& data);

} // namespace platform::PropertyList

Q_DECLARE_METATYPE(platform::PropertyList::Uid)
