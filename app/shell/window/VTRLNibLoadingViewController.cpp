/*
 * Builds a controller's view at most once, on the first initWithContainer(), and then moves it in
 * and out of containers through FillingContainer.
 */
#include "app/shell/window/VTRLNibLoadingViewController.h"

#include "app/shell/window/FillingContainer.h"

VTRLNibLoadingViewController::VTRLNibLoadingViewController(QObject* parent) : VTRLObservable(parent) {}

VTRLNibLoadingViewController::~VTRLNibLoadingViewController()
{
    // Already null if a container was destroyed with the view inside it, so the view is not
    // deleted twice.
    delete m_view.data();
}

void VTRLNibLoadingViewController::initWithContainer(QWidget* container)
{
    if (!m_loaded) {
        // Set before building, so a builder that returned null is not asked again.
        m_loaded = true;
        const QString name = nibName();
        if (!name.isEmpty()) {
            m_view = buildView();
            if (m_view)
                m_view->setObjectName(name);
        }
    }
    addViewToContainer(container);
}

void VTRLNibLoadingViewController::addViewToContainer(QWidget* container)
{
    FillingContainer::putIntoContainer(m_view, container);
}

void VTRLNibLoadingViewController::removeViewFromContainer()
{
    FillingContainer::takeOutOfContainer(m_view);
}
