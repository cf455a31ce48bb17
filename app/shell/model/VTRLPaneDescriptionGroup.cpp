/*
 * Copies a pane group so that the copy has its own member list over the same shared members.
 */
#include "app/shell/model/VTRLPaneDescriptionGroup.h"

VTRLPaneDescriptionGroup::VTRLPaneDescriptionGroup() = default;

VTRLPaneDescriptionGroup::~VTRLPaneDescriptionGroup() = default;

VTRLPaneDescriptionPtr VTRLPaneDescriptionGroup::copy() const
{
    // The copy constructor is private, which std::make_shared could not reach, hence the plain
    // new.
    return VTRLPaneDescriptionPtr(new VTRLPaneDescriptionGroup(*this));
}
