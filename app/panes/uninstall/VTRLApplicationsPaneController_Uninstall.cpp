// The right side of the Applications pane around its related-files outline: the button
// bar, the ticked files as an observable value, and the uninstall (Delete, a row's delete
// button) with what its completions do to the outline and the list.
#include "app/panes/uninstall/VTRLApplicationsPaneController.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/kit/tables/VTRLOutlineView.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/views/VTRLButtonBar.h"
#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/kit/views/VTRLTextField.h"
#include "app/operations/VTRLPathOperationController.h"
#include "app/panes/common/VTRLPanePlaceholderView.h"
#include "app/panes/uninstall/VTRLApplicationsOutlineController.h"
#include "app/services/stats/OrbeckStats.h"
#include "app/shell/pane/VTRLPaneHost.h"
#include "app/shell/pane/VTRLPaneSelectionController.h"
#include "app/svg/SVGData.h"
#include "core/Classes/Additions/URLAdditions.h"
#include "core/search/VTRLApplicationsSearchController.h"

#include <QPointer>

#include <algorithm>

namespace {

using Outline = VTRLApplicationsOutlineController;

// Accepts both forms a deleted entry is read in here: a bare QUrl, or a wrapped VTRLPath asked for
// its url(). Anything else gives an empty QUrl, which holds no "/Containers" and cannot equal the
// non-empty container URL it is compared with, so an unknown entry matches nothing.
QUrl urlOfDeletedItem(const QVariant& entry)
{
    if (entry.metaType() == QMetaType::fromType<QUrl>())
        return entry.toUrl();
    if (const auto path = std::dynamic_pointer_cast<VTRLPath>(VTRLModelObject::fromVariant(entry)))
        return path->url();
    return {};
}

// source() is tested as a bit mask, so a file carrying the application bit next to others still
// counts. An entry that is a bare QUrl fails the cast and is passed over, even if it points at the
// application.
bool deletedItemsHoldApplication(const QVariantList& deleted)
{
    return std::any_of(deleted.begin(), deleted.end(), [](const QVariant& entry) {
        const auto file = std::dynamic_pointer_cast<VTRLRelatedFile>(VTRLModelObject::fromVariant(entry));
        return file && (file->source() & VTRLApplicationsSearchController::kSourceApplication);
    });
}

} // namespace

// ---- The outline's ticked files -----------------------------------------------------------------

const QList<VTRLRelatedFilesGroupItem::Ptr>& VTRLApplicationsPaneController::relatedFileItems() const
{
    return m_outline->items();
}

QList<VTRLRelatedFilePtr> VTRLApplicationsPaneController::selectedRelatedFiles() const
{
    return m_outline->selectedRelatedFiles();
}

// Passes the current selection to the outline, which answers through the three pointers. Callers
// set defaults first, as deleteSelectedRelatedFiles() does with false and an empty URL.
void VTRLApplicationsPaneController::itemsForDeletion(QVariantList* items, bool* deleteCompleteContainer,
                                                      QUrl* containerURL) const
{
    m_outline->itemsForDeletion(m_selectedApplication, items, deleteCompleteContainer, containerURL);
}

void VTRLApplicationsPaneController::reloadRelatedFile(const VTRLRelatedFilePtr& file)
{
    m_outline->reloadRelatedFile(file);
}

// Computed on each request from the search flag or the outline's ticks, so nothing is cached that
// could go stale. An unknown key gives an invalid QVariant.
QVariant VTRLApplicationsPaneController::valueForUndefinedKey(const QString& key) const
{
    if (key == QLatin1StringView(kSearchingRelatedFilesKey))
        return m_searchingRelatedFiles;
    if (key == QLatin1StringView(kSelectedRelatedFilesKey))
        return VTRLModelObject::variants(selectedRelatedFiles());
    return {};
}

// ---- Button bar ---------------------------------------------------------------------------------

