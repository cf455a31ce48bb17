#include "core/search/VTRLApplicationRegistry.h"

#include "core/model/VTRLApplicationBundle.h"
#include "core/search/VTRLApplicationsSearchController.h"
#include "core/support/VTRLMetadataQuery.h"

#include "platform/plist/Bundle.h"
#include "platform/query/MetadataItem.h"

#include <algorithm>

namespace VTRLApplicationRegistry {

namespace {

// The URL of the application a query found at the path: the record's URL the
// applications search would list it under (an AppImage's integration entry names the
// AppImage, a user's copy of a package's entry the package's entry).
QUrl applicationURLOfPath(const QString& path)
{
    const platform::Bundle bundle = platform::Bundle::atPath(path);
    if (bundle.isValid() && bundle.kind() != platform::Bundle::Kind::App)
        return bundle.bundleURL();
    return QUrl::fromLocalFile(path);
}

QList<QUrl> listedApplicationURLs(const QString& identifier)
{
    QList<QUrl> urls;
    auto* search = VTRLApplicationsSearchController::controller<VTRLApplicationsSearchController>();
    for (const VTRLModelObjectPtr& result : VTRLSortedMembers(search->results())) {
        const auto application = std::dynamic_pointer_cast<VTRLApplicationBundle>(result);
        // A relic record stands for an application that is gone.
        if (application && !application->isRelic() && application->identifier() == identifier)
            urls << application->url();
    }
    return urls;
}

// Applications only: a framework or plug-in may share an identifier with its application.
QList<QUrl> queriedApplicationURLs(const QString& identifier, unsigned limit)
{
    VTRLMetadataQuery query;
    query.setString(QStringLiteral("(kMDItemCFBundleIdentifier == '%1' && %2)")
                        .arg(VTRLMetadataQuery::escapeString(identifier),
                             QLatin1String(VTRLApplicationsSearchController::kApplicationsQuery)));
    query.setAttributes({QString::fromLatin1(platform::MetadataAttribute::kPath)});
    query.setMaximumNumberOfResults(limit);
    QList<QUrl> urls;
    for (const QVariant& path : query.executeSynchronous()) {
        const QUrl url = path.toString().isEmpty() ? QUrl() : applicationURLOfPath(path.toString());
        if (!url.isEmpty() && !urls.contains(url))
            urls << url;
    }
    return urls;
}

} // namespace

QList<QUrl> applicationURLsForBundleIdentifier(const QString& identifier)
{
    if (identifier.isEmpty())
        return {};
    QList<QUrl> urls = listedApplicationURLs(identifier);
    for (const QUrl& url : queriedApplicationURLs(identifier, 0))
        if (!urls.contains(url))
            urls << url;
    return urls;
}

QueriedApplications queriedApplications()
{
    VTRLMetadataQuery query;
    query.setString(QLatin1String(VTRLApplicationsSearchController::kApplicationsQuery));
    query.setAttributes({QString::fromLatin1(platform::MetadataAttribute::kPath),
                         QString::fromLatin1(platform::MetadataAttribute::kCFBundleIdentifier)});
    QueriedApplications applications;
    query.executeWithResultHandler([&applications](const QVariant& result) {
        const QVariantMap attributes = result.toMap();
        const QString path =
            attributes.value(QString::fromLatin1(platform::MetadataAttribute::kPath)).toString();
        const QString identifier =
            attributes.value(QString::fromLatin1(platform::MetadataAttribute::kCFBundleIdentifier))
                .toString();
        if (!path.isEmpty() && !identifier.isEmpty())
            applications[identifier] << applicationURLOfPath(path);
        return true;
    });
    for (QList<QUrl>& urls : applications) {
        std::sort(urls.begin(), urls.end());
        urls.erase(std::unique(urls.begin(), urls.end()), urls.end());
    }
    return applications;
}

QList<QUrl> applicationURLsForBundleIdentifier(const QString& identifier, const QueriedApplications& queried)
{
    if (identifier.isEmpty())
        return {};
    QList<QUrl> urls = listedApplicationURLs(identifier);
    for (const QUrl& url : queried.value(identifier))
        if (!urls.contains(url))
            urls << url;
    return urls;
}

QUrl applicationURLForBundleIdentifier(const QString& identifier)
{
    if (identifier.isEmpty())
        return {};
    QList<QUrl> urls = listedApplicationURLs(identifier);
    if (urls.isEmpty())
        urls = queriedApplicationURLs(identifier, 1);
    return urls.isEmpty() ? QUrl() : urls.first();
}

} // namespace VTRLApplicationRegistry
