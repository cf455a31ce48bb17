/*
 * Lists the attribute names the query code knows and collects, through the virtual value(), the
 * values one item has for them.
 */
#include "platform/query/MetadataItem.h"

namespace platform {

QStringList knownMetadataAttributes()
{
    using namespace MetadataAttribute;
    return {QString::fromLatin1(kPath),
            QString::fromLatin1(kFSName),
            QString::fromLatin1(kDisplayName),
            QString::fromLatin1(kFSSize),
            QString::fromLatin1(kFSCreationDate),
            QString::fromLatin1(kFSContentChangeDate),
            QString::fromLatin1(kLastUsedDate),
            QString::fromLatin1(kContentType),
            QString::fromLatin1(kContentTypeTree),
            QString::fromLatin1(kCFBundleIdentifier)};
}

QVariantMap MetadataItem::allValues() const
{
    QVariantMap values;
    for (const QString& attribute : knownMetadataAttributes()) {
        const QVariant v = value(attribute);
        // An attribute the item lacks comes back invalid and gets no key, so the map holds no
        // placeholder for it.
        if (v.isValid())
            values.insert(attribute, v);
    }
    return values;
}

} // namespace platform