void VTRLApplicationsPaneController::updateButtonBar()
{
    if (!m_relatedFilesButtonBar)
        return;
    // The bar is rebuilt from nothing each time, so repeated calls do not pile up buttons, and
    // Back comes or goes with the current opener.
    m_relatedFilesButtonBar->removeAllButtons();
    const QVariant pane = QVariant::fromValue<QObject*>(this);
    const auto makeButton = [](const char* icon, const char* title, const char* toolTip, int alignment) {
        auto* button = new VTRLButtonBarButton();
        button->barCell()->setSvgData(SVGData::svgNamed(QLatin1String(icon)));
        button->barCell()->setTitle(KitStrings::localizedString(QLatin1String(title)));
        button->setToolTip(KitStrings::localizedString(QLatin1String(toolTip)));
        button->setButtonAlignment(alignment);
        return button;
    };
    QList<VTRLButtonBarButton*> buttons;
    VTRLButtonBarButton* deleteButton = makeButton("DeleteIcon.svg", "_DELETE_", "_TOOLTIP_DELETE_", 0);
    // placeMovedItemsLabel() finds the button by this name. With another name there, the label
    // would start from the middle of the bar and could cover the button.
    deleteButton->setObjectName(QStringLiteral("deleteButton"));
    deleteButton->setUseAlternateColor(true);
    connect(deleteButton, &VTRLButtonBarButton::clicked, this, [this] { deleteSelectedRelatedFiles(); });
    buttons.append(deleteButton);
    VTRLButtonBarButton* backButton = nullptr;
    // The same two reasons decide where back() leads, so a new reason to show the button needs a
    // destination there too.
    if (!m_opener.isEmpty() || m_passedRelicApplication) {
        backButton = makeButton("BackIcon.svg", "_BACK_", "_TOOLTIP_BACK_", -1);
        backButton->setObjectName(QStringLiteral("backButton"));
        connect(backButton, &VTRLButtonBarButton::clicked, this, [this] { back(); });
        buttons.append(backButton);
    }
    VTRLButtonBarButton* reloadButton = makeButton("ReloadIcon.svg", "_RELOAD_", "_TOOLTIP_RELOAD_", -1);
    reloadButton->setObjectName(QStringLiteral("reloadButton"));
    connect(reloadButton, &VTRLButtonBarButton::clicked, this, [this] { reload(); });
    buttons.append(reloadButton);
    m_relatedFilesButtonBar->setButtons(buttons);
    // Each key path is evaluated against the pane: Delete depends on the number of ticked files,
    // Reload on the search flag negated. Back has no condition.
    deleteButton->validateWithObjects({pane}, {QStringLiteral("selectedRelatedFiles.@count")});
    reloadButton->validateWithObjects({pane}, {QStringLiteral("!searchingRelatedFiles")});
}

void VTRLApplicationsPaneController::back()
{
    VTRLPaneHost* host = VTRLPaneHost::installed();
    if (!host)
        return;
    // An opener wins over the relics pane, which is the destination when the pane was reached with
    // a relic passed in and no opener set.
    if (!m_opener.isEmpty())
        host->selectPaneForPath(m_opener, m_opener);
    else
        host->selectPaneForPath(QStringLiteral("more.freeDiskSpace.relics"));
}

// ---- Deleting -----------------------------------------------------------------------------------

namespace {

// Looked up anew for each deletion and may be null, so both delete methods check it before
// gathering anything.
VTRLPathOperationController* pathOperationController()
{
    return VTRLPaneHost::installedPathOperationController();
}

} // namespace

void VTRLApplicationsPaneController::deleteSelectedRelatedFiles()
{
    VTRLPathOperationController* operations = pathOperationController();
    if (!operations)
        return;
    QVariantList items;
    bool deleteCompleteContainer = false;
    QUrl containerURL;
    itemsForDeletion(&items, &deleteCompleteContainer, &containerURL);
    // The application whose files were asked for, whatever the list shows when the batch ends.
    const VTRLApplicationBundlePtr application = m_selectedApplication;
    // The completion may run after the pane is destroyed. The QPointer then reads null and the
    // result is dropped, while the captured shared pointer keeps the application alive until the
    // lambda goes.
    const QPointer<VTRLApplicationsPaneController> self(this);
    operations->performDeleteOperation(
        VTRLPathOperationController::kMoveToTrashOperation, items,
        [self, application, deleteCompleteContainer, containerURL](const QVariantMap& result) {
            if (self)
                self->bulkDeleteDidComplete(
                    application,
                    result.value(QLatin1StringView(VTRLPathOperationController::kDeletedPathsKey)).toList(),
                    deleteCompleteContainer, containerURL);
        });
}

// Works on one row whatever is ticked. A value that does not unwrap to a VTRLRelatedFile is
// refused before any operation starts.
void VTRLApplicationsPaneController::deleteRelatedFile(const QVariant& file)
{
    VTRLPathOperationController* operations = pathOperationController();
    if (!operations || !std::dynamic_pointer_cast<VTRLRelatedFile>(VTRLModelObject::fromVariant(file)))
        return;
    const VTRLApplicationBundlePtr application = m_selectedApplication;
    const QPointer<VTRLApplicationsPaneController> self(this);
    operations->performDeleteOperation(
        VTRLPathOperationController::kMoveToTrashOperation, {file},
        [self, application](const QVariantMap& result) {
            if (self)
                self->rowDeleteDidComplete(
                    application,
                    result.value(QLatin1StringView(VTRLPathOperationController::kDeletedPathsKey)).toList());
        });
}

