/*
 * Finds the URLs that carry a bundle identifier by joining two sources, the applications search's
 * results and a metadata query, and keeps a property-list register of desktop applications across
 * runs. Lookups put the listed results first and append the query's URLs that are not there yet; a
 * caller with many identifiers can run the query once and pass its answer in. Both sources name an
 * application by its record URL, which is what lets duplicates be recognised. The register is
 * read, merged and rewritten whole under one process-wide lock.
 */
#include "core/search/VTRLApplicationRegistry.h"

#include "core/model/VTRLApplicationBundle.h"
#include "core/search/VTRLApplicationsSearchController.h"
#include "core/support/VTRLMetadataQuery.h"

#include "platform/plist/Bundle.h"
#include "platform/plist/LinuxApplicationKinds.h"
#include "platform/plist/PropertyList.h"
#include "platform/query/MetadataItem.h"
#include "platform/system/OwnFolders.h"

#include <algorithm>
#include <mutex>
#include <optional>

namespace VTRLApplicationRegistry {

namespace {

// The URL of the application a query found at the path: the record's URL the
// applications search would list it under (an AppImage's integration entry names the
// AppImage, a user's copy of a package's entry the package's entry).
QUrl applicationURLOfPath(const QString& path)
{
    const platform::Bundle bundle = platform::Bundle::atPath(path);
    if (const platform::LinuxApplicationKind* kind = platform::linuxApplicationKindOf(bundle))
        return kind->recordURL(bundle);
    return QUrl::fromLocalFile(path);
}

QList<QUrl> listedApplicationURLs(const QString& identifier)
{
    QList<QUrl> urls;
    auto* search = VTRLApplicationsSearchController::controller<VTRLApplicationsSearchController>();
    // The members come sorted, so the single lookup, which takes the first match, gives the same
    // answer for the same results.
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
    // The identifier stands inside a quoted literal, so it is escaped lest a quote in it end the
    // literal. Both values are filled in by one arg() call: a "%2" within the identifier is then
    // not taken for a placeholder.
    query.setString(QStringLiteral("(kMDItemCFBundleIdentifier == '%1' && %2)")
                        .arg(VTRLMetadataQuery::escapeString(identifier),
                             QLatin1String(VTRLApplicationsSearchController::kApplicationsQuery)));
    query.setAttributes({QString::fromLatin1(platform::MetadataAttribute::kPath)});
    // The limit counts the query's hits, not the URLs returned: two hits that lead to one record
    // URL still give a single URL.
    query.setMaximumNumberOfResults(limit);
    QList<QUrl> urls;
    for (const QVariant& path : query.executeSynchronous()) {
        const QUrl url = path.toString().isEmpty() ? QUrl() : applicationURLOfPath(path.toString());
        if (!url.isEmpty() && !urls.contains(url))
            urls << url;
    }
    return urls;
}

// The register's file: an array of dictionaries with these keys.
const QString kRegisterFileName = QStringLiteral("ApplicationRegister.plist");
const QString kPathKey = QStringLiteral("Path");
const QString kIdentifierKey = QStringLiteral("Identifier");
const QString kDisplayNameKey = QStringLiteral("DisplayName");
const QString kNamesKey = QStringLiteral("Names");

// Reads and writes of the register in this process, one at a time.
std::mutex& registerLock()
{
    // A local static is made on first use, and the language makes that initialisation safe when
    // several threads arrive at once.
    static std::mutex lock;
    return lock;
}

QList<RecordedApplication> readRegister()
{
    QList<RecordedApplication> recorded;
    const QVariant file = platform::PropertyList::readFile(registerFilePath());
    // toList() and toMap() give empty values for a variant they cannot convert, so a root that is
    // no array yields no records, and an entry that is no dictionary yields an empty path and is
    // dropped below.
    for (const QVariant& value : file.toList()) {
        const QVariantMap entry = value.toMap();
        RecordedApplication application;
        application.path = entry.value(kPathKey).toString();
        application.identifier = entry.value(kIdentifierKey).toString();
        application.displayName = entry.value(kDisplayNameKey).toString();
        for (const QVariant& name : entry.value(kNamesKey).toList())
            if (name.typeId() == QMetaType::QString && !name.toString().isEmpty())
                application.names << name.toString();
        // The path is the key by which records are merged, so an entry without an absolute one is
        // left out.
        if (application.path.startsWith(u'/'))
            recorded << application;
    }
    return recorded;
}

bool writeRegister(const QList<RecordedApplication>& recorded)
{
    QVariantList entries;
    for (const RecordedApplication& application : recorded)
        entries << QVariantMap{{kPathKey, application.path},
                               {kIdentifierKey, application.identifier},
                               {kDisplayNameKey, application.displayName},
                               {kNamesKey, application.names}};
    // The folder must exist before the file can be written; if it cannot be made, the write is not
    // tried and the result is false.
    return platform::makeOwnFolder(platform::OwnFolder::State) &&
           platform::PropertyList::writeFile(registerFilePath(), entries,
                                             platform::PropertyList::Format::Xml);
}

// What the register keeps of a listed application; nullopt for anything but the desktop's
// kinds.
std::optional<RecordedApplication> recordOf(const VTRLApplicationBundle& application)
{
    const QString path = application.url().toLocalFile();
    // A bundle of the original layout needs no reading to be told apart.
    if (application.isRelic() || path.isEmpty() || path.endsWith(QLatin1String(".app")))
        return std::nullopt;
    const platform::Bundle bundle = platform::Bundle::atPath(path);
    // The suffix test above only saves a read. This one catches a bundle of the original layout
    // whose path ends differently.
    if (!bundle.isValid() || bundle.kind() == platform::Bundle::Kind::App)
        return std::nullopt;
    return RecordedApplication{path, application.identifier(), application.displayName(),
                               bundle.extraNames()};
}

} // namespace

QString registerFilePath()
{
    return platform::ownFolder(platform::OwnFolder::State) + u'/' + kRegisterFileName;
}

bool recordListedApplications(const QList<VTRLApplicationBundlePtr>& listed)
{
    QList<RecordedApplication> listedRecords;
    for (const VTRLApplicationBundlePtr& application : listed)
        if (application)
            if (std::optional<RecordedApplication> record = recordOf(*application))
                listedRecords << *record;
    // Held from the read to the write: if two callers both started from the old list, the later
    // write would lose the other's additions. The bundles were read before this point, so that
    // slower work does not hold the lock.
    const std::lock_guard lock(registerLock());
    const QList<RecordedApplication> before = readRegister();
    QList<RecordedApplication> recorded = before;
    for (const RecordedApplication& record : std::as_const(listedRecords)) {
        const auto known = std::find_if(recorded.begin(), recorded.end(),
                                        [&](const RecordedApplication& r) { return r.path == record.path; });
        // A known path is overwritten where it stands and a new one goes to the end, so the order
        // stays that of first recording.
        if (known == recorded.end())
            recorded << record;
        else
            *known = record;
    }
    // Removing from the front drops the earliest recorded: 998 known and 5 new make 1003, so 3 go.
    // An update does not move a record back in this order.
    if (recorded.size() > kMaxRecordedApplications)
        recorded.remove(0, recorded.size() - kMaxRecordedApplications);
    // The comparison covers each record's fields and the order of the list. When nothing changed
    // the file is left alone and the result is true.
    return recorded == before || writeRegister(recorded);
}

QList<RecordedApplication> recordedApplications()
{
    const std::lock_guard lock(registerLock());
    return readRegister();
}

QList<QUrl> applicationURLsForBundleIdentifier(const QString& identifier)
{
    // Without this, an empty identifier would match the listed applications that have none.
    if (identifier.isEmpty())
        return {};
    QList<QUrl> urls = listedApplicationURLs(identifier);
    // The query runs even when the search listed a match, because further copies may lie where the
    // search does not look.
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
        // A hit without an identifier gets no key, as no lookup could ask for it: the lookups
        // return early on an empty identifier.
        if (!path.isEmpty() && !identifier.isEmpty())
            applications[identifier] << applicationURLOfPath(path);
        return true;
    });
    for (QList<QUrl>& urls : applications) {
        // An AppImage and its integration entry add the same URL twice. std::unique drops only
        // neighbouring equals, so the sort has to come first.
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
    // value() gives an empty list for an identifier the earlier query did not meet. An application
    // installed since that query is found only if the search lists it.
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
    // The walk of folders is spared when the search already knows a match; otherwise one hit is
    // enough.
    if (urls.isEmpty())
        urls = queriedApplicationURLs(identifier, 1);
    return urls.isEmpty() ? QUrl() : urls.first();
}

} // namespace VTRLApplicationRegistry
