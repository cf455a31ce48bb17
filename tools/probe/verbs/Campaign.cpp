// campaign: the campaign service as the application asks it, without the wait after the
// first launch: one query, one line with its address and what came of it.
#include "tools/probe/Probe.h"

#include "app/services/ads/OBAdsCampaign.h"
#include "app/services/ads/OBAdsQuery.h"
#include "app/services/ads/OBAdsQueryDelegateProtocol.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonObject>

#include <memory>

namespace {

class Listener : public OBAdsQueryDelegateProtocol
{
public:
    void adsQueryDidFindActiveCampaign(OBAdsQuery*, std::shared_ptr<OBAdsCampaign> found) override
    {
        campaign = std::move(found);
        ended = true;
    }
    void adsQueryDidNotFindActiveCampaign(OBAdsQuery*) override { ended = true; }

    std::shared_ptr<OBAdsCampaign> campaign;
    bool ended = false;
};

// campaign query [--version V] [--identifier I] [--language L]: an option left out is a
// value the application does not have; {"url", "campaignID" (null when none), "reason"}.
int runCampaign(const QStringList& arguments)
{
    QStringList args = arguments;
    if (args.isEmpty() || args.takeFirst() != QLatin1String("query"))
        return probe::usage("campaign");
    QString version;
    QString identifier;
    QString language;
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        QString* value = option == QLatin1String("--version")      ? &version
                         : option == QLatin1String("--identifier") ? &identifier
                         : option == QLatin1String("--language")   ? &language
                                                                   : nullptr;
        if (!value || args.isEmpty())
            return probe::usage("campaign");
        *value = args.takeFirst();
    }

    Listener listener;
    OBAdsQuery query(&listener);
    query.checkForActiveCampaign(version, identifier, language);
    while (!listener.ended)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    QJsonObject object{{QStringLiteral("url"), query.requestURL().toString(QUrl::FullyEncoded)}};
    if (listener.campaign) {
        object.insert(QStringLiteral("campaignID"), listener.campaign->campaignID());
    } else {
        object.insert(QStringLiteral("campaignID"), QJsonValue());
        object.insert(QStringLiteral("reason"), query.reason());
    }
    probe::printJson(object);
    return probe::kDone;
}

probe::Registration campaign{"campaign", "campaign query [--version V] [--identifier I] [--language L]",
                             &runCampaign};

} // namespace
