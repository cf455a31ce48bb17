#pragma once

#include "core/support/VTRLURLConnection.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

class OBAds;
class OBAdsCampaign;
class OBAdsQueryDelegateProtocol;

// The campaign service's address: VANTREL_CAMPAIGN_URL, else the user default
// "OBAdsServerURL" (support/ServiceAddress.h). Without one no campaign is asked for.
inline constexpr const char* kOBAdsServerURLEnvironment = "VANTREL_CAMPAIGN_URL";
inline constexpr const char* kOBAdsServerURLDefaultsKey = "OBAdsServerURL";

// Asks the campaign service once for its current campaign: a GET of
// "<base>/currentcampaign.php" with the application's version, identifier and language and
// the system's version, answered by a property list. Main thread only; the report comes
// asynchronously, never from inside checkForActiveCampaignWithAds().
class OBAdsQuery : public VTRLURLConnectionDelegate
{
public:
    static constexpr std::chrono::milliseconds kTimeout{60'000};
    // A campaign is four short strings; a longer reply is no campaign.
    static constexpr qint64 kMaxReplyBytes = 256 * 1024;

    // The delegate is not owned and must outlive the query, or destroy it first.
    explicit OBAdsQuery(OBAdsQueryDelegateProtocol* delegate);
    ~OBAdsQuery() override;
    OBAdsQuery(const OBAdsQuery&) = delete;
    OBAdsQuery& operator=(const OBAdsQuery&) = delete;

    // Asks the checker's delegate (it may have none) for the values and starts the
    // request; nothing while one runs. Without an address no request is made and the query
    // reports no campaign.
    void checkForActiveCampaignWithAds(OBAds* ads);
    // The same with the application's values given (null ones are left out).
    void checkForActiveCampaign(const QString& version, const QString& appIdentifier,
                                const QString& language);
    bool isRunning() const { return m_urlConnection.isBusy(); }

    // The address of the last request (empty when there was no address).
    QUrl requestURL() const { return m_requestURL; }
    // Why the last query found no campaign, in a few words (for the probe); empty otherwise.
    QString reason() const { return m_reason; }

    // The query's address for these values, or an empty URL without a base address. Each
    // parameter whose value is null is left out; the first one present follows "?", the
    // others "&".
    static QUrl campaignURL(const QString& version, const QString& appIdentifier, const QString& language,
                            const QString& systemVersion);
    // The value with the characters an address cannot hold as they are (control
    // characters, space, '"', '#', '%', '<', '>', '[', '\', ']', '^', '`', '{', '|', '}')
    // percent-escaped; a null string when the value holds a character outside ASCII.
    static QString percentEscapedForASCII(const QString& value);
    // The campaign a reply body names, or null (and why in `reason`).
    static std::shared_ptr<OBAdsCampaign> campaignFromReply(const QByteArray& body,
                                                            QString* reason = nullptr);

    void URLConnectionDidReceiveData(VTRLURLConnection* connection, const std::optional<QByteArray>& data,
                                     const VTRLURLConnectionContext& context) override;
    void URLConnectionDidFailWithError(VTRLURLConnection* connection, const VTRLURLConnectionError& error,
                                       const VTRLURLConnectionContext& context) override;

private:
    OBAdsQueryDelegateProtocol* m_delegate;
    VTRLURLConnection m_urlConnection{this};
    QUrl m_requestURL;
    QString m_reason;
};
