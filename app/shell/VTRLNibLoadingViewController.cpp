/*
 * Builds a view on first use and then moves it in and out of containers, keeping it for the next
 * time.
 */
#include "app/shell/VTRLNibLoadingViewController.h"

#include "app/shell/FillingContainer.h"

VTRLNibLoadingViewController::VTRLNibLoadingViewController(QObject* parent) : VTRLObservable(parent) {}

VTRLNibLoadingViewController::~VTRLNibLoadingViewController()
{
    delete m_view.data();
}

void VTRLNibLoadingViewController::initWithContainer(QWidget* container)
{
    if (!m_loaded) {
        // Set before building, so an empty name or a failed build is not tried again on later
        // calls.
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
    if (!container || !m_view)
        return;
    m_view->setParent(container);
    m_view->setGeometry(container->rect());
    FillingContainer::keepFilling(m_view);
    // Changing a widget's parent hides it, so it has to be shown again.
    m_view->show();
}

void VTRLNibLoadingViewController::removeViewFromContainer()
{
    if (m_view) {
        m_view->hide();
        // Without a parent the view no longer dies with the container; the destructor deletes it.
        m_view->setParent(nullptr);
    }
}
