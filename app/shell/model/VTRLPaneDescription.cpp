#include "app/shell/model/VTRLPaneDescription.h"

#include "app/shell/model/VTRLPaneControllerClasses.h"
#include "app/shell/model/VTRLPaneDescriptionGroup.h"

VTRLPaneDescription::VTRLPaneDescription() = default;

VTRLPaneDescription::~VTRLPaneDescription() = default;

const VTRLPaneControllerClass* VTRLPaneDescription::paneControllerClass() const
{
    if (m_controllerClassName.isEmpty())
        return nullptr;
    return VTRLPaneControllerClasses::classNamed(m_controllerClassName);
}

VTRLPaneDescriptionPtr VTRLPaneDescription::copy() const
{
    return VTRLPaneDescriptionPtr(new VTRLPaneDescription(*this));
}

bool VTRLPaneDescription::isEqual(const VTRLPaneDescription* other) const
{
    if (!other)
        return false;
    const VTRLPaneControllerClass* otherClass = other->paneControllerClass();
    const bool classMatch =
        otherClass && !m_controllerClassName.isNull() && otherClass->name() == m_controllerClassName;
    const bool identifierMatch = !classMatch && !m_identifier.isNull() && !other->m_identifier.isNull() &&
                                 other->m_identifier == m_identifier;
    if (!classMatch && !identifierMatch)
        return false;
    if (!isGroup() || !other->isGroup())
        return true;
    const auto& members = static_cast<const VTRLPaneDescriptionGroup*>(this)->paneDescriptions();
    const auto& otherMembers = static_cast<const VTRLPaneDescriptionGroup*>(other)->paneDescriptions();
    if (members.size() != otherMembers.size())
        return false;
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (members[i] == otherMembers[i])
            continue;
        if (!members[i] || !members[i]->isEqual(otherMembers[i]))
            return false;
    }
    return true;
}
