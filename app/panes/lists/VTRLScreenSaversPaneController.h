#pragma once

#include "app/panes/lists/VTRLListPaneTemplate.h"

// The screen savers pane; it refuses to delete the screen saver in use.
// Everything else is the list-pane template (VTRLListPaneTemplate.h).
class VTRLScreenSaversPaneController : public VTRLListPaneTemplate
{
    Q_OBJECT

public:
    VTRLScreenSaversPaneController(QWidget* container, const VTRLPaneDescriptionPtr& description);
};
