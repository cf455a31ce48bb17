#pragma once

#include <QVariant>

// The second line of an application's row: its size (or "_APPLICATIONS_PANE_CALCULATING_SIZE_"
// while it is not known), after its last use (short date, time with seconds) when it has
// one. Nil for anything that is not a path.
class VTRLApplicationMiscInfoValueTransformer
{
public:
    static QVariant transformedValue(const QVariant& value);
};
