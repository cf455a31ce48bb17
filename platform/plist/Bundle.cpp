/*
 * Turns a path into a bundle and answers queries about its facts, resources and localized texts.
 * atPath() decides whether the path is an ordinary bundle folder or a Linux application and fills
 * the Data that copies share; Linux facts are read at that moment, while Info.plist, localization
 * folders and string tables are read when first asked for. A localized lookup goes from
 * localizations() through preferredLocalizations() to pathForResource(), which checks the path
 * before a file is read. While a CacheScope lives, a thread-local pointer leads atPath() to a
 * cache of Data. Data's mutex is not recursive, so methods that lock it must be called without it
 * held.
 */
#include "platform/plist/Bundle.h"

#include "platform/fs/PathContainment.h"
#include "platform/plist/LinuxApplicationKinds.h"
#include "platform/plist/LinuxBundles.h"
#include "platform/plist/PropertyList.h"
#include "platform/plist/StringsFile.h"
#include "platform/system/Languages.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>

#include <algorithm>
#include <mutex>
#include <optional>

#include <sys/stat.h>

namespace platform {

struct Bundle::Data
{
    QString path;
    QString contents;
    // Guards what is filled in after the bundle is shared: info, localizations and tables. The
    // path, contents and Linux facts are set before atPath() hands the Data out and are read
    // without the lock.
    std::mutex mutex;
    bool infoLoaded = false;
    QVariantMap info;
    // Kept only for a bundle of a cache: elsewhere a bundle may outlive a change to them.
    bool inCache = false;
    std::optional<QStringList> cachedLocalizations;
    // table name + "/" + localization -> strings
    QMap<QString, QMap<QString, QString>> tables;
    // The localization folders as last listed, and what stat said of the resource folder
    // then: a folder added, removed or renamed changes its times (and its link count).
    // Kept only for a folder that had not changed for a while (kSettledMs).
    QStringList localizations;
    struct stat listed
    {};
    bool localizationsListed = false;
    // The facts of a Linux kind, read once when the bundle was made; null for App.
    std::shared_ptr<const LinuxBundleFacts> linuxFacts;
};

namespace {

// How long ago a folder must have changed for a listing of it to be kept.
constexpr qint64 kSettledMs = 1000;

std::mutex& mainMutex()
{
    // A function's static is made on the first call, so the lock is usable even when that call
    // comes during static initialization.
    static std::mutex m;
    return m;
}
// Answers a reference, so the caller must hold mainMutex() for as long as it uses it.
QString& mainOverride()
{
    static QString path;
    return path;
}

// Gives one spelling for comparing and joining: "/a/b/../X.app/" becomes "/a/X.app". Links are not
// resolved, and the size test keeps "/" from becoming empty.
QString cleanBundlePath(const QString& path)
{
    QString p = QDir::cleanPath(path);
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p;
}

} // namespace

class Bundle::Cache
{
public:
    std::mutex mutex;
    // Keys are not cleaned, so "/a/X.app" and "/a/X.app/" get separate entries with separate Data.
    // Paths that gave no bundle are not entered and are examined again when asked for again.
    QHash<QString, std::shared_ptr<Bundle::Data>> bundles; // by the path asked for
    // The desktop's entries, icons and metadata, each read once for the cache's bundles.
    LinuxBundleReader linuxReader;
};

namespace {

// Null when the thread has no cache. It owns nothing: the CacheScope that set it keeps the cache
// alive. Work handed to another thread needs a scope of its own there to use the cache.
thread_local Bundle::Cache* t_cache = nullptr;

} // namespace

std::shared_ptr<Bundle::Cache> Bundle::makeCache()
{
    return std::make_shared<Cache>();
}

// The former pointer is saved before the body replaces it, which is what lets scopes nest. A null
// cache turns caching off until the scope ends.
Bundle::CacheScope::CacheScope(std::shared_ptr<Cache> cache) : m_cache(std::move(cache)), m_previous(t_cache)
{
    t_cache = m_cache.get();
}

Bundle::CacheScope::~CacheScope()
{
    // Runs before m_cache lets go of its share, so the thread's pointer does not outlast the cache
    // it named. Scopes must end on their own thread, in the reverse order of their making.
    t_cache = m_previous;
}

Bundle Bundle::atPath(const QString& path)
{
    Bundle bundle;
    Cache* const cache = t_cache;
    if (cache && !path.isEmpty()) {
        // The lock covers the lookup alone and is taken again for the insertion, so a slow read of
        // one bundle does not hold up threads that ask for others.
        std::lock_guard lock(cache->mutex);
        if (const auto it = cache->bundles.constFind(path); it != cache->bundles.cend()) {
            bundle.d = *it;
            return bundle;
        }
    }
    if (path.isEmpty())
        return bundle;
    const QFileInfo info(path);
    const bool isDir = info.isDir();
    // A folder with an Info.plist is read as ever; the Linux kinds are tried only for
    // their own names (a file) and for folders without one.
    std::optional<LinuxBundleFacts> linuxFacts;
    // The test looks under Contents alone, so a framework, with Info.plist at its top level, is
    // offered to the Linux reader too and stays an App when that answers nothing.
    if (isDir ? !QFileInfo::exists(path + QStringLiteral("/Contents/Info.plist"))
              : hasLinuxApplicationFileName(path)) {
        if (cache) {
            linuxFacts = cache->linuxReader.factsAt(path);
        } else {
            LinuxBundleReader reader;
            linuxFacts = reader.factsAt(path);
        }
    }
    if (!isDir && !linuxFacts)
        return bundle;
    bundle.d = std::make_shared<Data>();
    if (linuxFacts) {
        // The path and info must be copied out before the facts are moved into linuxFacts below.
        // With infoLoaded set, infoDictionary() answers these values and looks for no file.
        bundle.d->path = linuxFacts->bundlePath;
        // No Contents, Resources or Info.plist: the facts stand in for them.
        bundle.d->contents = linuxFacts->bundlePath;
        bundle.d->info = linuxFacts->info;
        bundle.d->infoLoaded = true;
        bundle.d->linuxFacts = std::make_shared<const LinuxBundleFacts>(std::move(*linuxFacts));
    } else {
        bundle.d->path = cleanBundlePath(path);
        const QString contents = bundle.d->path + QStringLiteral("/Contents");
        // Later paths build on this choice: X.app with a Contents folder gives
        // X.app/Contents/Resources, a framework without one gives X.framework/Resources.
        bundle.d->contents = QFileInfo(contents).isDir() ? contents : bundle.d->path;
    }
    if (cache) {
        std::lock_guard lock(cache->mutex);
        // Another thread of the cache may have made it meanwhile: the first one stays.
        const auto it = cache->bundles.constFind(path);
        // Taking the first one's Data, and dropping the one just made, keeps threads of the cache
        // on the same mutex, Info.plist and tables.
        if (it != cache->bundles.cend())
            bundle.d = *it;
        else {
            // Set before the insertion makes the Data visible to other threads, since
            // localizations() chooses its way of caching by it.
            bundle.d->inCache = true;
            cache->bundles.insert(path, bundle.d);
        }
    }
    return bundle;
}

Bundle Bundle::main()
{
    QString path;
    {
        std::lock_guard lock(mainMutex());
        path = mainOverride();
    }
    if (path.isEmpty()) {
        const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
        const QString dir = QFileInfo(exe).absolutePath();
        // X.app/Contents/MacOS/x
        if (dir.endsWith(QLatin1String("/Contents/MacOS")))
            path = dir.chopped(int(qstrlen("/Contents/MacOS")));
        else
            path = dir;
    }
    static std::mutex cacheMutex;
    static Bundle cached;
    // Held while atPath() runs, so threads that ask at once wait for one bundle instead of each
    // making their own. It is made again when the path has changed or the last attempt gave no
    // bundle.
    std::lock_guard lock(cacheMutex);
    if (!cached.isValid() || cached.bundlePath() != cleanBundlePath(path))
        cached = atPath(path);
    return cached;
}

// Takes effect at the next main(), which compares the paths. Bundles already handed out keep their
// old path.
void Bundle::setMainBundlePath(const QString& path)
{
    std::lock_guard lock(mainMutex());
    mainOverride() = path;
}

QString Bundle::kindName(Kind kind)
{
    if (kind == Kind::App)
        return QStringLiteral("App");
    // App has no row in the Linux table, hence its own answer above; a kind without a row gives an
    // empty name.
    const LinuxApplicationKind* row = linuxApplicationKind(kind);
    return row ? QLatin1String(row->name) : QString();
}

bool Bundle::isListedDesktopEntry(const QString& path)
{
    // The name test comes first, so that a walk over many files makes no reader for those that
    // cannot be entries.
    if (!hasDesktopEntryName(path))
        return false;
    if (Cache* const cache = t_cache)
        return cache->linuxReader.isListedEntry(path);
    LinuxBundleReader reader;
    return reader.isListedEntry(path);
}

Bundle::Kind Bundle::kind() const
{
    // An invalid bundle answers App as well, so isValid() has to be asked to tell the two apart.
    return d && d->linuxFacts ? d->linuxFacts->kind : Kind::App;
}

QString Bundle::desktopEntryPath() const
{
    return d && d->linuxFacts ? d->linuxFacts->desktopEntryPath : QString();
}

QString Bundle::iconName() const
{
    if (d && d->linuxFacts)
        return d->linuxFacts->iconName;
    return d ? infoDictionary().value(QStringLiteral("CFBundleIconFile")).toString() : QString();
}

QStringList Bundle::parts() const
{
    return d && d->linuxFacts ? d->linuxFacts->parts : QStringList();
}

QStringList Bundle::extraNames() const
{
    return d && d->linuxFacts ? d->linuxFacts->extraNames : QStringList();
}

PackageOwner Bundle::owner() const
{
    if (d && d->linuxFacts)
        return d->linuxFacts->owner;
    // For an App the owner is looked up at each call; for a Linux kind it is the one found when
    // the bundle was made.
    return d ? PackageOwnership::shared().ownerOf(d->path) : PackageOwner();
}

QString Bundle::bundlePath() const
{
    return d ? d->path : QString();
}

QUrl Bundle::bundleURL() const
{
    return d ? QUrl::fromLocalFile(d->path) : QUrl();
}

QString Bundle::contentsPath() const
{
    return d ? d->contents : QString();
}

QString Bundle::resourcePath() const
{
    return d ? d->contents + QStringLiteral("/Resources") : QString();
}

QString Bundle::infoPlistPath() const
{
    return d ? d->contents + QStringLiteral("/Info.plist") : QString();
}

QString Bundle::executablePath() const
{
    if (!d)
        return {};
    if (d->linuxFacts)
        return d->linuxFacts->executablePath;
    const QString name = infoDictionary().value(QStringLiteral("CFBundleExecutable")).toString();
    // A name with a "/" is refused because it would be joined as a path below MacOS. Whether the
    // file exists is not checked.
    if (name.isEmpty() || name.contains(u'/'))
        return {};
    return d->contents + QStringLiteral("/MacOS/") + name;
}

QVariantMap Bundle::infoDictionary() const
{
    if (!d)
        return {};
    // The lock is held during the read, so the file is read once even when several threads ask
    // together. A missing or unreadable file leaves an empty map that is kept too.
    std::lock_guard lock(d->mutex);
    if (!d->infoLoaded) {
        d->info = PropertyList::readFile(d->contents + QStringLiteral("/Info.plist")).toMap();
        d->infoLoaded = true;
    }
    return d->info;
}

QVariantMap Bundle::localizedInfoDictionary() const
{
    if (!d)
        return {};
    if (d->linuxFacts)
        return d->linuxFacts->localizedInfo;
    for (const QString& l : preferredLocalizations()) {
        const QString path = pathForResource(QStringLiteral("InfoPlist"), QStringLiteral("strings"), {}, l);
        if (path.isEmpty())
            continue;
        QVariantMap map;
        const auto table = StringsFile::read(path);
        for (auto it = table.cbegin(); it != table.cend(); ++it)
            map.insert(it.key(), it.value());
        // The first localization that has the file decides alone: keys missing from it are not
        // sought in the next one. The result is not kept, so each call reads the file again.
        return map;
    }
    return {};
}

QVariant Bundle::objectForInfoDictionaryKey(const QString& key) const
{
    const QVariant localized = localizedInfoDictionary().value(key);
    // A localized value that is present but empty is still valid, and so wins over the one in
    // Info.plist.
    if (localized.isValid())
        return localized;
    return infoDictionary().value(key);
}

QString Bundle::bundleIdentifier() const
{
    const QVariant id = infoDictionary().value(QStringLiteral("CFBundleIdentifier"));
    // The type is tested because toString() would turn a number into text: an identifier written
    // as the integer 42 answers empty, not "42".
    return id.typeId() == QMetaType::QString ? id.toString() : QString();
}

QString Bundle::developmentLocalization() const
{
    const QVariant region = infoDictionary().value(QStringLiteral("CFBundleDevelopmentRegion"));
    return region.typeId() == QMetaType::QString ? region.toString() : QString();
}

QStringList Bundle::localizations() const
{
    if (!d)
        return {};
    const QString resources = resourcePath();
    const auto list = [&resources] {
        QStringList names;
        // The suffix is tested here rather than by a name filter, which would build a
        // pattern for each listing; both ignore case.
        const QStringList dirs = QDir(resources).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& dir : dirs)
            if (dir.endsWith(QLatin1String(".lproj"), Qt::CaseInsensitive))
                names << dir.chopped(6);
        return names;
    };
    bool inCache = false;
    {
        std::lock_guard lock(d->mutex);
        if (d->cachedLocalizations)
            return *d->cachedLocalizations;
        inCache = d->inCache;
    }
    if (inCache) {
        // A bundle of a run's cache answers what it listed first, without a stat.
        QStringList names = list();
        // The listing ran without the lock, so another thread may have stored its own by now; the
        // stored one is answered, to give callers the same list.
        std::lock_guard lock(d->mutex);
        if (!d->cachedLocalizations)
            d->cachedLocalizations = names;
        return *d->cachedLocalizations;
    }
    // Asked for every localized string: the folder is listed again only when it changed.
    struct stat now
    {};
    // Stat comes before the listing on purpose. If the folder changes in between, the older times
    // are stored with the newer names, and the next call sees a difference and lists again; the
    // other order could hide the change.
    const bool known = ::stat(QFile::encodeName(resources).constData(), &now) == 0;
    const auto same = [&now](const struct stat& then) {
        return then.st_dev == now.st_dev && then.st_ino == now.st_ino && then.st_nlink == now.st_nlink &&
               then.st_size == now.st_size && then.st_mtim.tv_sec == now.st_mtim.tv_sec &&
               then.st_mtim.tv_nsec == now.st_mtim.tv_nsec && then.st_ctim.tv_sec == now.st_ctim.tv_sec &&
               then.st_ctim.tv_nsec == now.st_ctim.tv_nsec;
    };
    if (known) {
        std::lock_guard lock(d->mutex);
        if (d->localizationsListed && same(d->listed))
            return d->localizations;
    }
    QStringList names = list();
    // A folder changed within the last second may change again without its times
    // showing it (they move in coarse steps): its listing is not kept.
    const qint64 changedMs = std::max(qint64(now.st_mtim.tv_sec) * 1000 + now.st_mtim.tv_nsec / 1000000,
                                      qint64(now.st_ctim.tv_sec) * 1000 + now.st_ctim.tv_nsec / 1000000);
    // The later of the two times counts. Changed at 5250 ms, a listing at 6250 ms is not kept
    // (1000 is not more than 1000), one at 6251 ms is. A time in the future gives a negative age
    // and is not kept either.
    const bool settled = QDateTime::currentMSecsSinceEpoch() - changedMs > kSettledMs;
    std::lock_guard lock(d->mutex);
    d->localizationsListed = known && settled;
    if (d->localizationsListed) {
        d->localizations = names;
        d->listed = now;
    }
    return names;
}

