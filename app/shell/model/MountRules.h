#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>

class VTRLPathProtectionRevisor;

// The item router's rules, pure over the items and two predicates: which kinds of items
// arrived (the census), whether the router takes them at all, and which panes fit them.
// Items are file URLs, a set given as a list (repeats count once).
namespace MountRules {

// The census keys. The null key (unknown kinds, items without a type) is the empty string.
inline const QString kApplicationKey = QStringLiteral("com.apple.application-bundle");
inline const QString kDataKey = QStringLiteral("public.data");
inline const QString kDirectoryKey = QStringLiteral("public.directory");

// The panes the router opens, by their paths in the pane tree.
inline const QString kArchiveConverterPath = QStringLiteral("more.restore.archiveConverter");
inline const QString kRelatedApplicationsPath = QStringLiteral("more.freeDiskSpace.relatedApplications");
inline const QString kApplicationsPath = QStringLiteral("applications");
inline const QString kUniversalBinariesPath = QStringLiteral("more.freeDiskSpace.universalBinaries");
inline const QString kLanguagesPath = QStringLiteral("more.freeDiskSpace.languages");
inline const QString kDuplicateFilesPath = QStringLiteral("more.freeDiskSpace.duplicateFiles");
inline const QString kEmptyFoldersPath = QStringLiteral("more.freeDiskSpace.emptyFolders");
inline const QString kDiskUsagePath = QStringLiteral("more.freeDiskSpace.diskUsage");

// Whether an application is signed, or lies on a protected system path.
using Predicate = std::function<bool(const QUrl&)>;
struct Protection
{
    Predicate isSigned;
    Predicate isProtected;
};

// The rules of the revisor (which must outlive the predicates): its bundle protection
// manager for signing, its system path protection manager for protected paths.
Protection revisorProtection(const VTRLPathProtectionRevisor& revisor);

// The items as a set: sorted, without repeats.
QList<QUrl> itemSet(const QList<QUrl>& urls);

// The key a type identifier counts under (first match of application, package (as data),
// folder, data; else the null key).
QString censusKey(const QString& typeIdentifier);
// How many items of each kind.
QMap<QString, int> census(const QList<QUrl>& urls);

// Exactly one item, whose extension is "vxa" in any case.
bool isArchive(const QList<QUrl>& urls);
// An application for the universal-binaries and languages panes: neither signed nor protected.
bool qualifies(const QUrl& url, const Protection& protection);

// Whether a drop or an open request is taken.
bool canMount(const QList<QUrl>& urls, const Protection& protection);

// The panes that fit the items, in the router's order (several: the user chooses), and
// the item they get: the one URL, else the set; the archive converter always its URL.
struct Route
{
    QStringList targets;
    QVariant item;
};
Route route(const QList<QUrl>& urls, const Protection& protection);

// The item handed to a pane for these items: the one URL, else the set.
QVariant itemFor(const QList<QUrl>& urls);

} // namespace MountRules
