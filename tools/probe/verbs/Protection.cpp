/*
 * Shows what the protection rules say about given paths, and what the blacklist holds. For paths,
 * a revisor is built, its queue is drained and the user's excluded folders are set before the
 * first check, since each of these feeds the answers. For the blacklist, a manager loads the list
 * and the event loop runs for a bounded time while an update is under way. The two verbs share no
 * state: each builds its own objects and prints JSON lines.
 */
#include "tools/probe/Probe.h"

#include "core/protection/VTRLBlacklistManager.h"
#include "core/protection/VTRLDirectoryExclusionManager.h"
#include "core/protection/VTRLPathProtectionRevisor.h"

#include "platform/proc/OperationQueue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>

#include <algorithm>

namespace {

// Spells out a protection mask. Names come in the order of the table and not by bit value, so a
// path both blacklisted and excluded gives ["excluded", "blacklisted"]. A mask of 0 gives an empty
// array, and a bit missing from the table adds no name, so a new bit needs an entry here to show
// up.
QJsonArray bitNames(int mask)
{
    static const std::pair<int, const char*> names[] = {
        {VTRLPathProtectionRevisor::Excluded, "excluded"},
        {VTRLPathProtectionRevisor::Blacklisted, "blacklisted"},
        {VTRLPathProtectionRevisor::SystemPath, "system path"},
        {VTRLPathProtectionRevisor::CodeSigned, "signed application"},
        {VTRLPathProtectionRevisor::AppStoreApp, "store application"},
    };
    QJsonArray list;
    for (const auto& [bit, name] : names)
        if (mask & bit)
            list.append(QLatin1String(name));
    return list;
}

// Dates are turned to UTC before printing, so the output does not depend on the machine's time
// zone. A date that is not set prints as null.
QJsonValue dateValue(const std::optional<QDateTime>& date)
{
    return date ? QJsonValue(date->toUTC().toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null);
}

// protection PATH...: the protection bits of each path, as the searches see them (the
// cached blacklist, the stored excluded folders).
int runProtection(const QStringList& args)
{
    if (args.isEmpty())
        return probe::usage("protection");
    platform::OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    VTRLPathProtectionRevisor revisor(queue);
    // Lets the work queued while the revisor was built finish before the first check, as the
    // results could otherwise depend on timing. The queue is declared before the revisor, so it is
    // also destroyed after it.
    queue.waitUntilAllOperationsAreFinished();
    // The user's excluded folders, as the application sets them at start-up.
    revisor.directoryExclusionManager()->setExcludedDirectoryURLs(
        VTRLDirectoryExclusionManager::excludedDirectoryURLsFromConfigurationFile());
    for (const QString& path : args) {
        const QUrl url = probe::fileURL(path);
        const int plain = revisor.checkPathProtectionForURL(url, false);
        const int withContents = revisor.checkPathProtectionForURL(url, true);
        // The names are taken from the check with bundle contents. When the two masks differ,
        // "reasons" therefore explains "protectionWithBundleContents" and may name more than
        // "protection" holds.
        probe::printJson({{QStringLiteral("path"), url.toLocalFile()},
                          {QStringLiteral("protection"), plain},
                          {QStringLiteral("protectionWithBundleContents"), withContents},
                          {QStringLiteral("reasons"), bitNames(withContents)}});
    }
    return 0;
}

// blacklist: loads the list (refreshing it when a service address is set and a refresh
// is due) and prints its dates, then its paths.
int runBlacklist(const QStringList& args)
{
    if (!args.isEmpty())
        return probe::usage("blacklist");
    auto manager = std::make_shared<VTRLBlacklistManager>();
    manager->loadBlacklist();
    QElapsedTimer timer;
    timer.start();
    // The loop compares this with elapsed milliseconds, so the timeout's count has to be in
    // milliseconds too. Twice the timeout leaves room beyond a single request: a timeout of 1000
    // would allow 2000 ms.
    const qint64 limit = VTRLBlacklistManager::kRequestTimeout.count() * 2;
    while (manager->isUpdating() && timer.elapsed() < limit)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    QStringList paths;
    for (const QUrl& url : manager->blacklistedURLs())
        paths << url.toLocalFile();
    // Sorted so that two runs over the same list print the same lines in the same order.
    std::sort(paths.begin(), paths.end());
    // "refreshPending" is true when the wait ran out with the update still going; the dates and
    // paths are then those the manager held at that moment.
    probe::printJson({{QStringLiteral("cache"), VTRLBlacklistManager::blacklistURL().toLocalFile()},
                      {QStringLiteral("createDate"), dateValue(manager->createDate())},
                      {QStringLiteral("updateDate"), dateValue(manager->updateDate())},
                      {QStringLiteral("count"), int(paths.size())},
                      {QStringLiteral("refreshPending"), manager->isUpdating()}});
    for (const QString& path : paths)
        probe::printJson({{QStringLiteral("path"), path}});
    return 0;
}

probe::Registration protection{"protection", "protection PATH...", &runProtection};
probe::Registration blacklist{"blacklist", "blacklist", &runBlacklist};

} // namespace
