#pragma once

#include "app/kit/bindings/VTRLObservable.h"

#include <QWidget>

// One tab of the exclusions pane: a controller with a view of its own, which the pane
// shows in its container while the tab is selected. The pane brackets every showing of
// itself between update() and willbeRemoved(), sent to every tab, shown or not.
class VTRLExclusionTabController : public VTRLObservable
{
    Q_OBJECT

public:
    using VTRLObservable::VTRLObservable;

    // The tab's view; the controller builds it once and owns it.
    virtual QWidget* view() const = 0;
    virtual void update() = 0;
    virtual void willbeRemoved() = 0;
};
