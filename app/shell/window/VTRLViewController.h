#pragma once

class QWidget;

// A controller of one view that it puts into a container view and takes out again.
class VTRLViewController
{
public:
    virtual ~VTRLViewController() = default;

    // The controller's view; null when it has none.
    virtual QWidget* view() const = 0;
    // Puts the view into the container, filling it; nothing without a container or a view.
    virtual void addViewToContainer(QWidget* container) = 0;
    // Takes the view out of its container (the controller keeps it).
    virtual void removeViewFromContainer() = 0;
};