QStringList Bundle::preferredLocalizations() const
{
    return platform::preferredLocalizations(localizations(), developmentLocalization());
}

// Builds <resources>/<localization>.lproj/<subdirectory>/<name>.<extension>, leaving out what is
// empty: "Localizable", "strings" and "fr" give Resources/fr.lproj/Localizable.strings. The tests
// on the parts come before the path is built; links can be judged only afterwards, by
// liesInResources().
QString Bundle::pathForResource(const QString& name, const QString& extension, const QString& subdirectory,
                                const QString& localization) const
{
    if (!d || !isSingleName(name) || (!extension.isEmpty() && !isSingleName(extension)) ||
        (!localization.isEmpty() && !isSingleName(localization)) ||
        subdirectory.split(u'/').contains(QStringLiteral("..")))
        return {};
    QString dir = resourcePath();
    if (!localization.isEmpty())
        dir += u'/' + localization + QStringLiteral(".lproj");
    if (!subdirectory.isEmpty())
        dir += u'/' + subdirectory;
    const QString file = extension.isEmpty() ? name : name + u'.' + extension;
    const QString path = dir + u'/' + file;
    return QFileInfo::exists(path) && liesInResources(path) ? path : QString();
}

QStringList Bundle::pathsForResourcesOfType(const QString& extension) const
{
    if (!d || extension.isEmpty() || !isSingleName(extension))
        return {};
    QStringList folders{resourcePath()};
    for (const QString& l : preferredLocalizations())
        folders << resourcePath() + u'/' + l + QStringLiteral(".lproj");
    QStringList paths;
    for (const QString& folder : std::as_const(folders)) {
        // The filter ignores case, so "png" also finds "A.PNG". QDir::System lets broken links
        // into the listing; liesInResources() then drops them, as they have no canonical path.
        const QStringList names =
            QDir(folder).entryList({QStringLiteral("*.") + extension},
                                   QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& name : names) {
            const QString path = folder + u'/' + name;
            if (liesInResources(path))
                paths << path;
        }
    }
    return paths;
}

