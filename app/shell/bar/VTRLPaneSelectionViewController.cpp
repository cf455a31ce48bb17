/*
 * Stands between the bar view and the controller's own delegate. Selections and descriptions set
 * from outside go down to the view, while the view's questions and notices about clicks go up to
 * the delegate with this controller as the sender. The selection is kept here as well as in the
 * view, and both directions keep the two copies in step.
 */
#include "app/shell/bar/VTRLPaneSelectionViewController.h"

#include "app/shell/bar/VTRLPaneSelectionView.h"
#include "app/shell/bar/VTRLPaneSelectionViewControllerDelegate.h"
#include "app/shell/window/FillingContainer.h"

#include <QTimer>

VTRLPaneSelectionViewController::VTRLPaneSelectionViewController(QObject* parent)
    : QObject(parent), m_view(new VTRLPaneSelectionView)
{
    m_view->setObjectName(QStringLiteral("paneSelectionView"));
    m_view->setDelegate(this);
}

VTRLPaneSelectionViewController::~VTRLPaneSelectionViewController()
{
    // The view is made without a parent, so the controller has to delete it if no container has
    // done so.
    delete m_view.data();
}

void VTRLPaneSelectionViewController::initWithContainer(QWidget* container)
{
    addViewToContainer(container);
    // The second layout waits for the event loop, when the container may have received its real
    // size. With the view as the timer's context, the call is dropped if the view is destroyed
    // first, so the captured pointer is not used after that.
    if (m_view)
        QTimer::singleShot(0, m_view.data(), [view = m_view.data()] { view->layoutSubviews(); });
}

QWidget* VTRLPaneSelectionViewController::view() const
{
    return m_view;
}

void VTRLPaneSelectionViewController::addViewToContainer(QWidget* container)
{
    FillingContainer::putIntoContainer(m_view, container);
}

void VTRLPaneSelectionViewController::removeViewFromContainer()
{
    FillingContainer::takeOutOfContainer(m_view);
}

void VTRLPaneSelectionViewController::setSelection(const VTRLPaneDescriptionPtr& selection)
{
    // Kept even when the view is gone. Passing it on does not come back through the delegate,
    // because the view's setter asks nobody.
    m_selection = selection;
    if (m_view)
        m_view->setSelection(selection);
}

QList<VTRLPaneDescriptionPtr> VTRLPaneSelectionViewController::paneDescriptions() const
{
    return m_view ? m_view->paneDescriptions() : QList<VTRLPaneDescriptionPtr>();
}

void VTRLPaneSelectionViewController::setPaneDescriptions(const QList<VTRLPaneDescriptionPtr>& descriptions)
{
    if (m_view)
        m_view->setPaneDescriptions(descriptions);
}

bool VTRLPaneSelectionViewController::paneSelectionViewShouldSelectPaneWithDescription(
    VTRLPaneSelectionView*, const VTRLPaneDescriptionPtr& description)
{
    // Without a delegate the answer is false, and the view then undoes the click.
    return m_delegate &&
           m_delegate->paneSelectionViewControllerShouldSelectPaneWithDescription(this, description);
}

void VTRLPaneSelectionViewController::paneSelectionViewDidSelectPaneWithDescription(
    VTRLPaneSelectionView*, const VTRLPaneDescriptionPtr& description)
{
    // Stored before the delegate is told, so a delegate that reads the selection back gets the new
    // one. The view has already recorded it and needs no call.
    m_selection = description;
    if (m_delegate)
        m_delegate->paneSelectionViewControllerDidSelectPaneWithDescription(this, description);
}
