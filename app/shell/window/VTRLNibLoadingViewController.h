#pragma once

#include "app/kit/bindings/VTRLObservable.h"
#include "app/shell/window/VTRLViewController.h"

#include <QPointer>
#include <QWidget>

// The base of controllers whose view is built by code standing for a nib: buildView()
// makes the view tree (named nibName(), kept as the view's objectName), and the controller
// owns the view: it deletes it with itself, and removeViewFromContainer() only takes it out
// of its parent.
//
// A subclass's constructor calls initWithContainer() first, so that buildView() reaches the
// subclass's own builder (a base constructor cannot).
class VTRLNibLoadingViewController : public VTRLObservable, public virtual VTRLViewController
{
    Q_OBJECT

public:
    explicit VTRLNibLoadingViewController(QObject* parent = nullptr);
    ~VTRLNibLoadingViewController() override;

    // The name of the nib the view stands for; none here, every pane answers its own.
    virtual QString nibName() const { return {}; }

    // Builds the view when nibName() is not empty (once), then puts it into the container
    // (none: the view stays without a parent for whoever made the controller to place).
    void initWithContainer(QWidget* container);

    QWidget* view() const override { return m_view; }
    // Gives the view the container's bounds and makes it the container's child; nothing
    // without a container or a view.
    void addViewToContainer(QWidget* container) override;
    // Takes the view out of its parent; the controller keeps it.
    void removeViewFromContainer() override;

protected:
    // Makes the view tree of the nib; null (the default) leaves the controller without a
    // view, as a nib that cannot be opened does.
    virtual QWidget* buildView() { return nullptr; }

private:
    QPointer<QWidget> m_view;
    bool m_loaded = false;
};
