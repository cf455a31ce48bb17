#pragma once

#include "app/shell/model/VTRLPaneDescription.h"
#include "app/shell/model/VTRLPaneDescriptionsContainer.h"

#include <QList>

class VTRLPaneDescriptionGroup;
using VTRLPaneDescriptionGroupPtr = std::shared_ptr<VTRLPaneDescriptionGroup>;

// A description that holds other descriptions: shown by a group pane of its own, or, without
// a controller, as a titled section inside another group pane. The member list is the
// group's own; the members themselves are shared with the tree.
class VTRLPaneDescriptionGroup : public VTRLPaneDescription, public VTRLPaneDescriptionsContainer
{
public:
    VTRLPaneDescriptionGroup();
    ~VTRLPaneDescriptionGroup() override;

    // The same fields and the same member objects.
    VTRLPaneDescriptionPtr copy() const override;
    bool isGroup() const override { return true; }

    QList<VTRLPaneDescriptionPtr> paneDescriptions() const override { return m_paneDescriptions; }
    void setPaneDescriptions(const QList<VTRLPaneDescriptionPtr>& descriptions)
    {
        m_paneDescriptions = descriptions;
    }

private:
    VTRLPaneDescriptionGroup(const VTRLPaneDescriptionGroup&) = default;

    QList<VTRLPaneDescriptionPtr> m_paneDescriptions;
};
