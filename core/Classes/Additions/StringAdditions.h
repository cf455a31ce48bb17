#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCollator>
#include <QString>
#include <QStringList>

#include <optional>

// Additions to strings. No state; safe on any thread.
namespace StringAdditions {

// The bytes decoded as UTF-8; nullopt when they are not valid UTF-8 (a stray byte, an
// overlong form, an encoded surrogate, a sequence cut short). Empty bytes give an empty
// string.
std::optional<QString> stringWithData(QByteArrayView data);

// The components of a path the way the system splits paths: a leading "/" is a component
// of its own, repeated separators count once, a trailing separator is dropped
// ("/a//b/" -> "/", "a", "b"; "a/b" -> "a", "b"; "" -> none).
QStringList pathComponents(const QString& path);

// True when one of the path's components equals (exactly) `component`.
bool containsPathComponent(const QString& path, const QString& component);

// A string-table format filled in order: each "%@", "%d", "%i", "%u", "%lu" and "%llu" takes
// the next argument's text, "%%" gives "%". A placeholder without an argument left over is
// kept as written; any other "%" sequence is copied unchanged.
QString stringWithFormat(const QString& format, const QStringList& arguments);

// Orders two texts as people read them: the collation of the user's first preferred
// language, case ignored. -1, 0 or 1. Paths and names sort with this one order.
int localizedCaseInsensitiveCompare(const QString& a, const QString& b);
// The language of that order: the user's first preferred language. Asked once per call
// (platform::preferredLanguages() reads its setting again only when it changed).
QString localizedCollationLanguage();
// A new collator of that order, for sorting many texts: each call of the comparison above
// asks for the preferred languages again. With a language: the order of that language
// (what localizedCollationLanguage() answered), so that a caller holding sort keys can
// tell when they need making again.
QCollator localizedCaseInsensitiveCollator();
QCollator localizedCaseInsensitiveCollator(const QString& language);

} // namespace StringAdditions
