/*
 * Carries a campaign check from the first-launch test to the presenter, one query at a time. The
 * query reports back here and is then destroyed; a campaign not discarded before waits on a
 * single-shot timer until it is presented. The shared checker, the clock and the presenter are
 * function-local statics, which the static setters replace.
 */
#include "app/services/ads/OBAds.h"

#include "app/services/ads/OBAdsCampaign.h"
#include "app/services/ads/OBAdsQuery.h"
#include "platform/plist/UserDefaults.h"

namespace {

std::shared_ptr<OBAds>& sharedAds()
{
    static std::shared_ptr<OBAds> ads;
    return ads;
}

std::function<QDateTime()>& injectedClock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

OBAds::CampaignPresenter& presenter()
{
    static OBAds::CampaignPresenter function;
    return function;
}

} // namespace

int& OBAds::showCampaignDelayMs()
{
    static int delay = kDefaultShowCampaignDelayMs;
    return delay;
}

void OBAds::setClock(std::function<QDateTime()> clock)
{
    injectedClock() = std::move(clock);
}

QDateTime OBAds::now()
{
    return injectedClock() ? injectedClock()() : QDateTime::currentDateTime();
}

void OBAds::setCampaignPresenter(CampaignPresenter function)
{
    presenter() = std::move(function);
}

OBAds::OBAds()
{
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    // A valid stored date is kept, so later launches do not restart the waiting period.
    if (!defaults.value(kFirstLaunchDefaultsKey).isValid())
        defaults.setValue(kFirstLaunchDefaultsKey, now());
    m_showCampaignTimer.setSingleShot(true);
    QObject::connect(&m_showCampaignTimer, &QTimer::timeout, [this] {
        // The member is emptied before the presenter runs, so the checker no longer holds a
        // campaign already handed over.
        if (std::shared_ptr<OBAdsCampaign> campaign = std::move(m_campaignToShow))
            delayedShowAdCampaign(campaign);
    });
}

OBAds::~OBAds() = default;

OBAds* OBAds::sharedOBAds()
{
    if (!sharedAds())
        sharedAds() = std::make_shared<OBAds>();
    return sharedAds().get();
}

void OBAds::setSharedOBAds(std::shared_ptr<OBAds> ads)
{
    sharedAds() = std::move(ads);
}

void OBAds::destroy()
{
    sharedAds().reset();
}

bool OBAds::isFirstLaunchSufficientlyInThePastToDisplayAds() const
{
    const QDateTime firstLaunch =
        platform::UserDefaults::standard().value(kFirstLaunchDefaultsKey).toDateTime();
    if (!firstLaunch.isValid())
        return false;
    // The limit of 259,200 seconds is three days, and exactly that long ago is still too early.
    return firstLaunch.secsTo(now()) > kFirstLaunchWaitSeconds;
}

void OBAds::checkAndShowAdsWithDelegate(OBAdsDelegateProtocol* delegate)
{
    if (m_currentAdsQuery || !isFirstLaunchSufficientlyInThePastToDisplayAds())
        return;
    // The delegate is set first because the query reads it from this object, and the query is
    // stored before it starts because the report handlers compare their sender with the member.
    m_delegate = delegate;
    m_currentAdsQuery = std::make_unique<OBAdsQuery>(this);
    m_currentAdsQuery->checkForActiveCampaignWithAds(this);
}

void OBAds::delayedShowAdCampaign(const std::shared_ptr<OBAdsCampaign>& campaign)
{
    // Locking the weak pointer gives null when no shared pointer owns this object, where
    // shared_from_this() would throw.
    if (campaign && presenter())
        presenter()(campaign, weak_from_this().lock());
}

void OBAds::adsQueryDidFindActiveCampaign(OBAdsQuery* query, std::shared_ptr<OBAdsCampaign> campaign)
{
    if (query != m_currentAdsQuery.get())
        return;
    // This destroys the query that is calling, so its pointer must not be used below.
    m_currentAdsQuery.reset();
    if (!campaign || campaign->hasCampaignBeenDiscardedBefore())
        return;
    m_campaignToShow = std::move(campaign);
    m_showCampaignTimer.start(showCampaignDelayMs());
}

void OBAds::adsQueryDidNotFindActiveCampaign(OBAdsQuery* query)
{
    if (query != m_currentAdsQuery.get())
        return;
    m_currentAdsQuery.reset();
    m_delegate = nullptr;
}
