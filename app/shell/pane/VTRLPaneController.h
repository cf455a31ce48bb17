#pragma once

#include "app/shell/model/VTRLPaneDescription.h"
#include "app/shell/window/VTRLViewController.h"

#include <QVariant>

class QObject;

// A pane of the main application. A pane class is made through its registered class
// (VTRLPaneControllerClasses) with a constructor (container, description) that leaves its
// view in the container (a null container: whoever made the pane places the view), and,
// when the pane can be opened on an item, a constructor (container, description, item).
//
// An item is a QVariant: a QUrl, a set of URLs (a QList<QUrl> sorted by path, without
// repeats), a QVariantMap, or a model object (VTRLModelObjectPtr). Each pane decides what
// it accepts.
//
// Optional operations are virtuals with a respondsTo…() answer; a pane that overrides one
// answers true there.
class VTRLPaneController : public virtual VTRLViewController
{
public:
    // The description the pane was made with.
    virtual VTRLPaneDescriptionPtr paneDescription() const = 0;

    // Whether the pane answers canBeClosed().
    virtual bool respondsToCanBeClosed() const { return false; }
    // False keeps the user from leaving the pane through the bar.
    virtual bool canBeClosed() { return true; }

    // Sent once when the pane goes away, before it is replaced: the pane stops its searches
    // and timers and unregisters as delegate and observer. Nothing by default.
    virtual void willBeClosed() {}

    // Whether the pane answers updateItem().
    virtual bool respondsToUpdateItem() const { return false; }
    // The pane, already shown, is asked to show another item.
    virtual void updateItem(const QVariant& item) { (void)item; }

    // A pane that holds panes of its own (a group pane) shows the member of that
    // description, opened on the item; others do nothing.
    virtual void selectPaneWithDescription(const VTRLPaneDescriptionPtr& description, const QVariant& item)
    {
        (void)description;
        (void)item;
    }

    // The object behind the pane, for QPointers and connections.
    virtual QObject* asObject() = 0;
};
