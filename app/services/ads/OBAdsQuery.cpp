/*
 * Asks the campaign service for its current campaign and tells the delegate whether one was found.
 * The application's details and the system version are escaped into the query of the request
 * address, the connection fetches it, and the body is read as a property list that must describe a
 * campaign. A refused body and a failed connection lead to the same delegate call, and the member
 * for the reason tells them apart. A check requested while another runs is ignored.
 */
#include "app/services/ads/OBAdsQuery.h"

#include "app/services/ads/OBAds.h"
#include "app/services/ads/OBAdsCampaign.h"
#include "app/services/ads/OBAdsDelegateProtocol.h"
#include "app/services/ads/OBAdsQueryDelegateProtocol.h"
#include "core/support/ServiceAddress.h"
#include "platform/plist/PropertyList.h"
#include "platform/system/SystemInfo.h"

#include <QStringList>

namespace {

const QString kQueryPath = QStringLiteral("currentcampaign.php");

bool needsEscape(char16_t c)
{
    if (c < 0x20 || c == 0x7f)
        return true;
    switch (c) {
    case u' ':
    case u'"':
    case u'#':
    // The escape sign must be escaped itself, or a literal "%41" in a value would be read back as
    // "A".
    case u'%':
    case u'<':
    case u'>':
    case u'[':
    case u'\\':
    case u']':
    case u'^':
    case u'`':
    case u'{':
    case u'|':
    case u'}':
        return true;
    default:
        return false;
    }
}

} // namespace

OBAdsQuery::OBAdsQuery(OBAdsQueryDelegateProtocol* delegate) : m_delegate(delegate) {}

OBAdsQuery::~OBAdsQuery() = default;

QString OBAdsQuery::percentEscapedForASCII(const QString& value)
{
    // Null and empty are kept apart: campaignURL() leaves out a parameter whose value is null, but
    // sends an empty one as "version=".
    if (value.isNull())
        return {};
    QString escaped = QLatin1String(""); // an empty value stays a value
    for (const QChar character : value) {
        const char16_t c = character.unicode();
        // One character outside ASCII makes the whole value null, so no shortened value is sent.
        if (c > 0x7f)
            return {};
        // Two padded hexadecimal digits follow the percent sign: a tab (9) becomes "%09" and "["
        // (0x5b) becomes "%5B".
        if (needsEscape(c))
            escaped += QStringLiteral("%%1").arg(int(c), 2, 16, QLatin1Char('0')).toUpper();
        else
            escaped += character;
    }
    return escaped;
}

QUrl OBAdsQuery::campaignURL(const QString& version, const QString& appIdentifier, const QString& language,
                             const QString& systemVersion)
{
    QUrl url = VTRLServiceURL(kOBAdsServerURLEnvironment, kOBAdsServerURLDefaultsKey, kQueryPath);
    if (url.isEmpty())
        return {};
    const std::pair<const char*, QString> parameters[] = {
        {"version", version},
        {"appIdentifier", appIdentifier},
        {"language", language},
        {"systemVersion", systemVersion},
    };
    // The order of the table is kept and null values drop out: version "1.2" with no identifier or
    // language gives "version=1.2&systemVersion=" and the system's version.
    QStringList present;
    for (const auto& [name, value] : parameters) {
        const QString escaped = percentEscapedForASCII(value);
        if (!escaped.isNull())
            present << QString::fromLatin1(name) + u'=' + escaped;
    }
    // The values are escaped already, so strict mode takes the percent sequences as they stand.
    if (!present.isEmpty())
        url.setQuery(present.join(u'&'), QUrl::StrictMode);
    return url;
}

std::shared_ptr<OBAdsCampaign> OBAdsQuery::campaignFromReply(const QByteArray& body, QString* reason)
{
    // The lambda returns a plain nullptr, which becomes an empty shared pointer at each return, so
    // a single statement both records the reason and refuses the reply.
    auto because = [reason](const char* text) {
        if (reason)
            *reason = QString::fromLatin1(text);
        return nullptr;
    };
    if (body.isEmpty())
        return because("empty reply");
    bool ok = false;
    const QVariant root = platform::PropertyList::fromData(body, &ok);
    if (!ok)
        return because("not a property list");
    if (root.typeId() != QMetaType::QVariantMap)
        return because("not a dictionary");
    std::shared_ptr<OBAdsCampaign> campaign = OBAdsCampaign::adsCampaignFromDictionary(root.toMap());
    if (!campaign)
        return because("not a campaign");
    // Clearing the text on success keeps a reused string from showing the reason of an earlier
    // refusal.
    if (reason)
        reason->clear();
    return campaign;
}

void OBAdsQuery::checkForActiveCampaignWithAds(OBAds* ads)
{
    // Tested here as well as in checkForActiveCampaign(), so that the delegate is not asked for
    // values that would go unused.
    if (isRunning())
        return;
    // Without a checker or a delegate the three values stay null, and the address carries the
    // system version alone.
    OBAdsDelegateProtocol* delegate = ads ? ads->delegate() : nullptr;
    const QString version = delegate ? delegate->applicationVersionForAds(ads) : QString();
    const QString identifier = delegate ? delegate->applicationIdentifierForAds(ads) : QString();
    const QString language = delegate ? delegate->applicationLanguageIdentifierForAds(ads) : QString();
    checkForActiveCampaign(version, identifier, language);
}

void OBAdsQuery::checkForActiveCampaign(const QString& version, const QString& identifier,
                                        const QString& language)
{
    if (isRunning())
        return;
    const platform::SystemInfo::SystemVersion system = platform::SystemInfo::systemVersion();
    const QString systemVersion =
        QStringLiteral("%1.%2.%3").arg(system.major).arg(system.minor).arg(system.fix);

    // Kept in a member because the failure handler uses it to tell a missing address from a failed
    // connection.
    m_requestURL = campaignURL(version, identifier, language, systemVersion);
    m_reason.clear();
    VTRLURLRequest request;
    // Without an address the connection refuses the empty one: the report still comes
    // later, as for any failure, and no request leaves the machine.
    request.URL = m_requestURL;
    request.timeoutInterval = kTimeout;
    request.maxReplyBytes = kMaxReplyBytes;
    m_urlConnection.executeRequest(request);
}

// Each report is the last thing the query does: the delegate may destroy it.
void OBAdsQuery::URLConnectionDidReceiveData(VTRLURLConnection*, const std::optional<QByteArray>& data,
                                             const VTRLURLConnectionContext&)
{
    // The status does not count: only a body that names a campaign does.
    std::shared_ptr<OBAdsCampaign> campaign = campaignFromReply(data.value_or(QByteArray()), &m_reason);
    // The reason is stored by this point, so it is up to date even when there is no delegate to
    // tell.
    if (!m_delegate)
        return;
    if (campaign)
        m_delegate->adsQueryDidFindActiveCampaign(this, std::move(campaign));
    else
        m_delegate->adsQueryDidNotFindActiveCampaign(this);
}

void OBAdsQuery::URLConnectionDidFailWithError(VTRLURLConnection*, const VTRLURLConnectionError& error,
                                               const VTRLURLConnectionContext&)
{
    // With an empty address the connection's own error would only describe the refusal, so the
    // cause is named instead.
    m_reason = m_requestURL.isEmpty() ? QStringLiteral("no campaign service address")
                                      : QStringLiteral("connection failed: ") + error.localizedDescription;
    if (m_delegate)
        m_delegate->adsQueryDidNotFindActiveCampaign(this);
}
