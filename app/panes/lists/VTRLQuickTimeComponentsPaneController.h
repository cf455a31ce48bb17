#pragma once

#include "app/panes/lists/VTRLListPaneTemplate.h"

// The media components pane; after a delete it tells its search what went, so the list loses it at once.
// Everything else is the list-pane template (VTRLListPaneTemplate.h).
class VTRLQuickTimeComponentsPaneController : public VTRLListPaneTemplate
{
    Q_OBJECT

public:
    VTRLQuickTimeComponentsPaneController(QWidget* container, const VTRLPaneDescriptionPtr& description);
};
