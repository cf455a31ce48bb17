/*
 * Builds a campaign from the dictionary of a service reply and remembers in the user defaults
 * whether it was discarded. The factory yields either a complete campaign or null, so its callers
 * never see one with missing texts. The discarded mark hangs on the campaign ID alone and
 * therefore also holds for a later object with the same ID.
 */
#include "app/services/ads/OBAdsCampaign.h"

#include "core/support/VTRLURLConnection.h"
#include "platform/plist/UserDefaults.h"

namespace {

// The string under the key when it is a non-empty string, else a null string.
QString nonEmptyString(const QVariantMap& dictionary, const QString& key)
{
    // The stored type is tested before any conversion, so a number or a date is refused and not
    // turned into text.
    const QVariant value = dictionary.value(key);
    if (value.typeId() != QMetaType::QString)
        return {};
    const QString text = value.toString();
    return text.isEmpty() ? QString() : text;
}

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

} // namespace

std::shared_ptr<OBAdsCampaign> OBAdsCampaign::adsCampaignFromDictionary(const QVariantMap& dictionary)
{
    const QString campaignID = nonEmptyString(dictionary, QStringLiteral("campaignID"));
    const QString campaignTitle = nonEmptyString(dictionary, QStringLiteral("campaignTitle"));
    const QString displayURL = nonEmptyString(dictionary, QStringLiteral("displayURL"));
    const QString promotedURL = nonEmptyString(dictionary, QStringLiteral("promotedURL"));
    if (campaignID.isNull() || campaignTitle.isNull() || displayURL.isNull() || promotedURL.isNull())
        return nullptr;
    // The constructor is private, which rules out std::make_shared here.
    std::shared_ptr<OBAdsCampaign> campaign(new OBAdsCampaign);
    campaign->m_campaignID = campaignID;
    campaign->m_campaignTitle = campaignTitle;
    // Strict parsing leaves a malformed address invalid instead of repairing it, and an invalid
    // promoted address then fails isWebAddress().
    campaign->m_displayURL = QUrl(displayURL, QUrl::StrictMode);
    campaign->m_promotedURL = QUrl(promotedURL, QUrl::StrictMode);
    // The service chooses both addresses: a file, or a scheme some desktop handler
    // answers, must not be reachable from the network.
    if (!VTRLURLConnection::isAllowedURL(campaign->m_displayURL) || !isWebAddress(campaign->m_promotedURL))
        return nullptr;
    return campaign;
}

QString OBAdsCampaign::campaignDiscaredKeyForPreferences() const
{
    return QStringLiteral("OBAdsCampaign_%1_Discarded").arg(m_campaignID);
}

bool OBAdsCampaign::hasCampaignBeenDiscardedBefore() const
{
    return platform::UserDefaults::standard().boolValue(campaignDiscaredKeyForPreferences());
}

void OBAdsCampaign::discardCampaign() const
{
    platform::UserDefaults::standard().setValue(campaignDiscaredKeyForPreferences(), true);
}
