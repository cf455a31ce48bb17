#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The user's preferred languages, most preferred first: "AppleLanguages" of the global
// preferences ($HOME/Library/Preferences/.GlobalPreferences.plist) when it has the key,
// else LANGUAGE, LC_ALL, LC_MESSAGES and LANG. Each code is given in both forms where
// it has a region ("de_DE", then "de"). Empty when nothing is set (or only "C" and
// "POSIX"): the callers that need a language choose their own fallback.
//
// The setting is read once and kept; it is read again only when it changed: the global
// preferences file (its inode, size or times), HOME or one of the four variables. A call
// whose setting is unchanged costs one stat() and reads no file. Thread-safe.
QStringList preferredLanguages();

// How often the setting was read (not merely asked for) by this process: for tests and
// benchmarks of the callers that must not read it over and over.
quint64 preferredLanguagesReadCount();

// The language code of a localization folder's name: legacy names ("English",
// "German") map to their codes, "-" becomes "_"; other names are returned unchanged.
QString canonicalLanguageCode(const QString& localization);

// The localizations of `available` that serve the user best, most preferred first,
// matching preferredLanguages() by full code, then by language; then the development
// localization, then English. Empty only when `available` is.
QStringList preferredLocalizations(const QStringList& available, const QString& development = {},
                                   const QStringList& languages = preferredLanguages());

} // namespace platform
