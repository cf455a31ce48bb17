/*
 * Keeps the set of paths that must not be removed and answers whether a URL falls under one of
 * them. loadBlacklist() fills the set from the cache or the shipped list, then updateBlacklist()
 * moves to the main thread and starts a refresh. From there requestBlacklist() and
 * URLConnectionDidReceiveData() take turns, one page each, until a reply without a cursor lets the
 * gathered set replace the old one, which is then saved and announced. Text from a list enters
 * through acceptedPath() and goes to disk through storedPath(). Readers copy the shared pointer
 * under the mutex and search the immutable set after releasing it.
 */
#include "core/protection/VTRLBlacklistManager.h"

#include "core/support/CoreBundle.h"
#include "core/support/VTRLConfigurationFileAuxiliaries.h"
#include "core/support/community/CommunityService.h"

#include "platform/bus/NotificationCenter.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/PropertyList.h"
#include "platform/proc/MainQueue.h"
#include "platform/system/DomainFolders.h"
#include "platform/system/SystemLog.h"
#include "platform/system/TildePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

const QString kPathsKey = QStringLiteral("paths");
const QString kCreateDateKey = QStringLiteral("createDate");
const QString kUpdateDateKey = QStringLiteral("updateDate");

// The shipped list is a short text file.
constexpr qint64 kMaxShippedListBytes = 4 * 1024 * 1024;

// A QSet iterates in no fixed order; sorting gives observers the same order for the same set.
QStringList sortedPaths(const QSet<QString>& paths)
{
    QStringList list(paths.begin(), paths.end());
    list.sort();
    return list;
}

// "/a/b" gives "/a". "/a" has its slash at index 0 and gives "/", as does text without a slash, so
// repeated calls end at the root.
QString parentPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

struct Cache
{
    QStringList paths;
    std::optional<QDateTime> createDate;
    std::optional<QDateTime> updateDate;
};

// The cache file's contents; nullopt when it is missing, empty or not a dictionary with
// a list of paths (a cache that cannot be used counts as none).
std::optional<Cache> readCache(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() == 0)
        return std::nullopt;
    bool ok = false;
    const QVariant root = platform::PropertyList::readFile(path, &ok);
    if (!ok || root.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = root.toMap();
    const QVariant paths = map.value(kPathsKey);
    // A list of strings may arrive as either variant type, so both count. Entries that are not
    // strings are skipped below without rejecting the whole cache.
    if (paths.typeId() != QMetaType::QVariantList && paths.typeId() != QMetaType::QStringList)
        return std::nullopt;
    Cache cache;
    for (const QVariant& p : paths.toList())
        if (p.typeId() == QMetaType::QString)
            cache.paths << p.toString();
    // A missing date or one of another type leaves the field unset and the paths still usable.
    if (const QVariant d = map.value(kCreateDateKey); d.typeId() == QMetaType::QDateTime)
        cache.createDate = d.toDateTime();
    if (const QVariant d = map.value(kUpdateDateKey); d.typeId() == QMetaType::QDateTime)
        cache.updateDate = d.toDateTime();
    return cache;
}

} // namespace

VTRLBlacklistManager::VTRLBlacklistManager() : m_connection(std::make_unique<VTRLURLConnection>(this)) {}

VTRLBlacklistManager::~VTRLBlacklistManager() = default;

QUrl VTRLBlacklistManager::blacklistURL()
{
    return VTRLConfigurationFileAuxiliaries::urlForConfigurationFileWithName(kCacheName, false);
}

bool VTRLBlacklistManager::blacklistExists()
{
    return VTRLConfigurationFileAuxiliaries::configurationFileWithNameExists(kCacheName, false);
}

QUrl VTRLBlacklistManager::shippedBlacklistURL()
{
    for (const platform::Bundle& bundle : {platform::Bundle::main(), VTRLCoreBundle()}) {
        const QString path = bundle.pathForResource(QStringLiteral("blacklist"), QStringLiteral("conf"));
        if (!path.isEmpty())
            return QUrl::fromLocalFile(path);
    }
    return {};
}

