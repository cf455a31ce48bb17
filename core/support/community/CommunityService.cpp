/*
 * Builds the requests sent to the community service and converts what goes out and comes back. A
 * request takes its fixed properties from a table row chosen by kind, its address from the shared
 * service address rules, and its time-out from the row unless an override is set. The remaining
 * functions work on single values: the stored user id, the scrambled body, path texts, ratings and
 * JSON replies. The converters for received values answer with an empty optional when they refuse
 * one, so callers must check before use.
 */
#include "core/support/community/CommunityService.h"

#include "core/support/ServiceAddress.h"

#include "platform/plist/UserDefaults.h"
#include "platform/system/DomainFolders.h"
#include "platform/system/TildePaths.h"

#include <QFileInfo>
#include <QMutex>
#include <QUuid>

#include <algorithm>
#include <array>
#include <atomic>

QUrl VTRLCommunityServiceBaseURL()
{
    return VTRLServiceBaseURL(kVTRLCommunityServiceURLEnvironment, kVTRLCommunityServiceURLDefaultsKey);
}

QUrl VTRLCommunityServiceURL(const QString& path)
{
    return VTRLServiceURL(kVTRLCommunityServiceURLEnvironment, kVTRLCommunityServiceURLDefaultsKey, path);
}

QString VTRLCommunityUserID()
{
    // Held from the read to the store; otherwise two threads on first use could each make an id
    // and one would return a text that is then overwritten.
    static QMutex mutex;
    const QMutexLocker locker(&mutex);
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    const QString key = QLatin1String(kVTRLCommunityUserIDDefaultsKey);
    QString id = defaults.stringValue(key);
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        defaults.setValue(key, id);
    }
    return id;
}

QByteArray VTRLCommunityScrambleData(const QByteArray& data)
{
    QByteArray out(data.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i) {
        const unsigned byte = static_cast<unsigned char>(data[i]);
        // The sum is formed unsigned and cut to 8 bits, so it wraps: byte 250 at index 14 gives
        // 250 + 1 + 7 = 258, stored as 2. The cast to unsigned char above keeps bytes from 128 up
        // from turning negative.
        out[i] =
            char((byte + unsigned(i % kVTRLCommunityScramblePeriod) + kVTRLCommunityScrambleOffset) & 0xFF);
    }
    return out;
}

namespace {

struct RequestRow
{
    VTRLCommunityRequestKind kind;
    const char* path; // null: the service hands it out
    const char* method;
    std::chrono::milliseconds timeout;
    bool ignoreLocalCache;
    const char* contentType; // null: no header field
};

using namespace std::chrono_literals;

// One row for each request kind. A null path makes VTRLCommunityRequest() use its caller's path
// instead.
constexpr std::array kRequests{
    RequestRow{VTRLCommunityRequestKind::AccessToken, "upload_token", "POST", 10s, true, nullptr},
    RequestRow{VTRLCommunityRequestKind::Upload, "upload", "POST", 20s, true, nullptr},
    RequestRow{VTRLCommunityRequestKind::IconUpload, nullptr, "POST", 120s, true, "application/octet"},
    RequestRow{VTRLCommunityRequestKind::RelatedApps, "related_apps", "POST", 20s, true, nullptr},
    RequestRow{VTRLCommunityRequestKind::Relics, "relics", "POST", 20s, true, nullptr},
    RequestRow{VTRLCommunityRequestKind::SearchIcon, "search_icon", "POST", 60s, false, nullptr},
    RequestRow{VTRLCommunityRequestKind::IconDownload, nullptr, "GET", 60s, false, nullptr},
};

const RequestRow& rowOf(VTRLCommunityRequestKind kind)
{
    for (const RequestRow& row : kRequests)
        if (row.kind == kind)
            return row;
    // Reaching this is undefined behaviour, so a new kind needs its row in kRequests before
    // anything asks for it.
    Q_UNREACHABLE();
}

// Milliseconds, where 0 means no override. Atomic because it may be set while other threads build
// requests.
std::atomic<qint64> timeoutOverrideMs{0};

} // namespace

void VTRLCommunitySetTimeoutOverride(std::optional<std::chrono::milliseconds> timeout)
{
    // Raised to at least 1, since a stored 0 would read as no override: a time-out of 0 ms becomes
    // 1 ms.
    timeoutOverrideMs = timeout ? std::max<qint64>(1, timeout->count()) : 0;
}

