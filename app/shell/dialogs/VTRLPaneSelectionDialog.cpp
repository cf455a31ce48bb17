/*
 * Lets the user pick one pane from a list and reports the choice through a completion handler.
 * setPaneDescriptions fills and measures the list, so buildContent must have made the label and
 * the list before it is called. A click in the list or the Escape key closes the dialog, and
 * dialogDidClose then hands m_selection to the handler.
 */
#include "app/shell/dialogs/VTRLPaneSelectionDialog.h"

#include "app/dialogs/DialogTextMetrics.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/shell/dialogs/VTRLPaneSelectionDialogContentView.h"
#include "core/Classes/Additions/StringAdditions.h"

#include <QKeyEvent>
#include <QLabel>

#include <algorithm>
#include <cmath>

QWidget* VTRLPaneSelectionDialog::buildContent()
{
    auto* content = new QWidget;
    m_label = DialogTextMetrics::makeLabel(content, 13, true);
    m_label->setText(KitStrings::localizedString(QStringLiteral("_PANE_SELECTION_DIALOG_LABEL_")));
    m_descriptionsView = new VTRLPaneSelectionDialogContentView(content);
    m_descriptionsView->setDelegate(this);
    return content;
}

void VTRLPaneSelectionDialog::setPaneDescriptions(const QList<VTRLPaneDescriptionPtr>& descriptions)
{
    m_paneDescriptions = descriptions;
    // Only the copy is sorted, so paneDescriptions() still returns the caller's order. Panes with
    // equal titles keep that order in the list as well.
    QList<VTRLPaneDescriptionPtr> sorted = descriptions;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const VTRLPaneDescriptionPtr& a, const VTRLPaneDescriptionPtr& b) {
                         return StringAdditions::localizedCaseInsensitiveCompare(a->title(), b->title()) < 0;
                     });
    m_descriptionsView->setPaneDescriptions(sorted);

    // The list's fitting size, the label's height at that width, the label on top.
    const QSizeF list = m_descriptionsView->sizeThatFits();
    // The label wraps at the list's width, so the list is measured first. A list of 300 x 200 and
    // a label 32 high give a content of 300 x 240, with the list at y = 40.
    const qreal labelHeight = std::ceil(DialogTextMetrics::heightForWidth(m_label, list.width(), 10000));
    const int width = qRound(list.width());
    contentView()->resize(width, qRound(kLabelGap + labelHeight + list.height()));
    m_label->setGeometry(0, 0, width, qRound(labelHeight));
    m_descriptionsView->setGeometry(0, qRound(labelHeight + kLabelGap), width, qRound(list.height()));
}

void VTRLPaneSelectionDialog::beginModalForWindow(
    QWidget* window, std::function<void(const VTRLPaneDescriptionPtr&)> completionHandler)
{
    // Stored before the dialog begins, because dialogDidClose reads it.
    m_completionHandler = std::move(completionHandler);
    beginModalForWindow(window);
}

void VTRLPaneSelectionDialog::cancel()
{
    // m_selection is left alone, so it is still null here unless a row was picked before.
    close();
}

void VTRLPaneSelectionDialog::paneSelectionDialogContentViewDidSelectPaneWithDescription(
    VTRLPaneSelectionDialogContentView*, const VTRLPaneDescriptionPtr& description)
{
    // Null when Cancel was clicked. It is set before close() because dialogDidClose passes it on.
    m_selection = description;
    close();
}

void VTRLPaneSelectionDialog::dialogDidClose()
{
    // Empty when the dialog was begun without a handler.
    if (m_completionHandler)
        m_completionHandler(m_selection);
}

bool VTRLPaneSelectionDialog::dialogKeyPressed(QKeyEvent* event)
{
    // Escape is Cancel, as its text under the rows.
    if (event->key() != Qt::Key_Escape)
        return false;
    cancel();
    return true;
}
