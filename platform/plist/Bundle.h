#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include "platform/system/PackageOwnership.h"

#include <memory>

namespace platform {

// A bundle: a folder with Contents/Info.plist, Contents/MacOS/<executable> and
// Contents/Resources/<localization>.lproj/<table>.strings. A framework keeps Info.plist
// and Resources at its top level instead of under Contents. Copies share one cache of
// the Info.plist and string tables; the object is safe to use from several threads.
// The applications of a Linux desktop are bundles too (Kind): their facts are read from
// their desktop entry, file name, package and metadata and answered under the keys of an
// Info.plist; they have no Contents, resources or localizations.
class Bundle
{
public:
    Bundle() = default; // no bundle: isValid() is false and every query answers empty

    // The bundle at a folder, or the Linux application at a path (LinuxBundles.h): a listed
    // desktop entry, an AppImage file or its integration entry, a Flatpak deployment
    // folder, an /opt tree or the entry that leads to it. Invalid for any other file and
    // for a path that does not exist. A folder without Contents/Info.plist that is none of
    // the Linux kinds is a bundle as ever. Inside a CacheScope, the bundle of that path
    // the scope's cache holds, when it holds one.
    static Bundle atPath(const QString& path);
    static Bundle atURL(const QUrl& url) { return atPath(url.toLocalFile()); }

    // The bundle of the running program, from /proc/self/exe (X.app/Contents/MacOS/x ->
    // X.app; a program outside a bundle -> its folder), unless a path was set.
    static Bundle main();
    static void setMainBundlePath(const QString& path); // empty restores the default

    // What a stretch of work (a run of a search) reads of its bundles, read once: while a
    // scope lives on a thread, atPath() on that thread answers, for a path asked for
    // before, a bundle that shares the first one's Info.plist, localizations and string
    // tables, so that the many readers of one bundle's facts open its files once. A change
    // to a bundle made meanwhile is not seen through the cache. A cache may serve scopes on
    // several threads at once; scopes nest (the inner one serves).
    class Cache;
    static std::shared_ptr<Cache> makeCache();
    class CacheScope
    {
    public:
        explicit CacheScope(std::shared_ptr<Cache> cache);
        ~CacheScope();
        CacheScope(const CacheScope&) = delete;
        CacheScope& operator=(const CacheScope&) = delete;

    private:
        std::shared_ptr<Cache> m_cache;
        Cache* m_previous;
    };

    // What kind of application the bundle is. App: a folder with Contents/Info.plist (or
    // a framework). The others are the forms a Linux desktop's applications take: a
    // listed desktop entry, an AppImage file, a Flatpak deployment folder, and a tree
    // below /opt reached through a listed desktop entry's program. What each Linux kind is
    // (its tests, reader, type, parts, icon, protection) is its row in
    // LinuxApplicationKinds.h.
    enum class Kind
    {
        App,
        DesktopEntry,
        AppImage,
        Flatpak,
        OptTree,
    };
    // "App", else its row's name: "DesktopEntry", "AppImage", "Flatpak", "OptTree".
    static QString kindName(Kind kind);

    // True when the file is a desktop entry the desktop lists as an application
    // (LinuxBundleReader::isListedEntry), read through the thread's CacheScope when one
    // lives: the type test of a walk.
    static bool isListedDesktopEntry(const QString& path);

    bool isValid() const { return bool(d); }
    Kind kind() const;
    // The application's own item: the bundle folder, the entry, the AppImage (also for its
    // integration entry), the deployment folder, the /opt tree.
    QString bundlePath() const;
    QUrl bundleURL() const;
    QString contentsPath() const;   // <bundle>/Contents, or the bundle itself for a framework
    QString resourcePath() const;   // <contents>/Resources
    QString infoPlistPath() const;  // <contents>/Info.plist
    QString executablePath() const; // <contents>/MacOS/<CFBundleExecutable>; empty without one

    // For the Linux kinds, the desktop entry that describes the application (the listed
    // entry of its ID, an AppImage's integration entry, a Flatpak's exported entry);
    // empty for App and when there is none.
    QString desktopEntryPath() const;
    // The icon the bundle names: for App, CFBundleIconFile as written; for the Linux kinds
    // the entry's Icon, an absolute file or a theme icon name. Empty when none.
    QString iconName() const;
    // Paths that belong to the application besides bundlePath(), sorted: an AppImage's
    // integration entries and their icon files, an unowned entry's program below HOME or
    // /usr/local, ... Empty for App.
    QStringList parts() const;
    // The spellings of the application's name its files may carry (ExtraNames.h); empty
    // for App.
    QStringList extraNames() const;
    // The package or installation that owns bundlePath() (PackageOwnership.h).
    PackageOwner owner() const;

    // Info.plist as read (empty when missing or unreadable).
    QVariantMap infoDictionary() const;
    // InfoPlist.strings of the best localization.
    QVariantMap localizedInfoDictionary() const;
    // The localized value of a key, else the Info.plist value.
    QVariant objectForInfoDictionaryKey(const QString& key) const;
    QString bundleIdentifier() const;
    QString developmentLocalization() const; // CFBundleDevelopmentRegion

    // Names of the <name>.lproj folders in the resource folder, sorted.
    QStringList localizations() const;
    // The localizations that serve the user's languages best, most preferred first.
    QStringList preferredLocalizations() const;

    // A resource: the unlocalized one first, then in each preferred localization. Empty
    // when none exists. `extension` may be empty.
    //
    // Names often come from the bundle's own Info.plist, so none may lead elsewhere: the
    // name and the extension must each be a single file name (no "/", not "." or ".."),
    // the subdirectory must not climb (no ".." step), and the answer, links resolved,
    // must lie inside the resource folder, itself inside the bundle; otherwise the answer
    // is empty.
    QString pathForResource(const QString& name, const QString& extension,
                            const QString& subdirectory = {}) const;
    // A resource in one localization only.
    QString pathForResource(const QString& name, const QString& extension, const QString& subdirectory,
                            const QString& localization) const;
    // The resources with the extension (without the dot), each folder's sorted by name:
    // the unlocalized ones first, then those of each preferred localization; only those
    // that, links resolved, lie inside the resource folder.
    QStringList pathsForResourcesOfType(const QString& extension) const;

    // The text of a key in a string table ("Localizable" when empty), in the best
    // localization that has it. A missing key answers `value` when that is not empty,
    // else the key itself.
    QString localizedString(const QString& key, const QString& value = {}, const QString& table = {}) const;

    bool operator==(const Bundle& other) const { return bundlePath() == other.bundlePath(); }

private:
    // A name that stays in its folder: not empty, ".", ".." or holding a "/".
    static bool isSingleName(const QString& name);
    // The item at the path, links resolved, lies beneath the resource folder.
    bool liesInResources(const QString& path) const;

    struct Data;
    std::shared_ptr<Data> d;
};

} // namespace platform
