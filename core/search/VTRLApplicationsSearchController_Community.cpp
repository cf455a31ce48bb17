// The community exchange of the related-files search: a token, the upload of the files the
// daemon recorded (and of the icon, when the service asks for it), and the service's own
// list of the application's files.
#include "core/search/VTRLApplicationsSearchController.h"

#include "core/model/VTRLRelatedFile.h"
#include "core/protection/VTRLBlacklistManager.h"
#include "core/protection/VTRLPathProtectionRevisor.h"
#include "core/search/VTRLApplicationAuxiliaries.h"
#include "core/support/VTRLLanguageAuxiliaries.h"
#include "core/support/community/CommunityService.h"
#include "core/support/community/VTRLCommunityExchange.h"

#include "platform/fs/Trash.h"
#include "platform/plist/Bundle.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace {

// The exchange of one related-files search. The reply handlers (main thread) write into
// it under its lock while it is open; the search reads it once its wait is over.
class RelatedFilesExchange : public VTRLCommunityExchange
{
public:
    // The search thread builds this before any request goes out. The application and the file list
    // are const members, so the reply handlers can read them without the lock.
    RelatedFilesExchange(VTRLApplicationBundlePtr application, QList<VTRLRelatedFilePtr> relatedFiles)
        : application(std::move(application)), relatedFiles(std::move(relatedFiles))
    {}

    const VTRLApplicationBundlePtr application;
    const QList<VTRLRelatedFilePtr> relatedFiles;
    // Main thread only.
    QString accessToken;
    // Set just before the icon is posted. Together with accessToken it tells the handlers which
    // reply they hold: no token yet means the token reply, a token means the upload reply, and
    // this flag means the icon's answer.
    bool iconPosted = false;
    // Written under the lock: the "Files" of the upload reply.
    QJsonArray communityFiles;
};

QString textOf(const QVariant& value)
{
    return value.typeId() == QMetaType::QString ? value.toString()
           : value.isValid()                    ? value.toString()
                                                : QString();
}

QJsonObject clientVersion()
{
    const QVariantMap info = platform::Bundle::main().infoDictionary();
    // The name goes out as text but the number as an integer: "1200" is sent as 1200, while text
    // that is not a plain integer, such as "1.2", gives 0.
    return {{QStringLiteral("Name"), textOf(info.value(QStringLiteral("CFBundleShortVersionString")))},
            {QStringLiteral("Number"), info.value(QStringLiteral("CFBundleVersion")).toString().toInt()}};
}

// The desktop's Trash folders (the home Trash, "<top>/.Trash-<uid>", "<top>/.Trash/<uid>"),
// and the Trash folders of earlier versions, whose names alone mark them.
bool isInTrash(const QString& path)
{
    // The text tests need the slash on both sides, so "/home/a/.Trash/x" matches here, while
    // "/mnt/.Trash-1000/files/x" does not and is left to trashContaining.
    return path.contains(QLatin1String("/.Trash/")) || path.contains(QLatin1String("/.Trashes/")) ||
           platform::trashContaining(QFile::encodeName(path)).has_value();
}

bool isBlacklisted(const QUrl& url)
{
    // Without a revisor, or without its blacklist manager, the answer is false and the caller
    // keeps the file.
    const VTRLPathProtectionRevisor* revisor = VTRLPathProtectionRevisor::revisor();
    const std::shared_ptr<VTRLBlacklistManager> blacklist = revisor ? revisor->blacklistManager() : nullptr;
    return blacklist && blacklist->isBlacklistedFileAtURL(url);
}