std::optional<QString> VTRLBlacklistManager::acceptedPath(const QString& text)
{
    // A path of exactly kMaxPathLength characters still passes. An embedded NUL is refused because
    // C file functions would end the path there.
    if (text.isEmpty() || text.size() > kMaxPathLength || text.contains(QChar(0)))
        return std::nullopt;
    if (text.startsWith(u'~')) {
        // Home paths return from this branch and never go through systemPath(), which is meant for
        // the other kind. Text whose expansion is not absolute is dropped.
        const QString path = platform::expandingTildeInPath(text);
        if (!path.startsWith(u'/'))
            return std::nullopt;
        return QDir::cleanPath(path);
    }
    if (!text.startsWith(u'/'))
        return std::nullopt;
    // A system path: cleaned first, so ".." cannot climb out of the system root.
    return platform::systemPath(QDir::cleanPath(text));
}

QString VTRLBlacklistManager::storedPath(const QString& realPath)
{
    // The home form is tried first: a path below the home folder becomes "~/.ssh", for example,
    // and only a path that stays without "~" is mapped back from the system root. acceptedPath()
    // can then read either form again.
    const QString abbreviated = platform::abbreviatingWithTildeInPath(realPath);
    return abbreviated.startsWith(u'~') ? abbreviated : platform::unmapSystemPath(realPath);
}

VTRLBlacklistManager::PathSet VTRLBlacklistManager::readShippedList()
{
    PathSet paths;
    // Without a shipped list the name is empty, open() fails and the result is an empty set.
    QFile file(shippedBlacklistURL().toLocalFile());
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxShippedListBytes)
        return paths;
    const QString text = QString::fromUtf8(file.readAll());
    // Each line is one path. A line that starts with neither "~" nor "/", such as one beginning
    // with "#", is refused by acceptedPath() and skipped.
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts))
        if (const auto path = acceptedPath(line))
            paths.insert(*path);
    return paths;
}

bool VTRLBlacklistManager::blacklistRequiresUpdate() const
{
    if (!blacklistExists())
        return true;
    std::optional<QDateTime> reference;
    {
        std::lock_guard lock(m_mutex);
        // The start of the last refresh counts before the creation date, which serves only while
        // no refresh has been recorded.
        reference = m_updateDate ? m_updateDate : m_createDate;
    }
    if (!reference)
        return true;
    // The interval of 604,800 seconds is 7 days: a reference of the 1st at 12:00 is due from the
    // 8th at 12:00, that moment included.
    return QDateTime::currentDateTimeUtc() >= reference->addSecs(kRefreshInterval.count());
}

void VTRLBlacklistManager::loadBlacklist()
{
    const std::optional<Cache> cache = readCache(blacklistURL().toLocalFile());
    if (cache) {
        bool hadList = false;
        PathSet paths;
        {
            std::lock_guard lock(m_mutex);
            hadList = bool(m_blacklist);
            // Paths already in use are kept and the cached ones added, so loading never shrinks
            // the protection in place.
            if (m_blacklist)
                paths = *m_blacklist;
            for (const QString& text : cache->paths)
                if (const auto path = acceptedPath(text))
                    paths.insert(*path);
            m_blacklist = std::make_shared<const PathSet>(paths);
            m_createDate = cache->createDate;
            m_updateDate = cache->updateDate;
        }
        // With a list already in use this load announces nothing and refreshes only when due. A
        // first list is announced, then refreshed in any case.
        if (hadList) {
            updateBlacklist(false);
            return;
        }
        post(kDidInitializeNotification, paths);
        updateBlacklist(true);
        return;
    }
    // No usable cache: start from the shipped list and keep it at once.
    {
        std::lock_guard lock(m_mutex);
        PathSet paths = m_blacklist ? *m_blacklist : PathSet();
        paths.unite(readShippedList());
        m_blacklist = std::make_shared<const PathSet>(std::move(paths));
    }
    // saveBlacklist() takes the mutex itself, so it must run after the block above has released
    // it; std::mutex is not recursive.
    saveBlacklist();
    updateBlacklist(true);
}

