#pragma once

#include "app/kit/cells/VTRLTableCellView.h"
#include "app/kit/tables/VTRLTableViewDelegate.h"
#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/kit/views/VTRLLocationViewDelegate.h"
#include "app/shell/pane/VTRLPaneController.h"
#include "app/shell/window/VTRLNibLoadingViewController.h"
#include "core/search/VTRLPathSearchControllerDelegate.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <utility>

class QAction;
class QMenu;
class VTRLArrayController;
class VTRLBarHostingScrollView;
class VTRLButtonBar;
class VTRLLanguagesSearchController;
class VTRLLocationView;
class VTRLPanePlaceholderView;
class VTRLPathSearchController;
class VTRLSplitView;
class VTRLTableView;

// The localizations pane: on the left the languages that applications carry in their
// localization folders, on the right the packs (one application's folder each) of the
// selected language. The user ticks languages or packs and removes them: a ticked language
// takes all of its packs, a ticked pack only itself. The ticks start as the languages
// search's marks preset them.
//
// Without an item the pane lists what the shared languages search finds and follows its
// additions and removals; on applications (an item, or updateItem()) it lists what a scan
// of just those finds, under a location strip whose list button returns to all
// applications. Deleting moves to the Trash while moveFilesToTrash is on (as it is after
// creation) and deletes outright while it is off (as inside the clean-up pane's overlay).
//
// The Delete buttons follow the pane's two computed keys "selectedLanguages" and
// "selectedLanguagePacks" (the shown entries that are ticked), which the pane announces
// whenever the ticks may have changed; the pane answers no other key of its own.
//
// Main thread only. A deletion's completion holds the pane by QPointer; the batch is
// counted even when the pane has gone.
class VTRLLanguagesPaneController : public VTRLNibLoadingViewController,
                                    public VTRLPaneController,
                                    public VTRLTableViewDelegate,
                                    public VTRLPathSearchControllerDelegate,
                                    public VTRLLocationViewDelegate
{
    Q_OBJECT

public:
    static constexpr int kLocationViewHeight = 33;
    static constexpr int kRowHeight = 32;
    static constexpr char kSelectedLanguagesKey[] = "selectedLanguages";
    static constexpr char kSelectedLanguagePacksKey[] = "selectedLanguagePacks";

    VTRLLanguagesPaneController(QWidget* container, const VTRLPaneDescriptionPtr& description);
    // The item: an application's URL or a set of them; none lists all applications.
    VTRLLanguagesPaneController(QWidget* container, const VTRLPaneDescriptionPtr& description,
                                const QVariant& item);
    ~VTRLLanguagesPaneController() override;

    // The widths of the two halves of a split view this wide: each half of the width less
    // the divider, rounded; the second takes what the first leaves.
    static std::pair<int, int> splitWidths(int width, int dividerThickness);

    // ---- VTRLPaneController -------------------------------------------------------------
    QString nibName() const override { return QStringLiteral("LanguagesPane"); }
    VTRLPaneDescriptionPtr paneDescription() const override { return m_paneDescription; }
    QObject* asObject() override { return this; }
    // Both bars lose their buttons, the pane leaves the search and stops it (not waiting).
    void willBeClosed() override;
    bool respondsToUpdateItem() const override { return true; }
    // Scans the new applications in place of what is listed.
    void updateItem(const QVariant& item) override;

    // "selectedLanguages" and "selectedLanguagePacks"; nothing for any other key.
    QVariant valueForUndefinedKey(const QString& key) const override;
    QVariantList selectedLanguages() const;
    QVariantList selectedLanguagePacks() const;

    bool moveFilesToTrash() const { return m_moveFilesToTrash; }
    void setMoveFilesToTrash(bool move) { m_moveFilesToTrash = move; }
    // The operation both Delete buttons hand over now: to the Trash, or outright.
    int deleteOperation() const;

    // ---- Outlets ------------------------------------------------------------------------
    VTRLButtonBar* languagesButtonBar() const { return m_languagesButtonBar; }
    VTRLButtonBar* languagePacksButtonBar() const { return m_languagePacksButtonBar; }
    // Null once the bars have let them go (after willBeClosed).
    VTRLButtonBarButton* deleteLanguagesButton() const { return m_deleteLanguagesButton; }
    VTRLButtonBarButton* reloadButton() const { return m_reloadButton; }
    VTRLButtonBarButton* deleteLanguagePacksButton() const { return m_deleteLanguagePacksButton; }
    VTRLSplitView* splitView() const { return m_splitView; }
    // The split view's superview: the pane's view less the location strip.
    QWidget* splitContainer() const { return m_splitContainer; }
    VTRLTableView* languagesTable() const { return m_languagesTable; }
    VTRLArrayController* languagesController() const { return m_languagesController; }
    VTRLTableView* languagePacksTable() const { return m_languagePacksTable; }
    VTRLArrayController* languagePacksController() const { return m_languagePacksController; }
    QMenu* contextMenu() const { return m_contextMenu; }
    QAction* markAllMenuItem() const { return m_markAllMenuItem; }
    QAction* unmarkAllMenuItem() const { return m_unmarkAllMenuItem; }
    VTRLPanePlaceholderView* selectionPlaceholderView() const { return m_selectionPlaceholderView.get(); }
    VTRLPanePlaceholderView* languagesPlaceholderView() const { return m_languagesPlaceholderView.get(); }
    VTRLLocationView* locationView() const { return m_locationView.get(); }
    // The passed applications, sorted, without repeats; empty with all applications.
    QList<QUrl> passedItem() const { return m_passedItem; }
    // The shared languages search; null once it has gone.
    VTRLLanguagesSearchController* search() const;

    // ---- The no-results placeholder -----------------------------------------------------
    // Due once the search has run, is not running and has nothing (all applications), or
    // once the scan of the passed applications has answered and the list is empty.
    bool shouldShowNoResultsPlaceHolderView() const;
    void showNoResultsPlaceholderView();
    void showNoResultsPlaceholderViewIfNeeded();
    void hideNoResultsPlaceholderView();

    // ---- VTRLPathSearchControllerDelegate -----------------------------------------------
    // With passed applications the whole search's reports (late ones of a stopped run
    // among them) change neither the list nor its placeholders.
    void pathSearchControllerDidAddResult(VTRLPathSearchController* controller,
                                          const VTRLModelObjectPtr& result) override;
    void pathSearchControllerDidRemoveResult(VTRLPathSearchController* controller,
                                             const VTRLModelObjectPtr& result) override;
    void pathSearchControllerDidStop(VTRLPathSearchController* controller) override;

    // ---- Tables and the location strip --------------------------------------------------
    std::unique_ptr<VTRLTableCellView>
    tableViewViewForTableColumnRow(VTRLTableView* table, VTRLTableColumn* column, int row) override;
    // Only language rows.
    bool tableViewShouldSelectRow(VTRLTableView* table, int row) override;
    void tableViewSelectionDidChange(VTRLTableView* table) override;
    // Rows only.
    bool tableViewShouldOpenMenuForRow(VTRLTableView* table, int row) override;
    // The context menu, its items set for the table that was clicked.
    QMenu* tableViewMenuForRow(VTRLTableView* table, int row) override;
    // The entry's display name.
    std::optional<QString> tableViewTypeSelectStringForTableColumnRow(VTRLTableView* table,
                                                                      VTRLTableColumn* column,
                                                                      int row) override;
    // Back to all applications.
    void locationViewSelectFile(VTRLLocationView* view) override;

    // ---- Actions ------------------------------------------------------------------------
    // A check box changed its entry's tick: announce the key that counts it.
    void selectLanguage();
    void selectLanguagePack();
    // The ticked languages' packs, with the pane's own question.
    void deleteLanguages();
    // The ticked packs of the shown language, with the standard question.
    void deleteLanguagePacks();
    // Ticks (or clears) every entry the controller shows.
    void markAll(VTRLArrayController* controller);
    void unmarkAll(VTRLArrayController* controller);
    void reload();

protected:
    QWidget* buildView() override;
    // The bars keep their bar views' bounds; the location strip and the split's container
    // share the pane's view.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startSearchForPassedItem();
    // Empties both lists and starts the whole search, showing what it holds already.
    void startSearch();
    void scanPassedItem();
    void showLocationView();
    void hideLocationView();
    void layoutPaneView();
    void showSelectionPlaceholderViewIfNeeded();
    void setAllSelected(VTRLArrayController* controller, bool selected);
    void performDeletion(const QVariantList& packs, const QString& title, const QString& message);
    void deletionDidComplete(const QVariantList& deleted);
    void leaveSearch();

    VTRLPaneDescriptionPtr m_paneDescription;
    QPointer<VTRLLanguagesSearchController> m_search;
    bool m_searchDelegate = false;
    bool m_moveFilesToTrash = true;
    QList<QUrl> m_passedItem;
    // The scan of the passed applications has not answered yet.
    bool m_scanPending = false;

    // Children of the view.
    QWidget* m_splitContainer = nullptr;
    VTRLSplitView* m_splitView = nullptr;
    QWidget* m_languagePacksContainer = nullptr;
    VTRLBarHostingScrollView* m_languagesScrollView = nullptr;
    VTRLBarHostingScrollView* m_languagePacksScrollView = nullptr;
    VTRLTableView* m_languagesTable = nullptr;
    VTRLTableView* m_languagePacksTable = nullptr;
    VTRLButtonBar* m_languagesButtonBar = nullptr;
    VTRLButtonBar* m_languagePacksButtonBar = nullptr;
    QPointer<VTRLButtonBarButton> m_deleteLanguagesButton;
    QPointer<VTRLButtonBarButton> m_reloadButton;
    QPointer<VTRLButtonBarButton> m_deleteLanguagePacksButton;
    QMenu* m_contextMenu = nullptr;
    QAction* m_markAllMenuItem = nullptr;
    QAction* m_unmarkAllMenuItem = nullptr;
    // Children of the pane.
    VTRLArrayController* m_languagesController = nullptr;
    VTRLArrayController* m_languagePacksController = nullptr;
    // Owned by the pane; in the view only while shown.
    std::unique_ptr<VTRLPanePlaceholderView> m_selectionPlaceholderView;
    std::unique_ptr<VTRLPanePlaceholderView> m_languagesPlaceholderView;
    std::unique_ptr<VTRLLocationView> m_locationView;
};
