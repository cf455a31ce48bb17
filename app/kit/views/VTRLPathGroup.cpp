/*
 * Defines the path group's constructor and destructor, both defaulted, out of line.
 */
#include "app/kit/views/VTRLPathGroup.h"

VTRLPathGroup::VTRLPathGroup() = default;

VTRLPathGroup::~VTRLPathGroup() = default;
