#pragma once

#include "app/panes/lists/VTRLListPaneTemplate.h"

// The log files pane.
// Everything else is the list-pane template (VTRLListPaneTemplate.h).
class VTRLLogfilesPaneController : public VTRLListPaneTemplate
{
    Q_OBJECT

public:
    VTRLLogfilesPaneController(QWidget* container, const VTRLPaneDescriptionPtr& description);
};
