#pragma once

#include "app/shell/model/VTRLPaneDescription.h"

#include <QList>

// Whatever holds a list of descriptions in which a component of a pane path is looked up:
// the pane tree, a group, a group pane.
class VTRLPaneDescriptionsContainer
{
public:
    virtual ~VTRLPaneDescriptionsContainer() = default;
    virtual QList<VTRLPaneDescriptionPtr> paneDescriptions() const = 0;
};