// Takes the deleted entries out of the outline and out of the application's own file set, and
// returns whether nothing is left. For the application on screen the outline gives the answer, for
// another one its remaining files do. With a null application the result describes whatever the
// outline shows, so both callers check the application before acting on it.
bool VTRLApplicationsPaneController::removeDeletedItems(const VTRLApplicationBundlePtr& application,
                                                        const QVariantList& deleted, bool removeContainers)
{
    // The user may have selected another application while the batch ran. The outline then belongs
    // to that one and must not be touched.
    const bool shown = application && application == m_selectedApplication;
    if (shown) {
        m_outline->removePaths(deleted);
        if (removeContainers)
            m_outline->removeContainerItems();
    }
    if (application) {
        // Whatever lay inside a removed container folder is gone with it.
        QList<QUrl> containerFolders;
        // For example, if /Users/me/Library/Containers/app was deleted, a file at
        // /Users/me/Library/Containers/app/Data/x is dropped below although it has no entry of its
        // own in the deleted list.
        for (const QVariant& entry : deleted) {
            const QUrl url = urlOfDeletedItem(entry);
            if (url.path().contains(u"/Containers"))
                containerFolders.append(url);
        }
        VTRLApplicationBundle::RelatedFiles remaining;
        for (const VTRLRelatedFilePtr& file : Outline::topLevelRelatedFiles(*application)) {
            if (Outline::deletedItemsContain(deleted, file))
                continue;
            if (std::any_of(containerFolders.begin(), containerFolders.end(), [&](const QUrl& folder) {
                    return URLAdditions::isParentDirectoryOfURL(folder, file->url());
                }))
                continue;
            remaining.insert(file);
        }
        // The set on screen is always replaced. An application out of view is updated if it
        // already holds a set, so one without files loaded is not given an empty set here.
        if (shown)
            application->setRelatedFiles(remaining);
        else if (application->relatedFiles())
            application->setRelatedFiles(remaining);
        // Returns before the reload, since the outline on screen has not changed and its items say
        // nothing about this application.
        if (!shown)
            return remaining.empty();
    }
    if (m_relatedFilesOutlineView)
        m_relatedFilesOutlineView->reloadData();
    return m_outline->items().isEmpty();
}

void VTRLApplicationsPaneController::dropApplicationFromList(const VTRLApplicationBundlePtr& application)
{
    // Another application the list shows meanwhile stays selected.
    const bool shown = application == m_selectedApplication;
    // Remembered as applications, not rows, because removal shifts the rows. With A, B, C listed
    // and C selected at row 2, removing A puts C at row 1, and indexesOfApplications() finds it
    // there after the reload.
    QList<VTRLApplicationBundlePtr> selected =
        shown ? QList<VTRLApplicationBundlePtr>() : m_list->selectedApplications();
    m_list->model().removeApplication(application);
    // Without a table the model is still updated, and there is no selection to restore.
    if (!m_applicationsTable)
        return;
    if (shown)
        m_applicationsTable->deselectAll();
    m_applicationsTable->reloadData();
    if (!shown)
        m_list->selectRows(m_list->indexesOfApplications(selected), false);
}

// Keeps the text in m_movedItemsText so that the placeholder and the bar label show the same
// words. An empty list clears the message: the placeholder returns to its standard info string and
// the label hides.
void VTRLApplicationsPaneController::sayWhatWasMoved(const QVariantList& moved)
{
    m_movedItemsText =
        moved.isEmpty()
            ? QString()
            : KitStrings::localizedFormat(QStringLiteral("_APPLICATIONS_PANE_MOVED_TO_TRASH_FORMAT_"),
                                          {VTRLPathOperationController::itemsDescription(moved)});
    // Where nothing is selected the placeholder says it; under the outline, its bar.
    if (m_placeholderView) {
        m_placeholderView->setInfoString(
            m_movedItemsText.isEmpty()
                ? KitStrings::localizedString(QStringLiteral("_APPLICATIONS_PANE_PLACEHOLDER_INFO_STRING_"))
                : m_movedItemsText);
        m_placeholderView->layoutSubviews();
    }
    placeMovedItemsLabel();
}

