#pragma once

#include "app/panes/lists/VTRLListPaneTemplate.h"

// The mobile-device firmware pane: moves to the Trash while moveFilesToTrash is on (after
// creation), deletes outright when it is off (the clean-up overlay), and shows the loading
// indicator only until its search has run once.
// Everything else is the list-pane template (VTRLListPaneTemplate.h).
class VTRLMobileDeviceFirmwarePaneController : public VTRLListPaneTemplate
{
    Q_OBJECT
    // Turned off by the clean-up pane for the panes of its overlay, which delete outright.
    Q_PROPERTY(bool moveFilesToTrash READ moveFilesToTrash WRITE setMoveFilesToTrash)

public:
    VTRLMobileDeviceFirmwarePaneController(QWidget* container, const VTRLPaneDescriptionPtr& description);

    // YES after creation: deletions move to the Trash; NO deletes outright.
    bool moveFilesToTrash() const { return m_moveFilesToTrash; }
    void setMoveFilesToTrash(bool move) { VTRLListPaneTemplate::setMoveFilesToTrash(move); }
};
