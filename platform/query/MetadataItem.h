#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// What a metadata query asks of an item: named attributes.
namespace platform {

// The attributes this system reads. Values: strings, sizes as qint64, dates as QDateTime
// (UTC), the type tree as QStringList.
namespace MetadataAttribute {
inline constexpr char kPath[] = "kMDItemPath";               // the real path
inline constexpr char kFSName[] = "kMDItemFSName";           // the file name
inline constexpr char kDisplayName[] = "kMDItemDisplayName"; // the name shown to people
inline constexpr char kFSSize[] = "kMDItemFSSize";           // bytes; files only
inline constexpr char kFSCreationDate[] = "kMDItemFSCreationDate";
inline constexpr char kFSContentChangeDate[] = "kMDItemFSContentChangeDate";
inline constexpr char kLastUsedDate[] = "kMDItemLastUsedDate";
inline constexpr char kContentType[] = "kMDItemContentType";               // a type identifier
inline constexpr char kContentTypeTree[] = "kMDItemContentTypeTree";       // it and all it conforms to
inline constexpr char kCFBundleIdentifier[] = "kMDItemCFBundleIdentifier"; // bundles, applications
} // namespace MetadataAttribute

// Every attribute above, in the order listed.
QStringList knownMetadataAttributes();

// One item a query looks at. Values are computed on first use; an item is confined to
// the thread that made it.
class MetadataItem
{
public:
    virtual ~MetadataItem() = default;

    // The file name (kMDItemFSName), asked for often enough to skip the QVariant.
    virtual QString name() const = 0;

    // The value of an attribute; invalid when the item has none.
    virtual QVariant value(const QString& attribute) const = 0;

    // Every known attribute the item has a value for.
    QVariantMap allValues() const;
};

} // namespace platform
