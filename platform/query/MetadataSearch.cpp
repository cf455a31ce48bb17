/*
 * Runs a metadata predicate over folder trees by walking them and testing each entry the walker
 * reports. The scopes are first reduced to a list in which no folder is walked twice through
 * another, then walked one after the other with shared options. The callback form does the work
 * and keeps one match count and one stop flag across all scopes; the list form only collects paths
 * through it.
 */
#include "platform/query/MetadataSearch.h"

#include "platform/fs/PathContainment.h"
#include "platform/query/FileMetadataItem.h"
#include "platform/system/DomainFolders.h"
#include "platform/system/XdgFolders.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace platform {

QStringList defaultMetadataSearchScopes()
{
    QStringList scopes{homeFolder(), systemPath(QStringLiteral("/Applications")),
                       systemPath(QStringLiteral("/Library"))};
    // Where a Linux desktop keeps its applications; each walked by itself, since most lie
    // in hidden folders (~/.local/share) that the walk of the home leaves out.
    const XdgFolders xdg = xdgFolders();
    QStringList linuxFolders{xdg.dataHome + QStringLiteral("/applications")};
    // A data folder of "/" becomes an empty prefix, so the result is "/applications" and not
    // "//applications".
    for (const QString& folder : xdg.dataDirs)
        linuxFolders << (folder == QLatin1String("/") ? QString() : folder) + QStringLiteral("/applications");
    linuxFolders << xdg.dataHome + QStringLiteral("/flatpak/app")
                 << systemPath(QStringLiteral("/var/lib/flatpak/app"));
    // Only these Linux folders are checked for existence; the first three scopes are returned even
    // when missing.
    for (const QString& folder : std::as_const(linuxFolders))
        if (QFileInfo(folder).isDir())
            scopes << folder;
    return scopes;
}

namespace {

// The walk of `outer` reaches `inner` (which lies inside it): no folder on the way down
// is hidden.
bool walkReaches(const QString& inner, const QString& outer)
{
    // For outer /home/a and inner /home/a/.local/share/applications the steps are ".local",
    // "share", "applications"; the first is hidden, so the inner folder must stay a scope of its
    // own.
    const QString below = QDir(outer).relativeFilePath(inner);
    const QStringList steps = below.split(u'/', Qt::SkipEmptyParts);
    return std::none_of(steps.cbegin(), steps.cend(),
                        [](const QString& step) { return step.startsWith(u'.'); });
}

} // namespace

QStringList normalizedMetadataSearchScopes(const QStringList& scopes)
{
    QStringList cleaned;
    // The defaults replace only an empty list. A list holding nothing but empty strings leaves no
    // scopes, and the run finds nothing.
    for (const QString& scope : scopes.isEmpty() ? defaultMetadataSearchScopes() : scopes) {
        if (scope.isEmpty())
            continue;
        const QString path = QDir::cleanPath(scope);
        if (!cleaned.contains(path))
            cleaned.append(path);
    }
    QStringList result;
    for (const QString& scope : cleaned) {
        bool nested = false;
        // Compares with the whole cleaned list, not with the result so far, so a parent given
        // after its child still absorbs it.
        for (const QString& other : cleaned) {
            if (other != scope && isPathAtOrInside(scope, other) && walkReaches(scope, other)) {
                nested = true;
                break;
            }
        }
        if (!nested)
            result.append(scope);
    }
    return result;
}

DirectoryWalker::Options metadataSearchWalkOptions(const std::atomic<bool>* cancel)
{
    DirectoryWalker::Options walk;
    walk.descendIntoPackages = false;
    walk.includeHidden = false;
    walk.cancel = cancel;
    return walk;
}

void searchMetadata(const MetadataPredicate& predicate, const MetadataSearchOptions& options,
                    const MetadataMatchHandler& found, bool* cancelled)
{
    if (cancelled)
        *cancelled = false;
    qsizetype count = 0;
    bool stopped = false;
    const DirectoryWalker::Options walk = metadataSearchWalkOptions(options.cancel);

    for (const QString& scope : normalizedMetadataSearchScopes(options.scopes)) {
        const WalkResult result = DirectoryWalker::walk(scope, walk, [&](const WalkEntry& entry) {
            const FileMetadataItem item(entry);
            if (!predicate.evaluate(item))
                return WalkAction::Continue;
            ++count;
            // The handler runs before the limit is tested, so with a limit of 2 the second match
            // is still delivered.
            stopped = !found(item) || (options.limit > 0 && count >= options.limit);
            return stopped ? WalkAction::Stop : WalkAction::Continue;
        });
        if (result == WalkResult::Cancelled) {
            if (cancelled)
                *cancelled = true;
            break;
        }
        // WalkAction::Stop ends just the current walk; without this check the next scope would
        // start.
        if (stopped)
            break;
    }
}

QStringList searchMetadata(const MetadataPredicate& predicate, const MetadataSearchOptions& options,
                           bool* cancelled)
{
    QStringList matches;
    searchMetadata(
        predicate, options,
        [&](const FileMetadataItem& item) {
            matches.append(item.path());
            return true;
        },
        cancelled);
    return matches;
}

} // namespace platform
