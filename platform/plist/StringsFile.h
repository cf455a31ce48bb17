#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// String-table files (".strings"): the text form `"key" = "value";` with comments, in
// UTF-8 or UTF-16 with a byte-order mark, or a property list holding a dictionary of
// strings.
namespace platform::StringsFile {

constexpr qint64 kMaxStringsFileBytes = 16 * 1024 * 1024;

// Parses the bytes; *ok is false (and the answer empty) when they are not a string table.
QMap<QString, QString> parse(const QByteArray& bytes, bool* ok = nullptr);

// Reads and parses a file; empty when it is missing or not a string table.
QMap<QString, QString> read(const QString& path, bool* ok = nullptr);

// Decodes text bytes: UTF-16 (either order) or UTF-8 with a byte-order mark, else UTF-8.
QString decodeText(const QByteArray& bytes);

} // namespace platform::StringsFile
