#pragma once

#include "app/panes/lists/VTRLListPaneTemplate.h"

// The internet plug-ins pane.
// Everything else is the list-pane template (VTRLListPaneTemplate.h).
class VTRLInternetPluginsPaneController : public VTRLListPaneTemplate
{
    Q_OBJECT

public:
    VTRLInternetPluginsPaneController(QWidget* container, const VTRLPaneDescriptionPtr& description);
};
