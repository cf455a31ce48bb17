#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>

// One campaign of the maker's campaign service, as its reply names it. Whether the user
// closed its window before is kept in the program's user defaults under a key of its own.
class OBAdsCampaign
{
public:
    // A campaign from the service's reply, or null unless "campaignID", "campaignTitle",
    // "displayURL" and "promotedURL" all hold non-empty strings. The addresses come from
    // the network and are loaded or opened later, so a campaign is also null when its page
    // is not one a request may fetch (https, or http to this machine) or its promoted
    // address is not http or https.
    static std::shared_ptr<OBAdsCampaign> adsCampaignFromDictionary(const QVariantMap& dictionary);

    QString campaignID() const { return m_campaignID; }
    QString campaignTitle() const { return m_campaignTitle; }
    // The page shown in the campaign window.
    QUrl displayURL() const { return m_displayURL; }
    // The address the window's open button opens in the browser.
    QUrl promotedURL() const { return m_promotedURL; }

    // "OBAdsCampaign_<campaign ID>_Discarded".
    QString campaignDiscaredKeyForPreferences() const;
    // The flag stored under that key (false when absent).
    bool hasCampaignBeenDiscardedBefore() const;
    // Stores the flag: the campaign is never shown again.
    void discardCampaign() const;

private:
    OBAdsCampaign() = default;

    QString m_campaignID;
    QString m_campaignTitle;
    QUrl m_displayURL;
    QUrl m_promotedURL;
};
