/*
 * Gives a node its child table: reading a missing one yields a shared empty map, changing one
 * creates it.
 */
#include "core/support/VTRLLocalizedPathComponent.h"

const VTRLLocalizedPathComponent::Children& VTRLLocalizedPathComponent::childs() const
{
    static const Children none;
    return m_childs ? *m_childs : none;
}

VTRLLocalizedPathComponent::Children& VTRLLocalizedPathComponent::childs()
{
    if (!m_childs)
        m_childs = std::make_unique<Children>();
    return *m_childs;
}
