#pragma once

#include "app/panes/lists/VTRLListPaneTemplate.h"

// The widgets pane; it refuses to delete a widget in use.
// Everything else is the list-pane template (VTRLListPaneTemplate.h).
class VTRLWidgetsPaneController : public VTRLListPaneTemplate
{
    Q_OBJECT

public:
    VTRLWidgetsPaneController(QWidget* container, const VTRLPaneDescriptionPtr& description);
};