void VTRLBlacklistManager::saveBlacklist()
{
    std::shared_ptr<const PathSet> list;
    std::optional<QDateTime> createDate, updateDate;
    {
        std::lock_guard lock(m_mutex);
        if (!m_blacklist)
            return;
        // A cache file that does not exist yet, or was deleted, gets a new creation date;
        // rewriting an existing one keeps the date.
        if (!m_createDate || !blacklistExists())
            m_createDate = QDateTime::currentDateTimeUtc();
        // The pointer and dates are taken together under the lock. The set behind the pointer is
        // const, so converting and writing it need no lock.
        list = m_blacklist;
        createDate = m_createDate;
        updateDate = m_updateDate;
    }
    QStringList paths;
    for (const QString& path : *list)
        paths << storedPath(path);
    // Sorted after the conversion, because "~" forms order differently from the real paths they
    // came from.
    paths.sort();
    QVariantMap dictionary{{kPathsKey, paths}, {kCreateDateKey, *createDate}};
    if (updateDate)
        dictionary.insert(kUpdateDateKey, *updateDate);
    // A plain property list (not an archive), written atomically with its folder made
    // when missing; a failure keeps the previous cache.
    VTRLConfigurationFileAuxiliaries::writeData(
        platform::PropertyList::toData(dictionary, platform::PropertyList::Format::Binary), kCacheName);
}

void VTRLBlacklistManager::updateBlacklist(bool force)
{
    if (!force && !blacklistRequiresUpdate())
        return;
    if (VTRLCommunityServiceBaseURL().isEmpty())
        return;
    if (platform::MainQueue::isMainThread()) {
        startRefresh();
        return;
    }
    // The manager may be destroyed before the main thread gets here; the weak reference then
    // yields null and no refresh starts.
    platform::MainQueue::async([weak = weak_from_this()] {
        if (const auto self = weak.lock())
            self->startRefresh();
    });
}

void VTRLBlacklistManager::startRefresh()
{
    // Starting again abandons a running refresh: its request is cancelled, and the higher number
    // makes a reply that still arrives fail the comparison in the delegate methods. The gathered
    // pages, cursors and page count must start empty, or pages of two refreshes would mix.
    m_connection->cancel();
    ++m_refresh;
    m_pending.clear();
    m_cursorsSeen.clear();
    m_pagesRequested = 0;
    m_updating = true;
    {
        std::lock_guard lock(m_mutex);
        // The date marks the start, not a success, so after a failed refresh an unforced update
        // waits out the interval too. It reaches the cache file with the next save.
        m_updateDate = QDateTime::currentDateTimeUtc();
    }
    requestBlacklist(std::nullopt);
}

// Each way a refresh ends passes through here, so isUpdating() turns false on failure as well. The
// list in use is left alone.
void VTRLBlacklistManager::endRefresh(const QString& logMessage)
{
    if (!logMessage.isEmpty())
        platform::systemLog(logMessage);
    m_pending.clear();
    m_cursorsSeen.clear();
    m_updating = false;
}

void VTRLBlacklistManager::requestBlacklist(const std::optional<QJsonValue>& cursor)
{
    const QUrl url = VTRLCommunityServiceURL(QStringLiteral("blacklist"));
    // The address is looked up again for each page; if it is gone by now, the refresh ends instead
    // of staying marked as running.
    if (url.isEmpty()) {
        endRefresh({});
        return;
    }
    QJsonObject body{{QStringLiteral("Limit"), kPageLimit}};
    if (cursor)
        body.insert(QStringLiteral("Cursor"), *cursor);
    VTRLURLRequest request;
    request.URL = url;
    request.HTTPMethod = "POST";
    request.HTTPBody = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.cachePolicy = VTRLURLRequest::CachePolicy::ReloadIgnoringLocalCacheData;
    request.timeoutInterval = kRequestTimeout;
    ++m_pagesRequested;
    // The refresh number travels as the context and comes back with the reply, where it is
    // compared with m_refresh.
    m_connection->executeRequest(request, m_refresh);
}

void VTRLBlacklistManager::URLConnectionDidFailWithError(VTRLURLConnection*, const VTRLURLConnectionError&,
                                                         const VTRLURLConnectionContext& context)
{
    // The pointer form of any_cast gives null instead of throwing when the context holds another
    // type.
    const auto* refresh = std::any_cast<quint64>(&context);
    if (!refresh || *refresh != m_refresh || !m_updating)
        return;
    endRefresh({});
}