bool Bundle::isSingleName(const QString& name)
{
    // A zero character is refused because a path handed to the system ends at it.
    return !name.isEmpty() && name != u'.' && name != QLatin1String("..") && !name.contains(u'/') &&
           !name.contains(QChar(0));
}

bool Bundle::liesInResources(const QString& path) const
{
    // The resource folder may be a link (a framework's is), but not to outside the bundle.
    const QString bundle = QFileInfo(bundlePath()).canonicalFilePath();
    const QString resources = QFileInfo(resourcePath()).canonicalFilePath();
    const QString target = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath() is empty for what does not exist, and an empty path must not reach the
    // comparisons. The resource folder itself is not a resource, though isPathAtOrInside() would
    // accept it.
    return !bundle.isEmpty() && !resources.isEmpty() && !target.isEmpty() && target != resources &&
           isPathAtOrInside(resources, bundle) && isPathAtOrInside(target, resources);
}

QString Bundle::pathForResource(const QString& name, const QString& extension,
                                const QString& subdirectory) const
{
    QString path = pathForResource(name, extension, subdirectory, QString());
    if (!path.isEmpty())
        return path;
    for (const QString& l : preferredLocalizations()) {
        path = pathForResource(name, extension, subdirectory, l);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

QString Bundle::localizedString(const QString& key, const QString& value, const QString& table) const
{
    const QString fallback = value.isEmpty() ? key : value;
    if (!d || key.isEmpty())
        return fallback;
    const QString tableName = table.isEmpty() ? QStringLiteral("Localizable") : table;
    // A key missing from one localization is sought in the next: absent from "fr" but present in
    // "en", it answers the English text. An entry with an empty text counts as found.
    for (const QString& l : preferredLocalizations()) {
        const QString cacheKey = tableName + u'/' + l;
        QMap<QString, QString> strings;
        bool cached = false;
        {
            std::lock_guard lock(d->mutex);
            auto it = d->tables.constFind(cacheKey);
            if (it != d->tables.cend()) {
                // The map is copied under the lock, so the search below can go on without it while
                // another thread inserts tables.
                strings = *it;
                cached = true;
            }
        }
        if (!cached) {
            const QString path = pathForResource(tableName, QStringLiteral("strings"), {}, l);
            if (!path.isEmpty())
                strings = StringsFile::read(path);
            std::lock_guard lock(d->mutex);
            // A localization without the table is stored as an empty map, so its file is not
            // looked for again. Tables stay as first read for as long as the Data lives. Two
            // threads may both read one; the later insertion replaces the earlier.
            d->tables.insert(cacheKey, strings);
        }
        auto found = strings.constFind(key);
        if (found != strings.cend())
            return *found;
    }
    return fallback;
}

} // namespace platform
