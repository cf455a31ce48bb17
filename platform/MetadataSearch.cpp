/*
 * Collects the paths of items that satisfy a predicate by walking folder trees. searchMetadata
 * first normalizes the scopes, so that nested or repeated ones are not walked again, then walks
 * what is left one scope after another with the same options. One match list runs through all the
 * walks, so the limit counts matches across scopes. A cancelled walk ends the search, but the
 * matches found until then are still returned.
 */
#include "platform/MetadataSearch.h"

#include "platform/DomainFolders.h"
#include "platform/FileMetadataItem.h"
#include "platform/PathContainment.h"

#include <QDir>

namespace platform {

QStringList defaultMetadataSearchScopes()
{
    return {homeFolder(), systemPath(QStringLiteral("/Applications")), systemPath(QStringLiteral("/Library"))};
}

QStringList normalizedMetadataSearchScopes(const QStringList& scopes)
{
    QStringList cleaned;
    for (const QString& scope : scopes.isEmpty() ? defaultMetadataSearchScopes() : scopes) {
        if (scope.isEmpty())
            continue;
        const QString path = QDir::cleanPath(scope);
        if (!cleaned.contains(path))
            cleaned.append(path);
    }
    // Duplicates must be gone by now: two equal scopes do not count as nested in each other, so
    // both would stay. Of /a/b, /a and /c, only /a and /c remain, in the order given.
    QStringList result;
    for (const QString& scope : cleaned) {
        bool nested = false;
        for (const QString& other : cleaned) {
            if (other != scope && isPathAtOrInside(scope, other)) {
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

QStringList searchMetadata(const MetadataPredicate& predicate, const MetadataSearchOptions& options,
                           bool* cancelled)
{
    if (cancelled)
        *cancelled = false;
    QStringList matches;
    const DirectoryWalker::Options walk = metadataSearchWalkOptions(options.cancel);

    for (const QString& scope : normalizedMetadataSearchScopes(options.scopes)) {
        const WalkResult result = DirectoryWalker::walk(scope, walk, [&](const WalkEntry& entry) {
            const FileMetadataItem item(entry);
            if (!predicate.evaluate(item))
                return WalkAction::Continue;
            matches.append(item.path());
            if (options.limit > 0 && matches.size() >= options.limit)
                return WalkAction::Stop;
            return WalkAction::Continue;
        });
        if (result == WalkResult::Cancelled) {
            if (cancelled)
                *cancelled = true;
            break;
        }
        // Stop ends only the walk of one scope. Without this second test, the next scope could add
        // a match beyond the limit.
        if (options.limit > 0 && matches.size() >= options.limit)
            break;
    }
    return matches;
}

} // namespace platform