// The application's name in each localization its bundle lists, else its one name.
QJsonObject namesOf(const VTRLApplicationBundle& application)
{
    const platform::Bundle bundle = platform::Bundle::atURL(application.url());
    QJsonObject names;
    for (const QString& localization : bundle.localizations())
        if (const std::optional<QString> name =
                VTRLLanguageAuxiliaries::localizedNameOfBundle(bundle, localization))
            names.insert(localization, *name);
    // Reached when the bundle lists no localization or none of them yields a name. The display
    // name is preferred, then the bundle name, then the file name without its last extension:
    // "/opt/My.Tool.app" gives "My.Tool".
    if (names.isEmpty()) {
        const QVariantMap info = bundle.infoDictionary();
        QString name = info.value(QStringLiteral("CFBundleDisplayName")).toString();
        if (name.isEmpty())
            name = info.value(QStringLiteral("CFBundleName")).toString();
        if (name.isEmpty())
            name = QFileInfo(application.url().toLocalFile()).completeBaseName();
        names.insert(QString(), name);
    }
    return names;
}

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// How long a whole exchange may take: its requests' time-outs.
std::chrono::milliseconds exchangeDeadline()
{
    // The requests run one after another, so their time-outs add up. A shorter wait could give up
    // on an exchange whose current request is still within its own limit.
    return VTRLCommunityRequestTimeout(VTRLCommunityRequestKind::AccessToken) +
           VTRLCommunityRequestTimeout(VTRLCommunityRequestKind::Upload) +
           VTRLCommunityRequestTimeout(VTRLCommunityRequestKind::IconUpload);
}

} // namespace

VTRLURLRequest VTRLApplicationsSearchController::accessTokenURLRequest()
{
    // The body is the bare user ID in UTF-8. Unlike the two upload bodies, it is not passed
    // through encryptData here.
    return VTRLCommunityRequest(VTRLCommunityRequestKind::AccessToken, VTRLCommunityUserID().toUtf8());
}

QByteArray VTRLApplicationsSearchController::encryptData(const QByteArray& data)
{
    return VTRLCommunityScrambleData(data);
}

// Builds the upload for an installed application. It returns nothing without a bundle identifier
// or a token, which the reply handler turns into a failed exchange.
std::optional<VTRLURLRequest> VTRLApplicationsSearchController::URLRequestWithApplication(
    const VTRLApplicationBundle& application, const QList<VTRLRelatedFilePtr>& relatedFiles,
    const QString& accessToken, const QString& iconHash)
{
    const QString identifier = application.identifier();
    if (identifier.isEmpty() || accessToken.isEmpty())
        return std::nullopt;
    QJsonArray files;
    for (const VTRLRelatedFilePtr& file : relatedFiles) {
        // The source is a set of bits, so a file that was also found in other ways still passes as
        // long as the daemon bit is among them.
        if (!file || !(file->source() & kSourceDaemon))
            continue;
        const QString path = file->url().toLocalFile();
        // The local path is empty when the URL does not name a local file. Files in the Trash or
        // on the blacklist are left out of the upload.
        if (path.isEmpty() || isInTrash(path) || isBlacklisted(file->url()))
            continue;
        files.append(QJsonObject{{QStringLiteral("Path"), VTRLCommunityUploadPathText(path)}});
    }
    // The upload is built even when no file is left in the list, because its reply is what brings
    // the service's own files.
    QJsonObject upload{
        {QStringLiteral("UserID"), VTRLCommunityUserID()},
        {QStringLiteral("Files"), files},
        {QStringLiteral("ProtocolVersion"), QStringLiteral("1")},
        {QStringLiteral("AccessToken"), accessToken},
        {QStringLiteral("IconHash"), iconHash},
        {QStringLiteral("ClientVersion"), clientVersion()},
        {QStringLiteral("BundleID"), identifier},
        {QStringLiteral("Names"), namesOf(application)},
    };
    const QVariantMap info = platform::Bundle::atURL(application.url()).infoDictionary();
    QJsonObject version;
    const QString number = textOf(info.value(QStringLiteral("CFBundleVersion")));
    // The build number decides whether a version is sent at all: an application with only a short
    // version string goes out without a "Version" entry.
    if (!number.isEmpty()) {
        version.insert(QStringLiteral("Number"), number);
        version.insert(QStringLiteral("Name"),
                       textOf(info.value(QStringLiteral("CFBundleShortVersionString"))));
    }
    if (!version.isEmpty())
        upload.insert(QStringLiteral("Version"), version);
    return VTRLCommunityRequest(VTRLCommunityRequestKind::Upload, encryptData(compact(upload)));
}

