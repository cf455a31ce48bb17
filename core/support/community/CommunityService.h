#pragma once

#include "core/support/VTRLURLConnection.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

// Where the community web service is. Its base address is a setting: the environment
// variable VANTREL_COMMUNITY_URL when set (tests), else the user default
// "KwivoServiceURL". No address means no request at all. Only https addresses, and http
// addresses on this machine, are taken; any other is ignored with a line in the system
// log. The rule is every service's (support/ServiceAddress.h). Safe on any thread.

inline constexpr const char* kVTRLCommunityServiceURLDefaultsKey = "KwivoServiceURL";
inline constexpr const char* kVTRLCommunityServiceURLEnvironment = "VANTREL_COMMUNITY_URL";

// The base address, or an empty URL.
QUrl VTRLCommunityServiceBaseURL();

// The base address with `path` appended as a relative path ("blacklist", or a path the
// service handed out); empty when there is no base address, and empty when the path could
// lead anywhere else: a scheme, a host, a leading "//" or "\", or a ".." segment. A
// leading "/" is dropped.
QUrl VTRLCommunityServiceURL(const QString& path);

// ---- The exchanges' shared pieces ----------------------------------------------------------

// The user defaults key of this user's community id.
inline constexpr const char* kVTRLCommunityUserIDDefaultsKey = "KwivoUserID";

// This user's community id, made (a new unique text) and stored on first use; never
// changed afterwards. Safe on any thread.
QString VTRLCommunityUserID();

// The upload body is scrambled with the service's period and offset: byte i becomes
// (byte + i mod P + B) mod 256. This hides nothing from anyone; it is only the wire form the
// service expects.
inline constexpr int kVTRLCommunityScramblePeriod = 13;
inline constexpr int kVTRLCommunityScrambleOffset = 7;
QByteArray VTRLCommunityScrambleData(const QByteArray& data);

// The requests of the service.
enum class VTRLCommunityRequestKind
{
    AccessToken,  // "upload_token": the user id
    Upload,       // "upload": a scrambled JSON object
    IconUpload,   // a path the service handed out: the icon file's bytes
    RelatedApps,  // "related_apps": a JSON object
    Relics,       // "relics": a JSON array of path texts
    SearchIcon,   // "search_icon": a JSON array of bundle identifiers
    IconDownload, // "GET" a path the service handed out
};

// The path, method, time-out, reply cap and cache policy of a request of that kind; `path` only
// for the kinds whose path the service hands out. The URL is empty when there is no base
// address or the path is refused (see VTRLCommunityServiceURL); such a request must not
// be started.
VTRLURLRequest VTRLCommunityRequest(VTRLCommunityRequestKind kind, const QByteArray& body,
                                    const QString& path = {});

// The time-out of a request of that kind.
std::chrono::milliseconds VTRLCommunityRequestTimeout(VTRLCommunityRequestKind kind);

// Tests only: every request's time-out becomes this one while it is set.
void VTRLCommunitySetTimeoutOverride(std::optional<std::chrono::milliseconds> timeout);

// Path texts. The upload names files the same way on every machine: the parent of the
// home folder stands for the one folder of user homes, and "<that>/<name>/rest" is sent
// as "~/rest" whoever the user is. The other requests abbreviate the running user's home
// folder to "~". Either way a path that does not qualify is sent as it is.
QString VTRLCommunityUploadPathText(const QString& path);
QString VTRLCommunityPathText(const QString& path);

// A path the service named, as a local path: only "~", "~/..." or an absolute path is
// taken ("~user" is not), and after expansion it must be absolute, without empty, "." or
// ".." components, and something must exist there. Anything else gives nothing.
std::optional<QString> VTRLCommunityLocalPath(const QString& text);

// A rating the service sent: a number is clamped to [0, 1]; anything else gives nothing.
std::optional<double> VTRLCommunityRating(const QJsonValue& value);

// The largest reply bodies read: JSON replies and icon images. Larger ones are refused;
// the requests carry these caps, so a larger body ends the request as a failure.
inline constexpr qint64 kVTRLCommunityMaxJSONReplyBytes = 4 * 1024 * 1024;
inline constexpr qint64 kVTRLCommunityMaxIconBytes = 2 * 1024 * 1024;
// The largest icon file posted to the service; a larger one is not sent.
inline constexpr qint64 kVTRLCommunityMaxIconUploadBytes = 2 * 1024 * 1024;
static_assert(kVTRLCommunityMaxJSONReplyBytes < VTRLURLConnection::kMaxReplyBytes);
static_assert(kVTRLCommunityMaxIconBytes < VTRLURLConnection::kMaxReplyBytes);

// A JSON reply body: the parsed document, or nothing when there is no body (`emptyAs`
// decides then), the body is larger than the cap or it is not JSON.
std::optional<QJsonDocument> VTRLCommunityJSONReply(const std::optional<QByteArray>& data,
                                                    std::optional<QJsonDocument> emptyAs = std::nullopt);
