#include "platform/query/MetadataSearch.h"

#include "platform/fs/PathContainment.h"
#include "platform/query/FileMetadataItem.h"
#include "platform/system/DomainFolders.h"

#include <QDir>

namespace platform {

QStringList defaultMetadataSearchScopes()
{
    return {homeFolder(), systemPath(QStringLiteral("/Applications")),
            systemPath(QStringLiteral("/Library"))};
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
            stopped = !found(item) || (options.limit > 0 && count >= options.limit);
            return stopped ? WalkAction::Stop : WalkAction::Continue;
        });
        if (result == WalkResult::Cancelled) {
            if (cancelled)
                *cancelled = true;
            break;
        }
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
