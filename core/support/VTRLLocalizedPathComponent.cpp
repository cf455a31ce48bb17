#include "core/support/VTRLLocalizedPathComponent.h"

// Everything is inline; this file keeps the class's pair of files complete.
