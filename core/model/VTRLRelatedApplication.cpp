#include "model/VTRLRelatedApplication.h"

namespace {
[[maybe_unused]] const VTRLModelClass& registered = VTRLRelatedApplication::staticModelClass();
const QString kSource = QStringLiteral("source");
const QString kRating = QStringLiteral("rating");
} // namespace

const VTRLModelClass& VTRLRelatedApplication::staticModelClass()
{
    static const VTRLModelClass cls(QStringLiteral("VTRLRelatedApplication"),
                                    &VTRLApplicationBundle::staticModelClass(),
                                    &VTRLModelClass::make<VTRLRelatedApplication>);
    return cls;
}

void VTRLRelatedApplication::setSource(qint32 source)
{
    m_source = source;
    didChangeValueForKey(kSource);
}

void VTRLRelatedApplication::setRating(std::optional<double> rating)
{
    storeAtomic(m_rating, rating);
    didChangeValueForKey(kRating);
}

QVariant VTRLRelatedApplication::value(const QString& key) const
{
    if (key == kSource)
        return m_source;
    if (key == kRating)
        return nullable(rating());
    return VTRLApplicationBundle::value(key);
}

void VTRLRelatedApplication::copyFieldsTo(VTRLModelObject& copy) const
{
    VTRLApplicationBundle::copyFieldsTo(copy);
    auto& c = static_cast<VTRLRelatedApplication&>(copy);
    c.setSource(m_source);
    c.setRating(rating());
}
