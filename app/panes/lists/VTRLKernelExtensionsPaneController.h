#pragma once

#include "app/panes/lists/VTRLListPaneTemplate.h"

// The kernel extensions pane: the loaded kernel extensions nothing else depends on, with
// their versions in a column of their own. The pane becomes its search's delegate and
// starts it before the list is made, and shows the loading indicator only until the
// search has run once.
//
// Delete asks its own question, every time (the batch delete and its do-not-ask choice are
// not used): once confirmed, the removal is counted, then each selected extension in turn is
// unloaded and, once unloaded, moved to the Trash, all with administrator rights in one
// transaction. Only the extensions that went both ways leave the list, through the search,
// which may then list one that only they depended on. Failures are dropped silently.
// Everything else is the list-pane template (VTRLListPaneTemplate.h).
class VTRLKernelExtensionsPaneController : public VTRLListPaneTemplate
{
    Q_OBJECT

public:
    VTRLKernelExtensionsPaneController(QWidget* container, const VTRLPaneDescriptionPtr& description);

    void deleteSelection() override;

    // Registers the version transformer by its class name, for the column that names it.
    static void registerValueTransformers();
};
