#pragma once

#include <QVariant>

// The title of an application's row: its display name, with its version when it has one
// ("_APPLICATIONS_PANE_APP_TITLE_FORMAT_" with the name and the versions string, or the
// build version when that is empty). Nil for anything that is not an application bundle.
class VTRLApplicationTitleValueTransformer
{
public:
    static QVariant transformedValue(const QVariant& value);
};
