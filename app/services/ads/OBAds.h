#pragma once

#include "app/services/ads/OBAdsQueryDelegateProtocol.h"

#include <QDateTime>
#include <QTimer>

#include <functional>
#include <memory>

class OBAdsCampaign;
class OBAdsDelegateProtocol;
class OBAdsQuery;

// The campaign checker: from the fourth day after the application's first launch, asks the
// maker's campaign service for its current campaign and shows it once, 5 s after the
// reply, in a campaign window; a campaign whose window was closed is never shown again.
// The window lies in a widget library: the application installs it as the campaign
// presenter; without one no campaign is shown.
//
// One checker per process, made on first use; main thread only.
class OBAds : public OBAdsQueryDelegateProtocol, public std::enable_shared_from_this<OBAds>
{
public:
    // The first launch must lie more than this far back (seconds) before a check asks.
    static constexpr qint64 kFirstLaunchWaitSeconds = 259'200;
    static constexpr int kDefaultShowCampaignDelayMs = 5'000;
    static inline const QString kFirstLaunchDefaultsKey =
        QStringLiteral("OBAdsAppFirstLaunchUserDefaultsKey");

    // How long after the reply a campaign shows (tests shorten it).
    static int& showCampaignDelayMs();
    // The clock the checker reads (tests); empty restores the system clock.
    static void setClock(std::function<QDateTime()> clock);
    static QDateTime now();

    // Makes and displays the window of a campaign for the checker (which it keeps).
    using CampaignPresenter = std::function<void(const std::shared_ptr<OBAdsCampaign>& campaign,
                                                 const std::shared_ptr<OBAds>& ads)>;
    static void setCampaignPresenter(CampaignPresenter presenter);

    // Records the first launch in the user defaults when none is recorded yet.
    OBAds();
    ~OBAds() override;
    OBAds(const OBAds&) = delete;
    OBAds& operator=(const OBAds&) = delete;

    // The shared checker, made on first use unless one was installed.
    static OBAds* sharedOBAds();
    // Installs the shared checker (tests); null removes it, as destroy() does.
    static void setSharedOBAds(std::shared_ptr<OBAds> ads);
    static void destroy();

    // Starts a check, unless a query runs or the first launch is not far enough back. The
    // delegate is not owned: it is asked when the query starts and forgotten when none is
    // found.
    virtual void checkAndShowAdsWithDelegate(OBAdsDelegateProtocol* delegate);
    // True when the first launch lies more than kFirstLaunchWaitSeconds back.
    bool isFirstLaunchSufficientlyInThePastToDisplayAds() const;
    // Hands the campaign to the presenter.
    void delayedShowAdCampaign(const std::shared_ptr<OBAdsCampaign>& campaign);

    OBAdsDelegateProtocol* delegate() const { return m_delegate; }
    // The running query, or null.
    OBAdsQuery* currentAdsQuery() const { return m_currentAdsQuery.get(); }
    // Runs while a found campaign waits to be shown.
    const QTimer& showCampaignTimer() const { return m_showCampaignTimer; }

    void adsQueryDidFindActiveCampaign(OBAdsQuery* query, std::shared_ptr<OBAdsCampaign> campaign) override;
    void adsQueryDidNotFindActiveCampaign(OBAdsQuery* query) override;

private:
    OBAdsDelegateProtocol* m_delegate = nullptr;
    std::unique_ptr<OBAdsQuery> m_currentAdsQuery;
    std::shared_ptr<OBAdsCampaign> m_campaignToShow;
    QTimer m_showCampaignTimer;
};
