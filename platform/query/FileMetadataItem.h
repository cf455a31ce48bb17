#pragma once

#include "platform/query/MetadataItem.h"

#include <optional>

#include <sys/stat.h>

namespace platform {

class WalkEntry;

// The metadata of a file-system item, read from the file system and, for bundles, from
// their Info.plist. Values are read on first use and kept; the item is a snapshot
// confined to the thread that made it.
//
// Attributes: kMDItemPath (the real path), kMDItemFSName, kMDItemDisplayName (an
// application's localized bundle name, else the file name), kMDItemFSSize (files and
// links only), kMDItemFSCreationDate, kMDItemFSContentChangeDate, kMDItemLastUsedDate,
// kMDItemContentType and kMDItemContentTypeTree (TypeIdentifiers.h, links not
// followed), kMDItemCFBundleIdentifier (bundles only).
class FileMetadataItem : public MetadataItem
{
public:
    // The item at a real path.
    explicit FileMetadataItem(const QString& path);
    // The item a walk is visiting; usable only while the visitor runs.
    explicit FileMetadataItem(const WalkEntry& entry);

    QString path() const;
    QString name() const override;
    // False when the item is gone (its status cannot be read).
    bool exists() const { return status() != nullptr; }
    QVariant value(const QString& attribute) const override;

    // The cost of reading an attribute, for ordering the tests of a query: 0 costs
    // nothing, 1 one status read, 2 a few reads, 3 may open the item.
    static int attributeCost(const QString& attribute);

private:
    const struct stat* status() const; // null when the item is gone
    QString contentType() const;
    QString displayName() const;

    const WalkEntry* m_entry = nullptr;
    mutable QString m_path;
    mutable QString m_name;
    mutable signed char m_statState = 0; // 0 unread, 1 read, -1 failed
    mutable struct stat m_stat;          // read only once m_statState is 1
    mutable std::optional<QString> m_contentType;
};

} // namespace platform