// Creates the label on first use as a child of the bar, then refreshes its text and position from
// the bar's current size. It relies on the buttons having their geometry already.
void VTRLApplicationsPaneController::placeMovedItemsLabel()
{
    if (!m_relatedFilesButtonBar)
        return;
    if (!m_movedItemsLabel) {
        m_movedItemsLabel = new VTRLTextField(QString(), m_relatedFilesButtonBar);
        m_movedItemsLabel->setObjectName(QStringLiteral("movedItemsLabel"));
        m_movedItemsLabel->cell()->setFont(KitStyle::font(QStringLiteral("Helvetica"), kMovedItemsPoints));
        m_movedItemsLabel->cell()->setTextColor(KitStyle::textGreyColor());
        m_movedItemsLabel->cell()->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_movedItemsLabel->cell()->setLineBreakMode(KitStyle::LineBreakMode::TruncateTail);
    }
    m_movedItemsLabel->setStringValue(m_movedItemsText);
    // The label cuts off its tail when space is short, so the tooltip carries the full text.
    m_movedItemsLabel->setToolTip(m_movedItemsText);
    // Right of the centred Delete button, to the bar's right margin.
    const QRect bar = m_relatedFilesButtonBar->rect();
    int left = bar.width() / 2;
    for (VTRLButtonBarButton* button : m_relatedFilesButtonBar->buttons()) {
        // QRect::right() is the last pixel inside the button, hence the + 1. In a bar 600 wide
        // with Delete at x 260 and 80 wide, right() is 339 and left becomes 340; a margin of 10
        // would then give left 350 and width 240.
        if (button->objectName() == QLatin1String("deleteButton"))
            left = std::max(left, button->geometry().right() + 1);
    }
    left += int(kMovedItemsMargin);
    const int width = bar.width() - int(kMovedItemsMargin) - left;
    const int height = std::min(m_movedItemsLabel->sizeHint().height(), bar.height());
    // In a narrow bar the width can come out negative. It is clamped to 0 for the geometry, and
    // the unclamped value hides the label on the next line.
    m_movedItemsLabel->setGeometry(left, (bar.height() - height) / 2, std::max(width, 0), height);
    m_movedItemsLabel->setVisible(!m_movedItemsText.isEmpty() && width > 0);
    // Buttons added to the bar after the label was created would otherwise be stacked above it.
    m_movedItemsLabel->raise();
}

// Runs when a batch ends, in a fixed order: clean the outline and the application's files, then
// adjust the list, then report what was moved. The later steps depend on what removeDeletedItems()
// returns.
void VTRLApplicationsPaneController::bulkDeleteDidComplete(const VTRLApplicationBundlePtr& application,
                                                           const QVariantList& deleted,
                                                           bool deleteCompleteContainer,
                                                           const QUrl& containerURL)
{
    // Counts one per finished batch, not one per file.
    if (OrbeckStats* stats = OrbeckStats::sharedStats())
        stats->incrementCounterForStatsKey(QStringLiteral("relatedFilesDeleteCount"));
    const bool applicationRemoved = deletedItemsHoldApplication(deleted);
    // The container groups go only when their folder is gone; a folder the batch could not
    // remove stays listed with what is in it.
    const bool containerRemoved =
        deleteCompleteContainer &&
        (containerURL.isEmpty() || std::any_of(deleted.begin(), deleted.end(), [&](const QVariant& entry) {
             // When no container URL was given there is no folder to look for, and
             // deleteCompleteContainer alone decides.
             return urlOfDeletedItem(entry) == containerURL;
         }));
    // Done before the list is consulted, so an application that has left the list still gets its
    // file set updated.
    const bool nothingLeft = removeDeletedItems(application, deleted, containerRemoved);
    // The list may have changed while the batch ran. If the application is null or no longer in
    // it, there is no row to drop or mark, and the message is all that remains to update.
    const bool listed = application && m_list->model().rows().contains(application);
    if (!listed) {
        sayWhatWasMoved(deleted);
        return;
    }
    if (nothingLeft) {
        dropApplicationFromList(application);
        // The search is told after the row is gone, and is given the application itself rather
        // than the separate files.
        applicationsSearch()->notePathsWereDeleted({VTRLModelObjectPtr(application)});
    } else if (applicationRemoved) {
        // The application went but some of its files stayed, so its entry is kept as a relic.
        // Applying the current filter again lets the list take the new flag into account, and
        // sorting follows because the rows may have changed.
        application->setIsRelic(true);
        updateFilterUsingType(m_list->model().filterType());
        sortApplications();
    }
    // Checked after both branches, since dropping the last relic can empty the list. Rather than
    // leave the user with an empty relics filter, the list switches to third-party applications.
    if (m_list->model().filterType() == kFilterRelics && m_list->model().rowCount() == 0) {
        updateFilterUsingType(kFilterThirdParty);
        sortApplications();
        if (m_applicationsTable)
            m_applicationsTable->reloadData();
    }
    sayWhatWasMoved(deleted);
}

// The ending for a single row. It passes false for the containers, so container groups are not
// cleared as a whole, and the application leaves the list once nothing of it remains.
void VTRLApplicationsPaneController::rowDeleteDidComplete(const VTRLApplicationBundlePtr& application,
                                                          const QVariantList& deleted)
{
    const bool nothingLeft = removeDeletedItems(application, deleted, false);
    if (nothingLeft && application && m_list->model().rows().contains(application))
        dropApplicationFromList(application);
    sayWhatWasMoved(deleted);
}
