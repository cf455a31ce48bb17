#pragma once

#include "core/support/VTRLCachedLocalizedURL.h"
#include "platform/plist/Bundle.h"
#include "platform/system/TypeIdentifiers.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Everything the system shows of an item in the user's language: language names, bundle
// names, display names and localized locations of paths, type descriptions and sizes.
// No state; every function may be called from any thread.
class VTRLLanguageAuxiliaries
{
public:
    // Every locale identifier the system knows, with a region and without ("de_DE", "de",
    // "fr", ...), sorted.
    static QStringList systemLanguageCodes();
    // The user's preferred languages, most preferred first (platform/system/Languages.h);
    // English when none is set, the language the system then speaks, so that the languages
    // pane never offers to remove it.
    static QStringList preferredSystemLanguageCodes();
    // The first of them.
    static QString systemLanguageCode();

    // The name of a language ("de", "de_DE", "German") as the current locale spells it
    // ("Deutsch" for a German user), else as the first preferred language that can, else
    // as the language itself, else in English; nullopt for a code that names no language.
    static std::optional<QString> displayNameForLanguageCode(const QString& code);
    // The same for many codes, in their order, with the user's languages looked up once.
    static QList<std::optional<QString>> displayNamesForLanguageCodes(const QStringList& codes);
    // The locales a language's name is asked in before its own, in order: the current
    // locale, then the preferred languages. Kept, they let names be looked up later just as
    // they would have been when the locales were taken.
    static QList<QByteArray> languageNameLocales();
    // displayNamesForLanguageCodes() in these locales (from languageNameLocales()) instead
    // of the user's present ones.
    static QList<std::optional<QString>> displayNamesForLanguageCodes(const QStringList& codes,
                                                                      const QList<QByteArray>& locales);

    // The bundle's name for people: CFBundleDisplayName, then CFBundleName, first of the
    // user's localization, then of Info.plist; else the localized last path component
    // without its extension (also for a folder or file that is no bundle).
    static QString displayNameForBundleAtURL(const QUrl& url);

    // The bundle's CFBundleName as one localization spells it (its InfoPlist.strings),
    // the unlocalized name where that has none; nullopt when the bundle lacks the
    // localization's folder or an unlocalized CFBundleName.
    static std::optional<QString> localizedNameOfBundle(const platform::Bundle& bundle,
                                                        const QString& localization);

    // The display name of the URL's last component. Folders have no localized names on
    // this system and extensions are shown, so this is the plain name; the root's is the
    // startup volume's name (the label of the file system holding the system root, else
    // the text "STARTUP_VOLUME_NAME").
    static QString localizedLastPathComponent(const QUrl& url);
    // The same for a path, without making a URL of it.
    static QString localizedLastPathComponentOfPath(const QString& path);

    // The URL's path with each component replaced by its display name, through the shared
    // cache (VTRLURLLocalizationCache); nullopt (and two lines in the system log) when it
    // cannot be made.
    static std::optional<QUrl> localizedFileURL(const QUrl& url);
    // The same as an item keeps it: a reference into the shared cache wherever the path is
    // cached there (VTRLCachedLocalizedURL).
    static std::optional<VTRLCachedLocalizedURL> cachedLocalizedFileURL(const QUrl& url);

    // The description of the item's type ("JPEG image"); the text "_UNKNOWN_FILETYPE_"
    // when there is none.
    static QString localizedTypeOfFileAtURL(const QUrl& url);
    // The same, and the item's type identifier (URLAdditions::typeIdentifier(), with
    // `copies`) into *typeIdentifier, the item looked at once for both.
    static QString localizedTypeOfFileAtURL(const QUrl& url, QString* typeIdentifier,
                                            platform::TypeIdentifiers::SharedContents* copies = nullptr);

    // The size in decimal units (1000, not 1024) with two fraction digits in the user's
    // locale and no grouping: up to 1000 bytes the count itself ("FILESIZES_ZERO_BYTES",
    // "FILESIZES_BYTE", "FILESIZES_BYTES"), then "FILESIZES_KILOBYTE" from 1001 bytes,
    // "FILESIZES_MEGABYTE" above 10^6, "FILESIZES_GIGABYTE" above 10^9.
    static QString localizedSizeString(quint64 bytes);

    // The bundle's development localization; nullopt when no bundle can be made of the
    // URL or it names none.
    static std::optional<QString> developmentLocalizationOfBundleAtURL(const QUrl& url);

    // The bundle's localizations (its <name>.lproj folders), each under its own name
    // unchanged ("English" stays "English": parsed as a locale several legacy names
    // would collapse into one key); nullopt when no bundle can be made of the URL.
    static std::optional<QMap<QString, QString>> localizationsOfBundleAtURL(const QUrl& url);

    // The localizations that may be removed: none when the bundle has fewer than two;
    // never "en", "English", "Base" or the development localization (in any case); and
    // when every one qualified, the last (in key order) is kept back, so at least one
    // always stays.
    static QMap<QString, QString> deletableLocalizationsOfBundleAtURL(const QUrl& url);
};