// A relic's upload only asks: the file list is empty, and no names, icon hash or application
// version are sent. The identifier and the token are required as in the ordinary upload.
std::optional<VTRLURLRequest>
VTRLApplicationsSearchController::URLRequestWithRelicApplication(const VTRLApplicationBundle& application,
                                                                 const QString& accessToken)
{
    if (application.identifier().isEmpty() || accessToken.isEmpty())
        return std::nullopt;
    const QJsonObject upload{
        {QStringLiteral("UserID"), VTRLCommunityUserID()},
        {QStringLiteral("Files"), QJsonArray()},
        {QStringLiteral("ProtocolVersion"), QStringLiteral("1")},
        {QStringLiteral("AccessToken"), accessToken},
        {QStringLiteral("BundleID"), application.identifier()},
        {QStringLiteral("ScheduleProcessing"), false},
        {QStringLiteral("UseLastestVersion"), true},
        {QStringLiteral("ClientVersion"), clientVersion()},
    };
    return VTRLCommunityRequest(VTRLCommunityRequestKind::Upload, encryptData(compact(upload)));
}

// Runs the whole exchange and blocks the calling search until it ends, fails or times out. The
// handlers below fill the exchange on the main thread, so this must not be called there. The map
// changes only after an exchange that ended normally.
void VTRLApplicationsSearchController::fetchRelatedFilesFromKwivo(const VTRLApplicationBundlePtr& application,
                                                                  RelatedFileMap& relatedFiles)
{
    if (!application || application->identifier().isEmpty())
        return;
    const VTRLRelatedFilesSearchContextPtr context = currentContext();
    if (!context || context->cancel())
        return;
    QList<VTRLRelatedFilePtr> recorded;
    // A relic's upload carries no files, so nothing is collected for it.
    if (!application->isRelic())
        for (const VTRLRelatedFilePtr& file : std::as_const(relatedFiles))
            if (file->source() & kSourceDaemon)
                recorded << file;

    auto exchange = std::make_shared<RelatedFilesExchange>(application, recorded);
    // The context holds the exchange from before its start until the wait is over, and it is
    // cleared on every outcome, ahead of the early return.
    context->setExchange(exchange);
    VTRLCommunityExchange::start(m_connection.get(), accessTokenURLRequest(), exchange);
    const VTRLCommunityExchange::Outcome outcome = exchange->wait(exchangeDeadline());
    context->setExchange(nullptr);
    // Cancellation is tested again because it may have come during the wait. A failed or late
    // exchange leaves the map as it was.
    if (outcome != VTRLCommunityExchange::Outcome::Ended || context->cancel())
        return;

    const QJsonArray files = exchange->read([&] { return exchange->communityFiles; });
    for (const QJsonValue& value : files) {
        const QJsonObject entry = value.toObject();
        const std::optional<QString> path =
            VTRLCommunityLocalPath(entry.value(QStringLiteral("Path")).toString());
        if (!path)
            continue;
        const VTRLRelatedFilePtr file = relatedFileWithURL(QUrl::fromLocalFile(*path), relatedFiles);
        if (!file)
            continue;
        // The bit is added to the sources already known. It also makes updateRelatedFileRating
        // leave the file alone, even when the service gave no rating.
        file->setSource(file->source() | kSourceCommunity);
        std::optional<double> rating = VTRLCommunityRating(entry.value(QStringLiteral("Rating")));
        constexpr qint64 kLocalSources =
            kSourceApplication | kSourceBundleIdentifier | kSourceDaemon | kSourceContainer;
        // A file known only from the community, or from it and a name match, cannot exceed the
        // cap. If the daemon found it too, the service's rating stands in full. A missing rating
        // stays missing.
        if (rating && !(file->source() & kLocalSources))
            rating = std::min(*rating, kCommunityOnlyRatingCap);
        file->setRating(rating);
        const QJsonValue display = entry.value(QStringLiteral("Display"));
        // Anything but a number clears the value, so an earlier one does not linger.
        file->setDisplay(display.isDouble() ? QVariant(display.toDouble()) : QVariant());
    }
}

