#pragma once

#include "app/panes/common/VTRLTrashMovingPane.h"
#include "app/panes/lists/VTRLListPaneTemplate.h"

// The mobile-device firmware pane: moves to the Trash while moveFilesToTrash is on (after
// creation), deletes outright when it is off (the clean-up overlay), and shows the loading
// indicator only until its search has run once.
// Everything else is the list-pane template (VTRLListPaneTemplate.h).
class VTRLMobileDeviceFirmwarePaneController : public VTRLListPaneTemplate, public VTRLTrashMovingPane
{
    Q_OBJECT

public:
    VTRLMobileDeviceFirmwarePaneController(QWidget* container, const VTRLPaneDescriptionPtr& description);

    // YES after creation: deletions move to the Trash; NO deletes outright.
    bool moveFilesToTrash() const override { return m_moveFilesToTrash; }
    void setMoveFilesToTrash(bool move) override { m_moveFilesToTrash = move; }
};
