#pragma once

#include "platform/plist/Bundle.h"

#include <QString>

// The core framework's own bundle (the folder that holds the loaded VantrelCore
// library, with its Resources), found from the library's own location.
platform::Bundle VTRLCoreBundle();

// A text of the core framework's string table; a missing key answers the key.
QString VTRLCoreLocalizedString(const QString& key);
