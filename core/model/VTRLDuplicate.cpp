/*
 * Passes a change of a duplicate's "selected" value on to its group, provided the group has
 * switched this on.
 */
#include "core/model/VTRLDuplicate.h"

#include "core/search/engine/VTRLDuplicatesGroup.h"

namespace {
[[maybe_unused]] const VTRLModelClass& registered = VTRLDuplicate::staticModelClass();
} // namespace

const VTRLModelClass& VTRLDuplicate::staticModelClass()
{
    static const VTRLModelClass cls(QStringLiteral("VTRLDuplicate"), &VTRLPath::staticModelClass(),
                                    &VTRLModelClass::make<VTRLDuplicate>);
    return cls;
}

void VTRLDuplicate::valueDidChange(const QString& key)
{
    if (!m_announcesSelection || key != QLatin1String("selected"))
        return;
    // Locking keeps the group alive during the call; once it has gone, the change is simply not
    // passed on.
    if (const std::shared_ptr<VTRLDuplicatesGroup> group = m_group.lock())
        group->memberSelectionDidChange();
}
