/*
 * Stacks widgets over a pane's list by making them siblings or children of existing views, and
 * forwards spinner requests to the active group pane. Ownership stays with the caller, so taking
 * an overlay away detaches it without deleting it.
 */
#include "app/panes/common/PaneOverlays.h"

#include "app/kit/views/VTRLLoadingIndicator.h"
#include "app/shell/pane/VTRLPaneHostingPaneController.h"
#include "app/shell/window/FillingContainer.h"

#include <QWidget>

namespace PaneOverlays {

void putAbove(QWidget* overlay, QWidget* view, bool fill)
{
    QWidget* parent = view ? view->parentWidget() : nullptr;
    if (!overlay || !parent)
        return;
    if (overlay->parentWidget() != parent)
        overlay->setParent(parent);
    if (fill) {
        overlay->setGeometry(parent->rect());
        FillingContainer::keepFilling(overlay);
    }
    // Children are stacked in the order of the parent's list, the last on top.
    overlay->raise();
    // The overlay was just raised, so it is last in the list. The first other widget after the
    // view is the one to slip under: from view, A, B, overlay it goes under A and ends as view,
    // overlay, A, B. With no such widget it stays on top.
    const QObjectList& siblings = parent->children();
    const qsizetype index = siblings.indexOf(view);
    for (qsizetype i = index + 1; i >= 1 && i < siblings.size(); ++i) {
        auto* above = qobject_cast<QWidget*>(siblings.at(i));
        if (above && above != overlay) {
            overlay->stackUnder(above);
            break;
        }
    }
    overlay->show();
}

void putOnTop(QWidget* overlay, QWidget* parent)
{
    if (!overlay || !parent)
        return;
    FillingContainer::putIntoContainer(overlay, parent);
    overlay->raise();
}

void takeAway(QWidget* overlay)
{
    if (overlay && overlay->parentWidget())
        FillingContainer::takeOutOfContainer(overlay);
}

bool isShown(const QWidget* overlay)
{
    return overlay && overlay->parentWidget() && !overlay->isHidden();
}

void showLoadingIndicator(std::unique_ptr<VTRLLoadingIndicator>& indicator, const QString& text,
                          QWidget* view)
{
    if (indicator)
        return;
    // The pointer doubles as the record that an indicator is shown, so a second call returns above
    // and leaves the first text standing.
    indicator = std::make_unique<VTRLLoadingIndicator>();
    indicator->setText(text);
    putAbove(indicator.get(), view);
}

void hideLoadingIndicator(std::unique_ptr<VTRLLoadingIndicator>& indicator)
{
    if (!indicator)
        return;
    // Taken out of the view first, then released; the empty pointer lets the next search show a
    // new one.
    indicator->removeFromSuperview();
    indicator.reset();
}

void showGroupProgressIndicator(const VTRLPaneDescriptionPtr& description)
{
    if (VTRLPaneHostingPaneController* group = VTRLPaneHostingPaneController::activeGroupPane())
        group->showProgressIndicatorForPaneWithDescription(description);
}

void hideGroupProgressIndicator(const VTRLPaneDescriptionPtr& description)
{
    if (VTRLPaneHostingPaneController* group = VTRLPaneHostingPaneController::activeGroupPane())
        group->hideProgressIndicatorForPaneWithDescription(description);
}

} // namespace PaneOverlays
