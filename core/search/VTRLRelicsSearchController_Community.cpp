// The community exchange of the relics search: the candidates' paths go to the service in
// batches, and it answers, for each path it knows, the applications that own it.
#include "core/search/VTRLRelicsSearchController.h"

#include "core/support/community/CommunityService.h"

#include <QJsonDocument>

#include <algorithm>

namespace {

// The exchange of one batch: the path texts sent (each with the local path it stands
// for) and, written by the reply under the exchange's lock, the owners the service named.
class RelicsExchange : public VTRLCommunityExchange
{
public:
    explicit RelicsExchange(QHash<QString, QString> sent) : sent(std::move(sent)) {}

    const QHash<QString, QString> sent; // path text -> local path
    VTRLRelicsSearchController::RelicReplies replies;
};

} // namespace

VTRLURLRequest VTRLRelicsSearchController::URLRequestWithPossibleRelics(const QList<QUrl>& urls)
{
    QJsonArray paths;
    for (const QUrl& url : urls)
        paths.append(VTRLCommunityPathText(url.toLocalFile()));
    return VTRLCommunityRequest(VTRLCommunityRequestKind::Relics,
                                QJsonDocument(paths).toJson(QJsonDocument::Compact));
}

void VTRLRelicsSearchController::queryRelicApps(const QSet<QUrl>& urls)
{
    QList<QUrl> working(urls.cbegin(), urls.cend());
    std::sort(working.begin(), working.end());
    for (qsizetype first = 0; first < working.size(); first += kBatchSize) {
        if (isCancelled())
            return;
        const QList<QUrl> batch = working.mid(first, kBatchSize);
        QHash<QString, QString> sent;
        for (const QUrl& url : batch)
            sent.insert(VTRLCommunityPathText(url.toLocalFile()), url.toLocalFile());
        auto exchange = std::make_shared<RelicsExchange>(std::move(sent));
        setExchange(exchange);
        // A stop that came before the exchange was known did not reach it.
        if (isCancelled())
            exchange->cancel();
        VTRLCommunityExchange::start(m_connection.get(), URLRequestWithPossibleRelics(batch), exchange);
        const VTRLCommunityExchange::Outcome outcome =
            exchange->wait(VTRLCommunityRequestTimeout(VTRLCommunityRequestKind::Relics));
        {
            // Over for this run whatever the outcome: a late reply writes nothing.
            const std::lock_guard lock(m_exchangeLock);
            m_exchange.reset();
        }
        exchange->cancel();
        if (outcome != VTRLCommunityExchange::Outcome::Ended || isCancelled())
            continue;
        const RelicReplies replies = exchange->read([&] { return exchange->replies; });
        for (auto it = replies.cbegin(); it != replies.cend(); ++it)
            if (!it.value().isEmpty())
                m_answeredPaths.insert(it.key());
        if (!replies.isEmpty())
            analyseResults(replies);
    }
}

void VTRLRelicsSearchController::URLConnectionDidReceiveData(VTRLURLConnection*,
                                                             const std::optional<QByteArray>& data,
                                                             const VTRLURLConnectionContext& context)
{
    const auto exchange =
        std::dynamic_pointer_cast<RelicsExchange>(VTRLCommunityExchange::fromContext(context));
    if (!exchange)
        return;
    const std::optional<QJsonObject> reply = exchange->replyObject(QStringLiteral("Relics"), data);
    if (!reply)
        return;
    const QJsonObject& object = *reply;
    exchange->writeIfOpen([&] {
        // Only the paths of this batch, as they were sent: a reply names no other file.
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            const auto sent = exchange->sent.constFind(it.key());
            if (sent != exchange->sent.cend() && it.value().isArray())
                exchange->replies.insert(sent.value(), it.value().toArray());
        }
    });
    exchange->end();
}

void VTRLRelicsSearchController::URLConnectionDidFailWithError(VTRLURLConnection*,
                                                               const VTRLURLConnectionError& error,
                                                               const VTRLURLConnectionContext& context)
{
    VTRLCommunityExchange::logFailure(QStringLiteral("Relics"), error);
    if (const VTRLCommunityExchangePtr exchange = VTRLCommunityExchange::fromContext(context))
        exchange->fail();
}
