#pragma once

#include "app/kit/cells/VTRLTableCellView.h"
#include "app/kit/tables/VTRLTableViewDataSource.h"
#include "app/kit/tables/VTRLTableViewDelegate.h"
#include "app/shell/model/VTRLPaneDescriptionsContainer.h"
#include "app/shell/pane/VTRLPaneController.h"
#include "app/shell/window/VTRLNibLoadingViewController.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>

#include <chrono>
#include <map>
#include <memory>

class QParallelAnimationGroup;
class QTimer;
class VTRLSplitView;
class VTRLTableView;

// A top-level pane that hosts other panes: the list of the group's members on the left
// (a member group adds its title as a section row, then its own members), the chosen
// member on the right. It is to its members what the top-level switcher is to the panes:
// it makes them in its right-hand container, hands them items, replaces one by another
// with a horizontal slide and tells the leaving one willBeClosed. A busy member asks it
// (as the switcher's active pane) to show a spinner in the member's row, which appears
// only when the work lasts longer than two seconds.
//
// Main thread only.
class VTRLPaneHostingPaneController : public VTRLNibLoadingViewController,
                                      public VTRLPaneController,
                                      public VTRLTableViewDataSource,
                                      public VTRLTableViewDelegate,
                                      public VTRLPaneDescriptionsContainer
{
    Q_OBJECT

public:
    static constexpr int kMemberRowHeight = 46;
    static constexpr int kTitleRowHeight = 29;
    static constexpr std::chrono::milliseconds kSlideDuration{250};
    static constexpr std::chrono::milliseconds kProgressIndicatorDelay{2000};
    // The list's space between cells across, as the platform's tables have it.
    static constexpr qreal kIntercellSpacingWidth = 3.0;

    // The delay before a member's row shows its spinner (tests shorten it; zero or less
    // restores the default).
    static std::chrono::milliseconds progressIndicatorDelay();
    static void setProgressIndicatorDelay(std::chrono::milliseconds delay);

    // The group pane of the group description, its view in the container. No member is
    // chosen yet.
    VTRLPaneHostingPaneController(QWidget* container, const VTRLPaneDescriptionPtr& description);
    ~VTRLPaneHostingPaneController() override;

    // The group pane shown at top level now, which members ask for their spinner; null
    // when the shown pane is another, or no main controller exists.
    static VTRLPaneHostingPaneController* activeGroupPane();

    QString nibName() const override { return QStringLiteral("PaneHostingPane"); }

    // ---- The pane ---------------------------------------------------------------------
    VTRLPaneDescriptionPtr paneDescription() const override { return m_paneDescription; }
    // Stops every pending spinner timer, then tells the shown member (and one still
    // sliding out, whose slide ends at once) willBeClosed.
    void willBeClosed() override;
    QObject* asObject() override { return this; }
    // As with updateSelection true.
    void selectPaneWithDescription(const VTRLPaneDescriptionPtr& description, const QVariant& item) override;
    // Chooses a member: an item for the shown member that takes items goes to it; else,
    // with updateSelection, the member's row is selected and the selection change opens it
    // with the item; without, the member is made (sliding in when one was shown).
    void selectPaneWithDescription(const VTRLPaneDescriptionPtr& description, const QVariant& item,
                                   bool updateSelection);

    // ---- Rows -------------------------------------------------------------------------
    // The rows from the group's members: a description (VTRLPaneDescriptionPtr) for each
    // member, a section's title (QString) before the members of a member group.
    QList<QVariant> buildPaneDescriptions() const;
    QList<QVariant> items() const { return m_items; }
    // The members among the rows, in order (what pane paths are resolved in).
    QList<VTRLPaneDescriptionPtr> paneDescriptions() const override;

    // ---- Views ------------------------------------------------------------------------
    VTRLSplitView* splitView() const { return m_splitView; }
    QWidget* leftContainer() const { return m_leftContainer; }
    QWidget* rightContainer() const { return m_rightContainer; }
    VTRLTableView* selectionView() const { return m_selectionView; }
    // The fixed width of the list side.
    double splitterPosition() const { return m_splitterPosition; }

    // ---- Members ----------------------------------------------------------------------
    VTRLPaneController* activePaneController() const { return m_activePaneController.get(); }
    // The member sliding out; null when no slide runs.
    VTRLPaneController* prevPaneController() const { return m_prevPaneController.get(); }
    // The slide running now; null when none runs.
    const QParallelAnimationGroup* slideAnimation() const { return m_slide.get(); }
    // The item kept for the member that the next selection change opens.
    QVariant passedItem() const { return m_passedItem; }

    // ---- Row spinner ------------------------------------------------------------------
    // After the delay, unless hidden before, the member's row shows a spinner; nothing
    // when it shows one or is about to.
    void showProgressIndicatorForPaneWithDescription(const VTRLPaneDescriptionPtr& description);
    // No spinner (nor a pending one) for the member any more.
    void hideProgressIndicatorForPaneWithDescription(const VTRLPaneDescriptionPtr& description);
    // The identifiers of the members whose rows show the spinner.
    QSet<QString> identifiers() const { return m_identifiers; }
    bool hasPendingProgressIndicator(const QString& identifier) const
    {
        return m_timers.count(identifier) > 0;
    }

    // ---- Table ------------------------------------------------------------------------
    int numberOfRowsInTableView(VTRLTableView* table) override;
    QVariant tableViewObjectValueForTableColumnRow(VTRLTableView* table, VTRLTableColumn* column,
                                                   int row) override;
    std::unique_ptr<VTRLTableCellView>
    tableViewViewForTableColumnRow(VTRLTableView* table, VTRLTableColumn* column, int row) override;
    // No while a member slides out; else yes for members, no for section titles.
    bool tableViewShouldSelectRow(VTRLTableView* table, int row) override;
    void tableViewSelectionDidChange(VTRLTableView* table) override;
    std::optional<int> tableViewHeightOfRow(VTRLTableView* table, int row) override;

protected:
    QWidget* buildView() override;

private:
    // The slide ended: the member that slid out is told willBeClosed, taken out and
    // destroyed.
    void animationDidEnd();
    // Ends a running slide at once, as if it had run to its end.
    void finishSlide();
    // Makes the member in the right container, opened on the item when its class can be.
    std::unique_ptr<VTRLPaneController> makeMember(const VTRLPaneDescriptionPtr& description,
                                                   const QVariant& item) const;
    void showProgressIndicator(const QString& identifier);
    // Rows whose member has the identifier.
    QList<int> rowsOfMember(const QString& identifier) const;
    // The width the list side needs for its widest row.
    double computeSplitterPosition();

    VTRLSplitView* m_splitView = nullptr;
    QWidget* m_leftContainer = nullptr;
    QWidget* m_rightContainer = nullptr;
    VTRLTableView* m_selectionView = nullptr;
    QList<QVariant> m_items;
    VTRLPaneDescriptionPtr m_paneDescription;
    std::unique_ptr<VTRLPaneController> m_activePaneController;
    std::unique_ptr<VTRLPaneController> m_prevPaneController;
    double m_splitterPosition = 0;
    QVariant m_passedItem;
    std::map<QString, QTimer*> m_timers;
    QSet<QString> m_identifiers;
    std::unique_ptr<QParallelAnimationGroup> m_slide;
};
