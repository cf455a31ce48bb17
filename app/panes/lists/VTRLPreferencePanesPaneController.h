#pragma once

#include "app/panes/lists/VTRLListPaneTemplate.h"

// The preference panes pane; closing waits for a run of its search to end.
// Everything else is the list-pane template (VTRLListPaneTemplate.h).
class VTRLPreferencePanesPaneController : public VTRLListPaneTemplate
{
    Q_OBJECT

public:
    VTRLPreferencePanesPaneController(QWidget* container, const VTRLPaneDescriptionPtr& description);
};
