/*
 * Models one part of a container and keeps its size in step with its items. Setting rootPaths
 * overwrites the size with the items' sum, while a size set afterwards replaces that sum, so order
 * matters wherever both are set. The field table and StoredSize are built around this rule.
 */
#include "core/model/VTRLContainerContent.h"

#include "core/model/VTRLContainer.h"
#include "core/model/VTRLModelField.h"

namespace {

// A stored size, when the archive holds one: without it, the sum of the root paths
// (read before it) stands.
struct StoredSize : VTRLFieldCodec<std::optional<quint64>>
{
    static bool decode(platform::KeyedUnarchiver& coder, const QString& key, std::optional<quint64>& out)
    {
        out = VTRLModelArchiving::decodeSize(coder, key);
        // False reports that the archive held no size, although out has by then been overwritten
        // with nullopt.
        return out.has_value();
    }
};

} // namespace

struct VTRLContainerContent::Fields
{
    // Its setter sets the size to the sum of the paths' sizes.
    static constexpr VTRLField rootPaths{u"rootPaths",
                                         &VTRLContainerContent::m_rootPaths,
                                         {.locked = false},
                                         &VTRLContainerContent::setRootPaths};
    static constexpr VTRLField type{u"type", &VTRLContainerContent::m_type};
    static constexpr VTRLField<VTRLContainerContent, std::optional<quint64>, StoredSize> filesize{
        u"filesize", &VTRLContainerContent::m_filesize};
    static constexpr VTRLField directoryURL{u"directoryURL", &VTRLContainerContent::m_directoryURL};
    // Copied but not archived: a copied part names the same container until another container's
    // setContents() relinks it.
    static constexpr VTRLField container{u"container",
                                         &VTRLContainerContent::m_container,
                                         {.archived = false, .observed = false, .locked = false}};
    // rootPaths must stay ahead of filesize. With items of 10 and 20 bytes, its setter gives 30; a
    // stored size of 50 read afterwards wins, but in the reverse order it would be lost.
    static constexpr auto table = VTRLFieldTable(&rootPaths, &type, &filesize, &directoryURL, &container);
};

namespace {
[[maybe_unused]] const VTRLModelClass& registered = VTRLContainerContent::staticModelClass();
} // namespace

const VTRLModelClass& VTRLContainerContent::staticModelClass()
{
    static const VTRLModelClass cls(QStringLiteral("VTRLContainerContent"), nullptr,
                                    &VTRLModelClass::make<VTRLContainerContent>, Fields::table);
    return cls;
}

void VTRLContainerContent::setRootPaths(const VTRLPathSet& rootPaths)
{
    Fields::rootPaths.set(*this, rootPaths);
    quint64 sum = 0;
    // Items of 100 bytes, of unknown size and null add up to 100. Nothing here repeats the sum
    // when an item's size changes later.
    for (const auto& path : m_rootPaths) {
        if (path)
            sum += path->filesize().value_or(0);
    }
    setFilesize(sum);
}

void VTRLContainerContent::setType(qint64 type)
{
    Fields::type.set(*this, type);
}

void VTRLContainerContent::setFilesize(std::optional<quint64> filesize)
{
    Fields::filesize.set(*this, filesize);
}

void VTRLContainerContent::setDirectoryURL(const QUrl& url)
{
    Fields::directoryURL.set(*this, url);
}

std::shared_ptr<VTRLModelObject> VTRLContainerContent::copy() const
{
    auto c = std::make_shared<VTRLContainerContent>();
    copyFieldsTo(*c);
    return c;
}

QString VTRLContainerContent::sortKey() const
{
    return QString::number(type()) + QLatin1Char(' ') + directoryURL().toString();
}
