#include "model/VTRLRelatedFile.h"

namespace {
[[maybe_unused]] const VTRLModelClass& registered = VTRLRelatedFile::staticModelClass();
const QString kSource = QStringLiteral("source");
const QString kType = QStringLiteral("type");
const QString kDisplay = QStringLiteral("display");
const QString kRating = QStringLiteral("rating");
const QString kIsContainerFile = QStringLiteral("isContainerFile");
const QString kHideChildren = QStringLiteral("hideChildren");
} // namespace

const VTRLModelClass& VTRLRelatedFile::staticModelClass()
{
    static const VTRLModelClass cls(QStringLiteral("VTRLRelatedFile"), &VTRLPath::staticModelClass(),
                                    &VTRLModelClass::make<VTRLRelatedFile>);
    return cls;
}

void VTRLRelatedFile::setSource(qint64 source)
{
    storeAtomic(m_source, source);
    didChangeValueForKey(kSource);
}

void VTRLRelatedFile::setType(qint64 type)
{
    storeAtomic(m_type, type);
    didChangeValueForKey(kType);
}

void VTRLRelatedFile::setDisplay(const QVariant& display)
{
    storeAtomic(m_display, display);
    didChangeValueForKey(kDisplay);
}

void VTRLRelatedFile::setRating(std::optional<double> rating)
{
    storeAtomic(m_rating, rating);
    didChangeValueForKey(kRating);
}

void VTRLRelatedFile::setIsContainerFile(bool isContainerFile)
{
    storeAtomic(m_isContainerFile, isContainerFile);
    didChangeValueForKey(kIsContainerFile);
}

void VTRLRelatedFile::setHideChildren(bool hideChildren)
{
    storeAtomic(m_hideChildren, hideChildren);
    didChangeValueForKey(kHideChildren);
}

QVariant VTRLRelatedFile::value(const QString& key) const
{
    if (key == kSource)
        return source();
    if (key == kType)
        return type();
    if (key == kDisplay)
        return display();
    if (key == kRating)
        return nullable(rating());
    if (key == kIsContainerFile)
        return isContainerFile();
    if (key == kHideChildren)
        return hideChildren();
    if (key == QLatin1String("parent"))
        return variant(parent());
    if (key == QLatin1String("children"))
        return variants(m_children);
    return VTRLPath::value(key);
}

void VTRLRelatedFile::copyFieldsTo(VTRLModelObject& copy) const
{
    VTRLPath::copyFieldsTo(copy);
    auto& c = static_cast<VTRLRelatedFile&>(copy);
    c.setSource(source());
    c.setType(type());
    c.setRating(rating());
    c.setDisplay(display());
    c.setIsContainerFile(isContainerFile());
    c.setHideChildren(hideChildren());
    const std::shared_ptr<VTRLRelatedFile> self = c.sharedSelf<VTRLRelatedFile>();
    for (const auto& child : m_children) {
        if (!child)
            continue;
        std::shared_ptr<VTRLRelatedFile> childCopy = VTRLCopyOf(*child);
        childCopy->setParent(self);
        c.m_children.append(std::move(childCopy));
    }
}
