#pragma once

#include "app/panes/lists/VTRLListPaneTemplate.h"

// The mobile-device backups pane: as the firmware pane, listed by date, then display name,
// each backup's size and date through VTRLMobileDeviceBackupsInfoValueTransformer.
// Everything else is the list-pane template (VTRLListPaneTemplate.h).
class VTRLMobileDeviceBackupsPaneController : public VTRLListPaneTemplate
{
    Q_OBJECT
    // Turned off by the clean-up pane for the panes of its overlay, which delete outright.
    Q_PROPERTY(bool moveFilesToTrash READ moveFilesToTrash WRITE setMoveFilesToTrash)

public:
    VTRLMobileDeviceBackupsPaneController(QWidget* container, const VTRLPaneDescriptionPtr& description);

    // YES after creation: deletions move to the Trash; NO deletes outright.
    bool moveFilesToTrash() const { return m_moveFilesToTrash; }
    void setMoveFilesToTrash(bool move) { VTRLListPaneTemplate::setMoveFilesToTrash(move); }

    // Registers the backups' info transformer by its class name, for the column that names it.
    static void registerValueTransformers();
};