// Called once for each reply, and sends the next request with the same context so that its reply
// finds the same exchange. Every path must send a request or close the exchange, or the search
// waits until its deadline.
void VTRLApplicationsSearchController::URLConnectionDidReceiveData(VTRLURLConnection* connection,
                                                                   const std::optional<QByteArray>& data,
                                                                   const VTRLURLConnectionContext& context)
{
    const auto exchange =
        std::dynamic_pointer_cast<RelatedFilesExchange>(VTRLCommunityExchange::fromContext(context));
    // A reply that arrives after the exchange has closed is dropped and starts no further request.
    if (!exchange || !exchange->isOpen())
        return;
    if (exchange->iconPosted) {
        // The icon post's answer does not matter; the files were kept before it was sent.
        exchange->end();
        return;
    }
    if (exchange->accessToken.isEmpty()) {
        const QByteArray body = data.value_or(QByteArray());
        if (body.size() > kVTRLCommunityMaxJSONReplyBytes) {
            exchange->fail();
            return;
        }
        // Trimming turns "abc\n" into "abc". A blank reply leaves the token empty, so no upload is
        // built and the exchange fails below.
        exchange->accessToken = QString::fromUtf8(body).trimmed();
        const VTRLApplicationBundle& application = *exchange->application;
        const std::optional<VTRLURLRequest> upload =
            application.isRelic()
                ? URLRequestWithRelicApplication(application, exchange->accessToken)
                : URLRequestWithApplication(
                      application, exchange->relatedFiles, exchange->accessToken,
                      VTRLApplicationAuxiliaries::MD5HashForIconOfApplicationAtURL(application.url()));
        if (!upload || upload->URL.isEmpty() || !connection->executeRequest(*upload, context))
            exchange->fail();
        return;
    }

    // The upload reply.
    const std::optional<QJsonDocument> reply = VTRLCommunityJSONReply(data);
    if (!reply || !reply->isObject()) {
        exchange->fail();
        return;
    }
    const QJsonObject object = reply->object();
    // Stored before the icon is dealt with, so nothing that happens to the icon can lose the list.
    // A reply without "Files" stores an empty array and still counts as a success.
    exchange->writeIfOpen(
        [&] { exchange->communityFiles = object.value(QStringLiteral("Files")).toArray(); });

    const QString iconPath = object.value(QStringLiteral("IconUploadURL")).toString();
    if (iconPath.isEmpty()) {
        exchange->end();
        return;
    }
    // The icon is posted before the search goes on, without holding up this thread.
    const QUrl iconFile =
        VTRLApplicationAuxiliaries::urlForIconOfApplicationAtURL(exchange->application->url());
    QFile icon(iconFile.toLocalFile());
    QByteArray bytes;
    // The read asks for one byte more than the limit in case the file grows after the size test:
    // the extra byte makes the check below refuse it instead of posting a truncated icon.
    if (!iconFile.isEmpty() && icon.open(QIODevice::ReadOnly) &&
        icon.size() <= kVTRLCommunityMaxIconUploadBytes)
        bytes = icon.read(kVTRLCommunityMaxIconUploadBytes + 1);
    const VTRLURLRequest post = VTRLCommunityRequest(VTRLCommunityRequestKind::IconUpload, bytes, iconPath);
    // A missing, unreadable, empty or oversized icon ends the exchange normally, since the files
    // are already kept.
    if (bytes.isEmpty() || bytes.size() > kVTRLCommunityMaxIconUploadBytes || post.URL.isEmpty()) {
        exchange->end();
        return;
    }
    // Set before the request starts, so that its answer or failure is taken for the icon's and not
    // for another upload reply.
    exchange->iconPosted = true;
    if (!connection->executeRequest(post, context))
        exchange->end();
}

// A failed token or upload request fails the exchange, which wakes the search with nothing to
// merge.
void VTRLApplicationsSearchController::URLConnectionDidFailWithError(VTRLURLConnection*,
                                                                     const VTRLURLConnectionError&,
                                                                     const VTRLURLConnectionContext& context)
{
    const auto exchange =
        std::dynamic_pointer_cast<RelatedFilesExchange>(VTRLCommunityExchange::fromContext(context));
    if (!exchange)
        return;
    // A failed icon post still leaves the files the upload brought.
    if (exchange->iconPosted)
        exchange->end();
    else
        exchange->fail();
}
