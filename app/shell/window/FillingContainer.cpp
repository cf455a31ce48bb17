/*
 * Keeps a view as large as its parent by means of an event filter that is the view's own child.
 * The filter listens to the view for a change of parent and to the current parent for resizes.
 * Attaching sets the first geometry directly, since the filter acts only on later resizes.
 */
#include "app/shell/window/FillingContainer.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

// Watches the view's parent for size changes; a child of the view, so it goes with it.
class FillingFilter : public QObject
{
public:
    static constexpr char kName[] = "FillingContainerFilter";

    explicit FillingFilter(QWidget* view) : QObject(view), m_view(view)
    {
        setObjectName(QLatin1String(kName));
        view->installEventFilter(this);
        watchParent();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_view && event->type() == QEvent::ParentChange) {
            watchParent();
        } else if (watched == m_parent && event->type() == QEvent::Resize && m_view) {
            m_view->setGeometry(m_parent->rect());
        }
        // The events are only observed; both widgets still handle them.
        return false;
    }

private:
    void watchParent()
    {
        // The old parent is let go first, or its resizes would go on arriving here.
        if (m_parent)
            m_parent->removeEventFilter(this);
        m_parent = m_view ? m_view->parentWidget() : nullptr;
        if (m_parent)
            m_parent->installEventFilter(this);
    }

    QPointer<QWidget> m_view;
    QPointer<QWidget> m_parent;
};

} // namespace

namespace FillingContainer {

void keepFilling(QWidget* view)
{
    // The filter's object name marks a view that already has one, so repeated calls add no second
    // filter.
    if (!view || view->findChild<QObject*>(QLatin1String(FillingFilter::kName), Qt::FindDirectChildrenOnly))
        return;
    new FillingFilter(view);
}

void putIntoContainer(QWidget* view, QWidget* container)
{
    if (!view || !container)
        return;
    view->setParent(container);
    view->setGeometry(container->rect());
    keepFilling(view);
    // setParent() hides a widget, so it has to be shown again.
    view->show();
}

void takeOutOfContainer(QWidget* view)
{
    if (!view)
        return;
    // Without a parent the view would count as a window of its own, so it is hidden. Its filter
    // stays for the next container.
    view->hide();
    view->setParent(nullptr);
}

} // namespace FillingContainer
