/*
 * Defines the defaulted constructor and destructor out of line.
 */
#include "app/kit/VTRLPathGroup.h"

VTRLPathGroup::VTRLPathGroup() = default;

VTRLPathGroup::~VTRLPathGroup() = default;
