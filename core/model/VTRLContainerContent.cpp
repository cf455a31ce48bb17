#include "model/VTRLContainerContent.h"

#include "model/VTRLContainer.h"
#include "model/VTRLModelArchiving.h"

namespace {
[[maybe_unused]] const VTRLModelClass& registered = VTRLContainerContent::staticModelClass();
const QString kRootPaths = QStringLiteral("rootPaths");
const QString kType = QStringLiteral("type");
const QString kFilesize = QStringLiteral("filesize");
const QString kDirectoryURL = QStringLiteral("directoryURL");
} // namespace

const VTRLModelClass& VTRLContainerContent::staticModelClass()
{
    static const VTRLModelClass cls(QStringLiteral("VTRLContainerContent"), nullptr,
                                    &VTRLModelClass::make<VTRLContainerContent>);
    return cls;
}

void VTRLContainerContent::setRootPaths(const VTRLPathSet& rootPaths)
{
    m_rootPaths = rootPaths;
    didChangeValueForKey(kRootPaths);
    quint64 sum = 0;
    for (const auto& path : m_rootPaths) {
        if (path)
            sum += path->filesize().value_or(0);
    }
    setFilesize(sum);
}

void VTRLContainerContent::setType(qint64 type)
{
    storeAtomic(m_type, type);
    didChangeValueForKey(kType);
}

void VTRLContainerContent::setFilesize(std::optional<quint64> filesize)
{
    storeAtomic(m_filesize, filesize);
    didChangeValueForKey(kFilesize);
}

void VTRLContainerContent::setDirectoryURL(const QUrl& url)
{
    storeAtomic(m_directoryURL, url);
    didChangeValueForKey(kDirectoryURL);
}

std::shared_ptr<VTRLModelObject> VTRLContainerContent::copy() const
{
    auto c = std::make_shared<VTRLContainerContent>();
    c->setRootPaths(m_rootPaths);
    c->setType(type());
    c->setDirectoryURL(directoryURL());
    c->m_container = m_container;
    c->setFilesize(filesize());
    return c;
}

QVariant VTRLContainerContent::value(const QString& key) const
{
    if (key == kRootPaths)
        return variants(VTRLSortedMembers(m_rootPaths));
    if (key == kType)
        return type();
    if (key == kFilesize)
        return nullable(filesize());
    if (key == kDirectoryURL)
        return nullable(directoryURL());
    if (key == QLatin1String("container"))
        return variant(container());
    return VTRLModelObject::value(key);
}

QString VTRLContainerContent::sortKey() const
{
    return QString::number(type()) + QLatin1Char(' ') + directoryURL().toString();
}

void VTRLContainerContent::encodeWithCoder(platform::KeyedArchiver& coder) const
{
    coder.encodeObject(VTRLModelArchiving::modelSet(m_rootPaths), kRootPaths);
    coder.encodeObject(type(), kType);
    coder.encodeObject(nullable(filesize()), kFilesize);
    coder.encodeObject(directoryURL(), kDirectoryURL);
}

void VTRLContainerContent::initWithCoder(platform::KeyedUnarchiver& coder)
{
    setRootPaths(VTRLModelArchiving::decodeSet<VTRLPath>(coder, kRootPaths));
    setType(coder.decodeInteger(kType).value_or(Other));
    // Without a stored size the sum of the root paths stands.
    if (const std::optional<quint64> size = VTRLModelArchiving::decodeSize(coder, kFilesize))
        setFilesize(size);
    setDirectoryURL(coder.decodeUrl(kDirectoryURL));
}
