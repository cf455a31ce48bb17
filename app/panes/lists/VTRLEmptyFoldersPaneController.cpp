/*
 * Runs the pane that lists empty folders below chosen directories. Directories come from a routed
 * item or from the selection view, go to the search through searchDirectories(), and the results
 * return through a proxy that calls the delegate methods at the end, which fill the array
 * controller and switch the placeholder. The proxy must exist before a search starts, or its first
 * results would have no way into the list. When the folders change, the old search is stopped
 * before the list is emptied, so that its results do not mix with the new ones.
 */
#include "app/panes/lists/VTRLEmptyFoldersPaneController.h"
#include "app/panes/common/PaneItems.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/views/VTRLButton.h"
#include "app/kit/views/VTRLButtonBar.h"
#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/kit/views/VTRLSortController.h"
#include "app/panes/common/VTRLPanePlaceholderView.h"
#include "app/panes/lists/ListPaneMembers.h"
#include "app/shell/directories/VTRLDirectorySelectionView.h"
#include "app/svg/SVGData.h"

#include "core/search/VTRLEmptyFoldersSearchController.h"
#include "core/search/VTRLPathSearchControllerProxy.h"

#include <algorithm>

namespace {

using KitStrings::text;

// Wraps results in the variant form the array controller works with, keeping their order; an empty
// batch gives an empty list.
QVariantList variants(const QList<VTRLModelObjectPtr>& results)
{
    QVariantList objects;
    for (const VTRLModelObjectPtr& result : results)
        objects.append(VTRLModelObject::variant(result));
    return objects;
}

} // namespace

// Passes an invalid QVariant, which the other constructor takes as "no item" and answers by
// showing the directory selection.
VTRLEmptyFoldersPaneController::VTRLEmptyFoldersPaneController(QWidget* container,
                                                               const VTRLPaneDescriptionPtr& description)
    : VTRLEmptyFoldersPaneController(container, description, QVariant())
{}

// Buttons and placeholder are set up first, as they are needed even without a search. The proxy
// follows, and the search or the selection comes last.
VTRLEmptyFoldersPaneController::VTRLEmptyFoldersPaneController(QWidget* container,
                                                               const VTRLPaneDescriptionPtr& description,
                                                               const QVariant& item)
    : VTRLListPaneTemplate(ListPaneMembers::emptyFolders(), container, description)
{
    // Delete, Reload, Directories, sort.
    VTRLButtonBarButton* reloadButton =
        VTRLButtonBarButton::make("reloadButton", "ReloadIcon.svg", "_RELOAD_", "_TOOLTIP_RELOAD_", -1);
    connect(reloadButton, &VTRLButtonBarButton::clicked, this, [this] { reload(); });
    VTRLButtonBarButton* directoriesButton = VTRLButtonBarButton::make(
        "directoriesButton", "DirectoriesIcon.svg", "_DIRECTORIES_", "_TOOLTIP_DIRECTORIES_", -1);
    connect(directoriesButton, &VTRLButtonBarButton::clicked, this, [this] { selectDirectories(); });
    m_reloadButton = reloadButton;
    m_directoriesButton = directoriesButton;
    buttonBar()->setButtons(
        {deleteButton(), reloadButton, directoriesButton, sortController()->buttonBarButton()});
    // Ties Reload to the search's isRunning, negated, so the button is available while no search
    // runs. Without a search there is no object to observe.
    if (search())
        reloadButton->validateWithObjects(QVariantList{QVariant::fromValue<QObject*>(search())},
                                          {QStringLiteral("!isRunning")});

    VTRLPanePlaceholderView* placeholder = placeholderView();
    placeholder->setShowButton(true);
    placeholder->button()->cell()->setTitle(text("_SELECT_DIRECTORIES_"));
    placeholder->button()->setToolTip(text("_TOOLTIP_SELECT_DIRECTORIES_"));
    connect(placeholder->button(), &QAbstractButton::clicked, this, [this] { selectDirectories(); });

    VTRLEmptyFoldersSearchController* folders = emptyFoldersSearch();
    if (!folders)
        return;
    // The cast picks the proxy delegate base explicitly, so the proxy calls the overrides below.
    // This must come before searchDirectories().
    m_proxy = std::make_unique<VTRLPathSearchControllerProxy>(
        folders, static_cast<VTRLPathSearchControllerProxyDelegate*>(this));

    // A pane opened for given folders searches them at once and never shows the selection.
    if (item.isValid()) {
        searchDirectories(PaneItems::directoriesOfItem(item));
        return;
    }
    // What the user chooses here is searched, even the folders searched now: opening the
    // pane is asking for a search.
    const QPointer<VTRLEmptyFoldersPaneController> pane(this);
    m_directorySelectionView = VTRLDirectorySelectionView::showInContainer(
        view(), description ? description->title() : QString(),
        VTRLFolderSearchController::defaultSearchDirectories(), QLatin1String(kSelectionAutosaveName),
        [pane](const QList<QUrl>& directories) {
            // The selection may answer after the pane is gone; the weak pointer is then null and
            // the answer is dropped.
            if (!pane)
                return;
            pane->m_directorySelectionView = nullptr;
            pane->searchDirectories(directories);
        });
}

// A selection still shown lives in the pane's view and goes with it, its handler uncalled.
VTRLEmptyFoldersPaneController::~VTRLEmptyFoldersPaneController() = default;

