#pragma once

#include "app/dialogs/VTRLNibLoadingDialog.h"
#include "app/shell/dialogs/VTRLPaneSelectionDialogContentViewDelegate.h"
#include "app/shell/model/VTRLPaneDescription.h"

#include <QList>

#include <functional>

class QLabel;
class VTRLPaneSelectionDialogContentView;

// Asks which pane should work on items that several panes fit: a label over the list of
// panes (sorted by title) and Cancel. The completion gets the chosen description, or null
// for Cancel, after the dialog has faded out.
class VTRLPaneSelectionDialog : public VTRLNibLoadingDialog, public VTRLPaneSelectionDialogContentViewDelegate
{
    Q_OBJECT
public:
    // The gap between the label and the list.
    static constexpr qreal kLabelGap = 8;

    static std::shared_ptr<VTRLPaneSelectionDialog> dialog() { return make<VTRLPaneSelectionDialog>(); }

    QString nibName() const override { return QStringLiteral("PaneSelectionDialog"); }
    bool shouldDrawAppIcon() const override { return false; }

    QList<VTRLPaneDescriptionPtr> paneDescriptions() const { return m_paneDescriptions; }
    // Fills the list, sorted by title as people read, and sizes the dialog around it.
    void setPaneDescriptions(const QList<VTRLPaneDescriptionPtr>& descriptions);

    using VTRLDialog::beginModalForWindow;
    void beginModalForWindow(QWidget* window,
                             std::function<void(const VTRLPaneDescriptionPtr&)> completionHandler);

    // Closes the dialog with nothing chosen.
    void cancel();
    void paneSelectionDialogContentViewDidSelectPaneWithDescription(
        VTRLPaneSelectionDialogContentView* view, const VTRLPaneDescriptionPtr& description) override;

    VTRLPaneDescriptionPtr selection() const { return m_selection; }
    QLabel* label() const { return m_label; }
    VTRLPaneSelectionDialogContentView* descriptionsView() const { return m_descriptionsView; }

protected:
    friend class VTRLDialog;
    VTRLPaneSelectionDialog() = default;
    QWidget* buildContent() override;
    void dialogDidClose() override;
    bool dialogKeyPressed(QKeyEvent* event) override;

private:
    QList<VTRLPaneDescriptionPtr> m_paneDescriptions;
    std::function<void(const VTRLPaneDescriptionPtr&)> m_completionHandler;
    VTRLPaneDescriptionPtr m_selection;
    QLabel* m_label = nullptr;
    VTRLPaneSelectionDialogContentView* m_descriptionsView = nullptr;
};
