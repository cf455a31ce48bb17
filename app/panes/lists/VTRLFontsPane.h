#pragma once

#include "app/panes/lists/VTRLListPaneTemplate.h"

// The fonts pane: the font files of the user's and the system's font folders.
// Everything else is the list-pane template (VTRLListPaneTemplate.h).
class VTRLFontsPane : public VTRLListPaneTemplate
{
    Q_OBJECT

public:
    VTRLFontsPane(QWidget* container, const VTRLPaneDescriptionPtr& description);
};