// Gives null both when there is no search and when it is of another class, so one check in the
// caller covers both.
VTRLEmptyFoldersSearchController* VTRLEmptyFoldersPaneController::emptyFoldersSearch() const
{
    return qobject_cast<VTRLEmptyFoldersSearchController*>(search());
}

// Clears the shown list but not the search's own results; callers stop the search first so that no
// late results refill it.
void VTRLEmptyFoldersPaneController::emptyList()
{
    arrayController()->setContent({});
}

// Neither stops a running search nor empties the list: callers that replace a search do both
// beforehand. The folders are set before the start so that the search runs over the new ones.
void VTRLEmptyFoldersPaneController::searchDirectories(const QList<QUrl>& directories)
{
    VTRLEmptyFoldersSearchController* folders = emptyFoldersSearch();
    if (!folders)
        return;
    folders->setSearchDirectories(directories);
    folders->startSearch();
}

void VTRLEmptyFoldersPaneController::updateItem(const QVariant& item)
{
    // A selection shown now is not applied: the item's folders take its place.
    if (m_directorySelectionView)
        m_directorySelectionView->close();
    // Cleared here, so directorySelectionView() reports none whether or not close() destroys the
    // view at once.
    m_directorySelectionView = nullptr;
    if (search())
        search()->stopSearch();
    emptyList();
    hideNoResultsPlaceholderView();
    searchDirectories(PaneItems::directoriesOfItem(item));
}

// Each part is checked by itself, because a pane without a search has no proxy either. The proxy
// object stays owned by the pane until destruction; here it is merely cleaned.
void VTRLEmptyFoldersPaneController::willBeClosed()
{
    if (buttonBar())
        buttonBar()->setButtons({});
    if (m_proxy)
        m_proxy->clean();
    if (search())
        search()->stopSearch(false);
}

// Keeps the folders, as it never sets them, but invalidates the search so that it starts from
// nothing. Stopping may bring up the placeholder through pathSearchControllerDidStop(), so it is
// hidden afterwards, just before the restart.
void VTRLEmptyFoldersPaneController::reload()
{
    VTRLPathSearchController* folders = search();
    if (!folders)
        return;
    folders->stopSearch(true);
    folders->invalidate();
    emptyList();
    hideNoResultsPlaceholderView();
    folders->startSearch();
}

// Unlike the selection shown on opening, an answer equal to the current folders leaves the running
// search and the list alone.
void VTRLEmptyFoldersPaneController::selectDirectories()
{
    VTRLEmptyFoldersSearchController* folders = emptyFoldersSearch();
    if (!folders)
        return;
    const QPointer<VTRLEmptyFoldersPaneController> pane(this);
    m_directorySelectionView = VTRLDirectorySelectionView::showInContainer(
        view(), paneDescription() ? paneDescription()->title() : QString(),
        VTRLFolderSearchController::defaultSearchDirectories(), QLatin1String(kSelectionAutosaveName),
        [pane](const QList<QUrl>& directories) {
            if (!pane)
                return;
            pane->m_directorySelectionView = nullptr;
            // The search is fetched again, since time has passed since the selection opened. The
            // comparison is between lists, so order counts: answering {B, A} while {A, B} is
            // searched starts a new search.
            VTRLEmptyFoldersSearchController* current = pane->emptyFoldersSearch();
            // The folders searched now: their results stay and the search goes on.
            if (!current || directories == current->searchDirectories())
                return;
            current->stopSearch();
            pane->emptyList();
            pane->searchDirectories(directories);
        });
}

// ---- The proxy ----------------------------------------------------------------------------------

void VTRLEmptyFoldersPaneController::pathSearchControllerDidAddResult(VTRLPathSearchController* controller,
                                                                      const VTRLModelObjectPtr& result)
{
    // The qualified name is needed: a plain call would reach this override again and never end.
    VTRLListPaneTemplate::pathSearchControllerDidAddResult(controller, result);
}

void VTRLEmptyFoldersPaneController::pathSearchControllerDidRemoveResult(VTRLPathSearchController* controller,
                                                                         const VTRLModelObjectPtr& result)
{
    VTRLListPaneTemplate::pathSearchControllerDidRemoveResult(controller, result);
}

// Adds the whole batch with one call to the array controller instead of one per result. The
// placeholder is hidden afterwards without checking the batch's size.
void VTRLEmptyFoldersPaneController::pathSearchControllerDidAddResults(
    VTRLPathSearchController* controller, const QList<VTRLModelObjectPtr>& results)
{
    Q_UNUSED(controller)
    arrayController()->addObjects(variants(results));
    hideNoResultsPlaceholderView();
}

// A removal can empty the list, so the placeholder is reconsidered after the objects are gone, not
// before.
void VTRLEmptyFoldersPaneController::pathSearchControllerDidRemoveResults(
    VTRLPathSearchController* controller, const QList<VTRLModelObjectPtr>& results)
{
    Q_UNUSED(controller)
    arrayController()->removeObjects(variants(results));
    showNoResultsPlaceholderViewIfNeeded();
}

// With the search ended, a list that is still empty means nothing was found, so this is a moment
// to offer the placeholder.
void VTRLEmptyFoldersPaneController::pathSearchControllerDidStop(VTRLPathSearchController* controller)
{
    Q_UNUSED(controller)
    showNoResultsPlaceholderViewIfNeeded();
}
