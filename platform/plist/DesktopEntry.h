#pragma once

#include "platform/system/Languages.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

// A desktop entry file (".desktop") as the desktop's launchers read it: the keys of its
// "[Desktop Entry]" group. Other groups, and keys before the first group, are ignored; of
// a key given twice the first value counts. The file is UTF-8 and holds at most
// kMaxDesktopEntryBytes; anything else is refused whole.
class DesktopEntry
{
public:
    static constexpr qint64 kMaxDesktopEntryBytes = 64 * 1024;

    // Reads a file; nullopt when it cannot be read, is larger than the bound or is not
    // UTF-8, *error (may be null) then saying why.
    static std::optional<DesktopEntry> read(const QString& path, QString* error = nullptr);
    // Parses the bytes of a file; nullopt (with *error) when they are not UTF-8 or
    // exceed the bound.
    static std::optional<DesktopEntry> parse(const QByteArray& bytes, QString* error = nullptr);

    bool contains(const QString& key) const { return m_values.contains(key); }

    // A string value with its escapes (\s \n \t \r \\) resolved; empty when absent.
    QString value(const QString& key) const;

    // A localestring: the first of Key[ll_CC@m], Key[ll_CC], Key[ll@m], Key[ll] present
    // for each language in turn (most preferred first), else Key itself.
    QString localized(const QString& key, const QStringList& languages = preferredLanguages()) const;

    // A list value: the items between unescaped ';' (a trailing ';' ends the list; "\;"
    // is a ';' inside an item), each with its escapes resolved.
    QStringList list(const QString& key) const;

    // A boolean value: true only when the value is "true".
    bool boolean(const QString& key) const;

    // The words of Exec after quoting is undone, with the field codes (%f %F %u %U %i %c
    // %k and the deprecated %d %D %n %N %v %m) dropped and "%%" read as "%"; a word that
    // held nothing but field codes goes with them. Empty when Exec is missing or its
    // quoting is broken (a quote left open).
    QStringList execArguments() const;

    // The program Exec runs: its first word, past a leading `env` and the VAR=value
    // words after it. Empty when Exec names none.
    QString program() const;

    // The application `flatpak run [options] <id> ...` starts; empty when Exec runs
    // anything else.
    QString flatpakAppId() const;

private:
    QHash<QString, QString> m_values; // as written, escapes unresolved
};

// The desktop file ID of an entry below an XDG "applications" folder: its path relative
// to that folder with '/' read as '-' (".../applications/kde/foo.desktop" ->
// "kde-foo.desktop"). The folder is the nearest ancestor named "applications". Empty when
// the path is not a ".desktop" file below such a folder.
QString desktopFileId(const QString& path);

} // namespace platform