void VTRLBlacklistManager::URLConnectionDidReceiveData(VTRLURLConnection*,
                                                       const std::optional<QByteArray>& data,
                                                       const VTRLURLConnectionContext& context)
{
    const auto* refresh = std::any_cast<quint64>(&context);
    if (!refresh || *refresh != m_refresh || !m_updating)
        return;
    // Absent data becomes an empty byte array, which does not parse to an object and so ends the
    // refresh.
    const QJsonDocument document = QJsonDocument::fromJson(data.value_or(QByteArray()));
    if (!document.isObject()) {
        endRefresh({});
        return;
    }
    const QJsonObject page = document.object();
    // An entry that is not a string converts to empty text, which acceptedPath() refuses.
    for (const QJsonValue& entry : page.value(QStringLiteral("Files")).toArray())
        if (const auto path = acceptedPath(entry.toString()))
            m_pending.insert(*path);

    const QJsonValue cursor = page.value(QStringLiteral("Cursor"));
    if (!cursor.isUndefined() && !cursor.isNull()) {
        // A repeated cursor would fetch the same pages forever. The count covers requests already
        // sent: a cursor on page 199 still fetches page 200, while one on page 200 stops the
        // refresh and discards what was gathered.
        if (m_cursorsSeen.contains(cursor) || m_pagesRequested >= kMaxPages) {
            endRefresh(QStringLiteral("Blacklist refresh stopped after %1 pages: the service keeps paging")
                           .arg(m_pagesRequested));
            return;
        }
        m_cursorsSeen.append(cursor);
        requestBlacklist(cursor);
        return;
    }

    // The last page: the gathered list replaces the one in use.
    bool hadList = false;
    auto list = std::make_shared<const PathSet>(std::move(m_pending));
    {
        std::lock_guard lock(m_mutex);
        // Read before the swap, since it decides below between the first announcement and an
        // update.
        hadList = bool(m_blacklist);
        m_blacklist = list;
    }
    // Ended before saving and posting, so an observer that asks isUpdating() sees false. Saving
    // comes after the swap because it writes m_blacklist.
    endRefresh({});
    saveBlacklist();
    post(hadList ? kDidUpdateNotification : kDidInitializeNotification, *list);
}

void VTRLBlacklistManager::post(const char* name, const PathSet& paths)
{
    QVariantList urls;
    for (const QString& path : sortedPaths(paths))
        urls << QUrl::fromLocalFile(path);
    platform::NotificationCenter::defaultCenter().post(QLatin1String(name), this,
                                                       {{QLatin1String(kBlacklistKey), urls}});
}

QSet<QUrl> VTRLBlacklistManager::blacklistedURLs() const
{
    std::shared_ptr<const PathSet> list;
    {
        std::lock_guard lock(m_mutex);
        list = m_blacklist;
    }
    QSet<QUrl> urls;
    if (list)
        for (const QString& path : *list)
            urls.insert(QUrl::fromLocalFile(path));
    return urls;
}

bool VTRLBlacklistManager::isBlacklistedFileAtURL(const QUrl& url) const
{
    if (!url.isLocalFile())
        return false;
    std::shared_ptr<const PathSet> list;
    {
        std::lock_guard lock(m_mutex);
        // A refresh may replace the list during the search; this copy keeps the old set alive
        // until the answer is given.
        list = m_blacklist;
    }
    if (!list || list->isEmpty())
        return false;
    QString path = url.toLocalFile();
    if (!path.startsWith(u'/'))
        return false;
    // The URL itself or one of its parent folders: one lookup per path component.
    path = QDir::cleanPath(path);
    // For "/a/b/c" the lookups are "/a/b/c", "/a/b", "/a" and "/". The cost depends on the depth
    // of the path, not on the length of the list, and the check for "/" ends the loop.
    for (;;) {
        if (list->contains(path))
            return true;
        if (path == QLatin1String("/"))
            return false;
        path = parentPath(path);
    }
}

std::optional<QDateTime> VTRLBlacklistManager::createDate() const
{
    std::lock_guard lock(m_mutex);
    return m_createDate;
}

std::optional<QDateTime> VTRLBlacklistManager::updateDate() const
{
    std::lock_guard lock(m_mutex);
    return m_updateDate;
}
