/*
 * Shows how the mount rules judge a list of items taken together, as one JSON object for the whole
 * list. The paths become URLs, and a revisor with its own queue supplies the protection test that
 * both the route and the mount check use. The queue is drained before that test is made, so the
 * rules do not run against a revisor with work still pending.
 */
#include "tools/probe/Probe.h"

#include "app/shell/model/MountRules.h"
#include "core/protection/VTRLPathProtectionRevisor.h"

#include "platform/proc/OperationQueue.h"

#include <QJsonArray>

namespace {

// route PATH...: where the application would send these items, by the running core's
// protection rules. Opens nothing.
int runRoute(const QStringList& args)
{
    // No usage check here: with no paths the rules are asked about an empty list, and one object
    // is still printed.
    QList<QUrl> urls;
    for (const QString& path : args)
        urls.append(probe::fileURL(path));
    platform::OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    VTRLPathProtectionRevisor revisor(queue);
    queue.waitUntilAllOperationsAreFinished();
    const MountRules::Protection protection = MountRules::revisorProtection(revisor);

    QJsonObject census;
    const QMap<QString, int> counts = MountRules::census(urls);
    // An empty key in the census is printed under the name "null", so that it stays visible as a
    // JSON member.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        census.insert(it.key().isEmpty() ? QStringLiteral("null") : it.key(), it.value());
    const MountRules::Route route = MountRules::route(urls, protection);
    QJsonValue item = QJsonValue::Null;
    // Only the form of the item is shown, not its content: null when the route has none, "url" for
    // a single URL and "set" for a value of another type.
    if (route.item.isValid())
        item = route.item.typeId() == QMetaType::QUrl ? QStringLiteral("url") : QStringLiteral("set");
    probe::printJson({{QStringLiteral("census"), census},
                      {QStringLiteral("archive"), MountRules::isArchive(urls)},
                      {QStringLiteral("canMount"), MountRules::canMount(urls, protection)},
                      {QStringLiteral("targets"), QJsonArray::fromStringList(route.targets)},
                      {QStringLiteral("item"), item}});
    return probe::kDone;
}

probe::Registration route{"route", "route PATH...", &runRoute};

} // namespace
