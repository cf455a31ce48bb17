/*
 * Resolves a description's controller class by name at each call, and compares descriptions by
 * class first, then by identifier, then by group members.
 */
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
    // The copy constructor is protected, so std::make_shared could not call it.
    return VTRLPaneDescriptionPtr(new VTRLPaneDescription(*this));
}

bool VTRLPaneDescription::isEqual(const VTRLPaneDescription* other) const
{
    if (!other)
        return false;
    const VTRLPaneControllerClass* otherClass = other->paneControllerClass();
    // Needs the other's class to be registered; with an empty registry the comparison rests on
    // identifiers alone.
    const bool classMatch =
        otherClass && !m_controllerClassName.isNull() && otherClass->name() == m_controllerClassName;
    const bool identifierMatch = !classMatch && !m_identifier.isNull() && !other->m_identifier.isNull() &&
                                 other->m_identifier == m_identifier;
    if (!classMatch && !identifierMatch)
        return false;
    const auto* group = dynamic_cast<const VTRLPaneDescriptionGroup*>(this);
    const auto* otherGroup = dynamic_cast<const VTRLPaneDescriptionGroup*>(other);
    // Members count only when both sides are groups. "more" and "systemMaintenance" name the same
    // class, so it is their members that tell them apart.
    if (!group || !otherGroup)
        return true;
    const QList<VTRLPaneDescriptionPtr> members = group->paneDescriptions();
    const QList<VTRLPaneDescriptionPtr> otherMembers = otherGroup->paneDescriptions();
    if (members.size() != otherMembers.size())
        return false;
    for (qsizetype i = 0; i < members.size(); ++i) {
        // The same object, or null on both sides, needs no deeper look.
        if (members[i] == otherMembers[i])
            continue;
        if (!members[i] || !members[i]->isEqual(otherMembers[i]))
            return false;
    }
    return true;
}
