#pragma once

#include "app/panes/lists/VTRLListPaneTemplate.h"

// The temporary files (caches) pane.
// Everything else is the list-pane template (VTRLListPaneTemplate.h).
class VTRLTemporaryFilesPaneController : public VTRLListPaneTemplate
{
    Q_OBJECT

public:
    VTRLTemporaryFilesPaneController(QWidget* container, const VTRLPaneDescriptionPtr& description);
};
