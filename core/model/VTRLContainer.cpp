#include "model/VTRLContainer.h"

#include "model/VTRLModelArchiving.h"

namespace {
[[maybe_unused]] const VTRLModelClass& registered = VTRLContainer::staticModelClass();
const QString kContents = QStringLiteral("contents");
const QString kBundleIdentifier = QStringLiteral("bundleIdentifier");
const QString kName = QStringLiteral("name");
const QString kApplication = QStringLiteral("application");
} // namespace

const VTRLModelClass& VTRLContainer::staticModelClass()
{
    static const VTRLModelClass cls(QStringLiteral("VTRLContainer"), &VTRLDirectory::staticModelClass(),
                                    &VTRLModelClass::make<VTRLContainer>);
    return cls;
}

VTRLContainer::~VTRLContainer()
{
    for (const auto& part : m_contents) {
        if (part)
            part->setContainer(nullptr);
    }
}

void VTRLContainer::setContents(const Contents& contents)
{
    for (const auto& part : m_contents) {
        if (part)
            part->setContainer(nullptr);
    }
    m_contents = contents;
    const std::shared_ptr<VTRLContainer> self = sharedSelf<VTRLContainer>();
    for (const auto& part : m_contents) {
        if (part)
            part->setContainer(self);
    }
    didChangeValueForKey(QStringLiteral("containerContents"));
}

void VTRLContainer::setBundleIdentifier(const QString& bundleIdentifier)
{
    storeAtomic(m_bundleIdentifier, bundleIdentifier);
    didChangeValueForKey(kBundleIdentifier);
}

void VTRLContainer::setName(const QString& name)
{
    storeAtomic(m_name, name);
    didChangeValueForKey(kName);
}

void VTRLContainer::setApplication(const QUrl& application)
{
    storeAtomic(m_application, application);
    didChangeValueForKey(kApplication);
}

QVariant VTRLContainer::value(const QString& key) const
{
    if (key == kContents)
        return variants(VTRLSortedMembers(m_contents));
    if (key == kBundleIdentifier)
        return nullable(bundleIdentifier());
    if (key == kName)
        return nullable(name());
    if (key == kApplication)
        return nullable(application());
    return VTRLDirectory::value(key);
}

void VTRLContainer::encodeWithCoder(platform::KeyedArchiver& coder) const
{
    VTRLDirectory::encodeWithCoder(coder);
    coder.encodeObject(bundleIdentifier(), kBundleIdentifier);
    coder.encodeObject(VTRLModelArchiving::modelSet(m_contents), kContents);
    coder.encodeObject(name(), kName);
}

void VTRLContainer::initWithCoder(platform::KeyedUnarchiver& coder)
{
    VTRLDirectory::initWithCoder(coder);
    setBundleIdentifier(coder.decodeString(kBundleIdentifier));
    setContents(VTRLModelArchiving::decodeSet<VTRLContainerContent>(coder, kContents));
    setName(coder.decodeString(kName));
}

void VTRLContainer::copyFieldsTo(VTRLModelObject& copy) const
{
    Contents parts;
    for (const auto& part : m_contents) {
        if (part)
            parts.insert(VTRLCopyOf(*part));
    }
    VTRLDirectory::copyFieldsTo(copy);
    auto& c = static_cast<VTRLContainer&>(copy);
    c.setBundleIdentifier(bundleIdentifier());
    c.setContents(parts);
    c.setName(name());
    c.setApplication(application());
}
