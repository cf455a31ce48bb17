#pragma once

#include <QVariant>

class VTRLOutlineView;
class VTRLTableColumn;

// The tree of an outline: an item's children, whether it can be expanded, and each
// cell's object value. An invalid QVariant as the item is the root. Items are known by
// identity: the object a model pointer or a QObject pointer points to; other values by
// equality. Held weakly by the outline: the object implementing this must be a QObject.
class VTRLOutlineViewDataSource
{
public:
    virtual ~VTRLOutlineViewDataSource() = default;

    virtual int outlineViewNumberOfChildrenOfItem(VTRLOutlineView* outline, const QVariant& item) = 0;
    virtual QVariant outlineViewChildOfItem(VTRLOutlineView* outline, int index, const QVariant& item) = 0;
    virtual bool outlineViewIsItemExpandable(VTRLOutlineView* outline, const QVariant& item) = 0;
    virtual QVariant outlineViewObjectValueForTableColumnByItem(VTRLOutlineView* outline,
                                                                VTRLTableColumn* column,
                                                                const QVariant& item) = 0;
};