std::chrono::milliseconds VTRLCommunityRequestTimeout(VTRLCommunityRequestKind kind)
{
    if (const qint64 ms = timeoutOverrideMs.load())
        return std::chrono::milliseconds(ms);
    return rowOf(kind).timeout;
}

VTRLURLRequest VTRLCommunityRequest(VTRLCommunityRequestKind kind, const QByteArray& body,
                                    const QString& path)
{
    const RequestRow& row = rowOf(kind);
    VTRLURLRequest request;
    // A path in the row wins, and the caller's is then ignored. The URL may come out empty here;
    // the other fields are filled all the same.
    request.URL = VTRLCommunityServiceURL(row.path ? QString::fromLatin1(row.path) : path);
    request.HTTPMethod = row.method;
    request.HTTPBody = body;
    request.timeoutInterval = VTRLCommunityRequestTimeout(kind);
    request.maxReplyBytes = kind == VTRLCommunityRequestKind::IconDownload ? kVTRLCommunityMaxIconBytes
                                                                           : kVTRLCommunityMaxJSONReplyBytes;
    request.cachePolicy = row.ignoreLocalCache ? VTRLURLRequest::CachePolicy::ReloadIgnoringLocalCacheData
                                               : VTRLURLRequest::CachePolicy::UseProtocolCachePolicy;
    if (row.contentType)
        request.headerFields.append(qMakePair(QByteArray("Content-Type"), QByteArray(row.contentType)));
    return request;
}

QString VTRLCommunityUploadPathText(const QString& path)
{
    const QString home = platform::homeFolder();
    const qsizetype cut = home.lastIndexOf(u'/');
    if (cut <= 0)
        return path;                          // a home right below "/" has no folder of homes
    // The slash is kept so that only whole folder names match: with the home "/home/ann" this is
    // "/home/", which "/homes/x" does not start with.
    const QString homes = home.left(cut + 1); // "<homes>/"
    if (!path.startsWith(homes))
        return path;
    const qsizetype nameEnd = path.indexOf(u'/', homes.size());
    if (nameEnd < 0 || nameEnd == homes.size())
        return path; // the folder of homes or a home itself, without a path inside
    // The slash after the name is kept: "/home/bob/a" has nameEnd 9 and becomes "~/a", even when
    // the running user is ann.
    return u'~' + path.mid(nameEnd);
}

QString VTRLCommunityPathText(const QString& path)
{
    return platform::abbreviatingWithTildeInPath(path);
}

std::optional<QString> VTRLCommunityLocalPath(const QString& text)
{
    if (!(text == QLatin1String("~") || text.startsWith(QLatin1String("~/")) || text.startsWith(u'/')))
        return std::nullopt;
    const QString path = platform::expandingTildeInPath(text);
    // Checked again after expansion, because a tilde that could not be expanded leaves a path that
    // is not absolute. An embedded null character would cut the path short in system calls.
    if (!path.startsWith(u'/') || path.contains(QChar(0)))
        return std::nullopt;
    // The root alone is exempt, as splitting the empty rest would give one empty component. A
    // trailing slash does count as an empty component, so "/opt/" is refused.
    if (path != QLatin1String("/")) {
        const QStringList components = path.mid(1).split(u'/');
        for (const QString& component : components)
            if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String(".."))
                return std::nullopt;
    }
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one; the second test accepts such a link
    // as something that is there.
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    return path;
}

std::optional<double> VTRLCommunityRating(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double rating = value.toDouble();
    // Must come before the clamp: comparisons with NaN are false, so std::clamp would pass it
    // through.
    if (rating != rating) // not a number
        return std::nullopt;
    return std::clamp(rating, 0.0, 1.0);
}

std::optional<QJsonDocument> VTRLCommunityJSONReply(const std::optional<QByteArray>& data,
                                                    std::optional<QJsonDocument> emptyAs)
{
    // A missing body and an empty one are treated alike, before parsing, since the parser would
    // report empty text as an error.
    if (!data || data->isEmpty())
        return emptyAs;
    if (data->size() > kVTRLCommunityMaxJSONReplyBytes)
        return std::nullopt;
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError || document.isNull())
        return std::nullopt;
    return document;
}
