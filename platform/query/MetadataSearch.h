#pragma once

#include "platform/fs/DirectoryWalker.h"
#include "platform/query/MetadataPredicate.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// Runs a metadata query over folder trees. There is no index: every run walks its scopes
// with the one directory walker, so a run costs what a walk of the scopes costs.
//
// What is searched: everything beneath each scope folder (not the folder itself), in walk
// order: scope by scope, depth first, names in byte order. Hidden items (a leading ".")
// and the insides of packages are not searched (a package is one item), links are not
// followed, pseudo file systems are never entered.
namespace platform {

class FileMetadataItem;

// Where a query without scopes looks: the home folder, <root>/Applications and
// <root>/Library; then, those that exist as folders, $XDG_DATA_HOME/applications, the
// "applications" folder of each $XDG_DATA_DIRS entry, $XDG_DATA_HOME/flatpak/app and
// <root>/var/lib/flatpak/app.
QStringList defaultMetadataSearchScopes();

// The scopes a run walks: cleaned paths, each once, without a folder that the walk of
// another scope reaches (one inside it with no hidden folder on the way); the default
// scopes when none are given.
QStringList normalizedMetadataSearchScopes(const QStringList& scopes);

// The walk of one scope by the rules above, shared by every kind of query so that they
// all see the same items.
DirectoryWalker::Options metadataSearchWalkOptions(const std::atomic<bool>* cancel);

struct MetadataSearchOptions
{
    QStringList scopes;                        // real folder paths; empty: the default scopes
    qsizetype limit = 0;                       // stop after this many matches; 0: no limit
    const std::atomic<bool>* cancel = nullptr; // polled before every item; may be null
};

// Hands each item that matches to `found` as the walk meets it, in walk order, so that a
// run holds no list however many items match; the item is valid only during the call,
// which is made on the calling thread. `found` answers false to end the run. *cancelled
// (may be null) tells a run that the cancel flag ended.
using MetadataMatchHandler = std::function<bool(const FileMetadataItem& item)>;
void searchMetadata(const MetadataPredicate& predicate, const MetadataSearchOptions& options,
                    const MetadataMatchHandler& found, bool* cancelled = nullptr);

// The paths of the items that match, in walk order. *cancelled (may be null) tells a run
// that the cancel flag ended; its list is then incomplete.
QStringList searchMetadata(const MetadataPredicate& predicate, const MetadataSearchOptions& options,
                           bool* cancelled = nullptr);

} // namespace platform
