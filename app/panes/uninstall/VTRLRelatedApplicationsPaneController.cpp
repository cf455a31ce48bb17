/*
 * Takes files from the caller or one from an open panel, searches for the applications they belong
 * to and lists these with their ratings. Each search passes through searchStep(), which asks for
 * consent where needed, then runSearch(), which gathers the reported batches in a SearchStep until
 * searchDidFinish() merges and lists them. A generation number guards the asynchronous parts:
 * searchStep() and cancelSearch() raise it, and a callback holding an older number does nothing.
 * The start screen and the results container take turns in the pane's view, with the loading
 * indicator and the no-results placeholder laid over the table.
 */
#include "app/panes/uninstall/VTRLRelatedApplicationsPaneController.h"

#include "app/kit/bindings/KeyValueCoding.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLSortDescriptor.h"
#include "app/kit/cells/VTRLSVGButtonCell.h"
#include "app/kit/drawing/KitImages.h"
#include "app/kit/tables/VTRLArrayControllerModel.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/views/VTRLButton.h"
#include "app/kit/views/VTRLLoadingIndicator.h"
#include "app/kit/views/VTRLLocationView.h"
#include "app/kit/views/VTRLQuickLookPreviewItem.h"
#include "app/operations/VTRLKwivoAuxiliaries.h"
#include "app/operations/VTRLRatingIndicatorCell.h"
#include "app/panes/common/PaneOverlays.h"
#include "app/panes/common/VTRLPanePlaceholderView.h"
#include "app/panes/uninstall/VTRLRelatedApplicationTableCellView.h"
#include "app/services/stats/OrbeckStats.h"
#include "app/shell/pane/VTRLPaneHost.h"
#include "app/shell/pane/VTRLPaneSelectionController.h"
#include "app/shell/pane/VTRLPaneWelcomeView.h"
#include "app/shell/window/FillingContainer.h"
#include "app/svg/SVGData.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "platform/widgets/VTRLOpenPanel.h"
#include "platform/widgets/Workspace.h"

#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The factory is registered and the views are requested under this one name; the two must agree.
const QString kCellIdentifier = QStringLiteral("relatedApplicationTableCellView");

// Null when the object in the variant is not a related application, so callers test the result and
// need no type check of their own.
std::shared_ptr<VTRLRelatedApplication> applicationOf(const QVariant& value)
{
    return std::dynamic_pointer_cast<VTRLRelatedApplication>(VTRLModelObject::fromVariant(value));
}

} // namespace

// One search step: its generation, and what its files answered so far, in their order.
struct VTRLRelatedApplicationsPaneController::SearchStep
{
    // Compared with the pane's m_stepGeneration at each report; once they differ, this step's
    // reports are ignored.
    quint64 generation = 0;
    // Batches are appended as they arrive, and mergedApplications() takes the order of its result
    // from this list.
    QList<VTRLRelatedApplicationsSearchController::RelatedApplicationSet> answers;
};

// The invalid variant contains no files, so the pane opens on its start screen.
VTRLRelatedApplicationsPaneController::VTRLRelatedApplicationsPaneController(
    QWidget* container, const VTRLPaneDescriptionPtr& description)
    : VTRLRelatedApplicationsPaneController(container, description, QVariant())
{}

VTRLRelatedApplicationsPaneController::VTRLRelatedApplicationsPaneController(
    QWidget* container, const VTRLPaneDescriptionPtr& description, const QVariant& item)
    : m_paneDescription(description),
      m_search(VTRLPathSearchControllerManager::manager()
                   ->preparedPathSearchControllerOfClass<VTRLRelatedApplicationsSearchController>())
{
    // The view has to exist before build(), which uses the table, the array controller and the
    // location view that buildView() creates.
    initWithContainer(container);
    build(item);
}

VTRLRelatedApplicationsPaneController::~VTRLRelatedApplicationsPaneController()
{
    // The overlays before the views that may hold them, the views before the pane's view.
    m_loadingIndicator.reset();
    m_placeholderView.reset();
    m_relatedAppsContainer.reset();
    m_startContainer.reset();
}

QWidget* VTRLRelatedApplicationsPaneController::buildView()
{
    auto* view = new QWidget;
    // Made without a parent and owned by the pane: makeOnlySubview() puts it into the pane's view
    // or takes it away, as it does with the start screen. The view returned below is therefore
    // still empty; build() decides which of the two goes in.
    m_relatedAppsContainer = std::make_unique<QWidget>();
    m_relatedAppsContainer->setObjectName(QStringLiteral("relatedAppsContainer"));
    auto* layout = new QVBoxLayout(m_relatedAppsContainer.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_relatedAppTableView = new VTRLTableView;
    m_relatedAppTableView->header()->hide();
    layout->addWidget(m_relatedAppTableView, 1);
    // Laid out above the table but stacked after it: the loading indicator and the
    // no-results placeholder go just above the table and leave the searched item in sight.
    m_fileInfoView = new VTRLLocationView;
    layout->insertWidget(0, m_fileInfoView);

    m_relatedAppsController = new VTRLArrayController(this);
    // The single column shows the key "self", the application object itself, and the cell view
    // picks its own properties from it.
    m_model = new VTRLArrayControllerModel(m_relatedAppsController,
                                           {{QStringLiteral("application"), QStringLiteral("self")}},
                                           m_relatedAppsContainer.get());
    m_relatedAppTableView->setModel(m_model);
    // One column, as wide as the table.
    m_relatedAppTableView->header()->setStretchLastSection(true);
    // Must follow setModel(), which gives the view a new selection model; one fetched earlier
    // would no longer be the table's.
    m_model->setSelectionModel(m_relatedAppTableView->selectionModel());
    m_relatedAppTableView->setRowHeight(kRowHeight);
    return view;
}

void VTRLRelatedApplicationsPaneController::build(const QVariant& item)
{
    // Registered before the delegate is set, so that a row requested through the delegate finds
    // its factory.
    m_relatedAppTableView->registerCellViewFactory(
        kCellIdentifier, [] { return std::make_unique<VTRLRelatedApplicationTableCellView>(); });
    m_relatedAppTableView->setDelegate(this);
    m_relatedAppTableView->setQuickLookPreviewDataSource(this);

    // A pane without a description still works; it just has an empty title here.
    m_startContainer = std::make_unique<VTRLPaneWelcomeView>(
        m_paneDescription ? m_paneDescription->title() : QString(),
        KitStrings::localizedString(QStringLiteral("_RELATED_APPLICATIONS_START_LABEL_")),
        KitImages::imageNamed(QStringLiteral("Magnet"), kImageSize),
        KitStrings::localizedString(QStringLiteral("_SELECT_")));
    connect(m_startContainer->button(), &QAbstractButton::clicked, this, [this] { select(); });

    m_relatedAppsController->setSortDescriptors(
        {VTRLSortDescriptor(QStringLiteral("localizedFilename"), true,
                            VTRLSortDescriptor::Comparison::LocalizedCaseInsensitive)});

    m_placeholderView = std::make_unique<VTRLPanePlaceholderView>(QRect(), m_paneDescription);
    m_placeholderView->setInfoString(
        KitStrings::localizedString(QStringLiteral("_PANE_PLACEHOLDER_VIEW_NO_RESULTS_")));
    m_placeholderView->setShowButton(true);
    m_placeholderView->button()->cell()->setTitle(
        KitStrings::localizedString(QStringLiteral("_SELECT_FILE_")));
    m_placeholderView->button()->setToolTip(
        KitStrings::localizedString(QStringLiteral("_TOOLTIP_SELECT_FILE_")));
    connect(m_placeholderView->button(), &QAbstractButton::clicked, this, [this] { select(); });

    m_fileInfoView->setShouldDrawSelectButton(true);
    m_fileInfoView->setDelegate(this);

    // Without a local file there is nothing to search: the start screen waits for the user, and
    // the location view stays unset.
    const QList<QUrl> urls = urlsOfItem(item);
    if (urls.isEmpty()) {
        showStartContainer();
        return;
    }
    m_fileInfoView->setLocation(item);
    showRelatedAppsContainer();
    // The flag says that this is the pane's first search, so runSearch() has no placeholder to
    // take away.
    searchStep(urls, true);
}

QList<QUrl> VTRLRelatedApplicationsPaneController::urlsOfItem(const QVariant& item)
{
    QList<QUrl> urls;
    // The type must match exactly, one QUrl or a QList<QUrl>; a path given as a QString yields an
    // empty list, not a converted URL.
    if (item.metaType() == QMetaType::fromType<QUrl>())
        urls.append(item.toUrl());
    else if (item.metaType() == QMetaType::fromType<QList<QUrl>>())
        urls = item.value<QList<QUrl>>();
    // Only local files can be searched. Two files and a web address leave the two files in their
    // order; a web address alone leaves nothing, which the callers treat as no item.
    urls.removeIf([](const QUrl& url) { return !url.isLocalFile(); });
    return urls;
}

void VTRLRelatedApplicationsPaneController::cancelSearch()
{
    // The cancelled requests answer nothing, possibly later: their step is over now.
    ++m_stepGeneration;
    // The search works off the main thread, so raising the number alone would silence its reports
    // but leave the work running.
    if (m_search)
        m_search->cancel();
}

void VTRLRelatedApplicationsPaneController::willBeClosed()
{
    cancelSearch();
    // No answer will take the spinner away from the group's row once the pane is gone.
    hideProgressIndicator();
}

void VTRLRelatedApplicationsPaneController::updateItem(const QVariant& item)
{
    // An item without local files is ignored altogether: the present list and a running search
    // stay as they are.
    const QList<QUrl> urls = urlsOfItem(item);
    if (urls.isEmpty())
        return;
    // Cancelling comes before the list is emptied, so that the old step cannot add its finds to
    // the new item's list.
    cancelSearch();
    m_fileInfoView->setLocation(item);
    // searchDidFinish() adds to the content and does not replace it, so the old rows have to go
    // here.
    m_relatedAppsController->setContent({});
    showRelatedAppsContainer();
    searchStep(urls, false);
}

void VTRLRelatedApplicationsPaneController::makeOnlySubview(QWidget* shown, QWidget* hidden)
{
    // The other container is taken away first, so the two are not in the pane's view together.
    PaneOverlays::takeAway(hidden);
    PaneOverlays::putOnTop(shown, view());
}

void VTRLRelatedApplicationsPaneController::showStartContainer()
{
    makeOnlySubview(m_startContainer.get(), m_relatedAppsContainer.get());
}

void VTRLRelatedApplicationsPaneController::showRelatedAppsContainer()
{
    makeOnlySubview(m_relatedAppsContainer.get(), m_startContainer.get());
}

void VTRLRelatedApplicationsPaneController::showNoResultsPlaceholderViewIfNeeded()
{
    // Judged by the rows now listed, not by what the last search found; rows that were there
    // before also keep the placeholder away.
    if (!m_relatedAppsController->arrangedObjects().isEmpty())
        return;
    PaneOverlays::putAbove(m_placeholderView.get(), m_relatedAppTableView);
}

void VTRLRelatedApplicationsPaneController::hideNoResultsPlaceholderView()
{
    PaneOverlays::takeAway(m_placeholderView.get());
}

// Starts two signs of work, one over the table and one on the group's row. They are ended by
// separate methods because willBeClosed() has to clear only the group's, which lies outside the
// pane.
void VTRLRelatedApplicationsPaneController::showLoadingAndProgressIndicator()
{
    PaneOverlays::showLoadingIndicator(
        m_loadingIndicator,
        KitStrings::localizedString(QStringLiteral("_RELATED_APPLICATIONS_PANE_SEARCH_LABEL_")),
        m_relatedAppTableView);
    PaneOverlays::showGroupProgressIndicator(m_paneDescription);
}

void VTRLRelatedApplicationsPaneController::hideLoadingIndicator()
{
    PaneOverlays::hideLoadingIndicator(m_loadingIndicator);
}

void VTRLRelatedApplicationsPaneController::hideProgressIndicator()
{
    PaneOverlays::hideGroupProgressIndicator(m_paneDescription);
}

// ---- Choosing and searching -------------------------------------------------------------

std::optional<QUrl> VTRLRelatedApplicationsPaneController::chooseFile()
{
    std::shared_ptr<VTRLOpenPanel> panel = VTRLOpenPanel::openPanel();
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(true);
    panel->setAllowsMultipleSelection(false);
    panel->setCanCreateDirectories(false);
    // A confirmed panel without a URL counts as dismissed, so first() is never called on an empty
    // list.
    if (panel->runModal() != VTRLOpenPanel::NSModalResponseOK || panel->URLs().isEmpty())
        return std::nullopt;
    return panel->URLs().first();
}

void VTRLRelatedApplicationsPaneController::select()
{
    // The modal panel runs an event loop in which this pane can be destroyed. The guarded pointer
    // shows that afterwards, and no member may be touched before it has been tested.
    QPointer<VTRLRelatedApplicationsPaneController> pane(this);
    const std::optional<QUrl> url = chooseFile();
    // The panel's loop may have outlived the pane.
    if (!pane || !url)
        return;
    // Unlike locationViewSelectFile(), this does not empty the list: its buttons are on the start
    // screen and the no-results placeholder, which are shown while there are no rows.
    m_fileInfoView->setLocation(*url);
    showRelatedAppsContainer();
    searchStep({*url}, false);
}

void VTRLRelatedApplicationsPaneController::locationViewSelectFile(VTRLLocationView* view)
{
    Q_UNUSED(view)
    QPointer<VTRLRelatedApplicationsPaneController> pane(this);
    const std::optional<QUrl> url = chooseFile();
    if (!pane || !url)
        return;
    // Done only after a file was chosen, so dismissing the panel leaves the running search and the
    // list untouched.
    cancelSearch();
    m_fileInfoView->setLocation(*url);
    m_relatedAppsController->setContent({});
    searchStep({*url}, false);
}

void VTRLRelatedApplicationsPaneController::searchStep(const QList<QUrl>& urls, bool building)
{
    // Raising the number retires an earlier step even where cancelSearch() was not called, as from
    // select(). With the number at 4, updateItem() makes it 5 by cancelling and 6 here; a consent
    // answer or a report that still holds 4 then fails its comparison.
    const quint64 generation = ++m_stepGeneration;
    auto proceed = [pane = QPointer<VTRLRelatedApplicationsPaneController>(this), urls, building,
                    generation] {
        // A later item may have been given while the consent was asked.
        if (pane && pane->m_stepGeneration == generation)
            pane->runSearch(urls, building);
    };
    // The consent's answer is not passed on, because the search runs either way; runSearch() reads
    // the resulting setting itself through kwivoIsEnabled(). Without a question to ask, the search
    // starts within this call.
    if (VTRLKwivoAuxiliaries::shouldAskForKwivoUsgae())
        VTRLKwivoAuxiliaries::askForKwivoUsage([proceed](bool) { proceed(); });
    else
        proceed();
}

void VTRLRelatedApplicationsPaneController::runSearch(const QList<QUrl>& urls, bool building)
{
    showLoadingAndProgressIndicator();
    if (!building)
        hideNoResultsPlaceholderView();
    // Has to come after the indicator is shown, since showSearchProgress() does nothing without
    // one. The size counts the local files that urlsOfItem() kept.
    showSearchProgress(0, urls.size());
    auto step = std::make_shared<SearchStep>();
    // The number has not moved since searchStep() raised it: proceed() has just compared the two.
    step->generation = m_stepGeneration;
    // Without a search controller the step ends at once with no answers, which still takes the
    // indicators away and lets the placeholder appear.
    if (!m_search) {
        searchDidFinish(step);
        return;
    }
    // The files are searched off the main thread; what they answered arrives in batches.
    m_search->searchRelatedApplicationsForFilesAtURLs(
        urls, VTRLKwivoAuxiliaries::kwivoIsEnabled(),
        [pane = QPointer<VTRLRelatedApplicationsPaneController>(this),
         step](const VTRLRelatedApplicationsSearchController::FilesProgress& progress) {
            // Reports for a step that a later one replaced change nothing.
            if (!pane || pane->m_stepGeneration != step->generation)
                return;
            // Cancelled: what the files searched before answered is listed.
            step->answers.append(progress.answers);
            // Tested after the append, because the finishing report can bring answers of its own.
            if (progress.finished)
                pane->searchDidFinish(step);
            else
                pane->showSearchProgress(progress.done, progress.total);
        });
}

void VTRLRelatedApplicationsPaneController::showSearchProgress(qsizetype done, qsizetype total)
{
    // Progress only changes the text of an indicator already shown; it never brings one up.
    if (!m_loadingIndicator)
        return;
    // One file needs no count.
    const QString label =
        KitStrings::localizedString(QStringLiteral("_RELATED_APPLICATIONS_PANE_SEARCH_LABEL_"));
    if (total <= 1) {
        m_loadingIndicator->setText(label);
        return;
    }
    const QLocale locale;
    // The format takes the label, the files done and the total, in this order. For the first of
    // three files these are the label, 1 and 3, with numbers written in the user's locale.
    m_loadingIndicator->setText(KitStrings::localizedFormat(
        QStringLiteral("_RELATED_APPLICATIONS_PANE_SEARCH_PROGRESS_FORMAT_"),
        {label, locale.toString(qlonglong(done)), locale.toString(qlonglong(total))}));
}

void VTRLRelatedApplicationsPaneController::searchDidFinish(const std::shared_ptr<SearchStep>& step)
{
    // Counted when a step ends, with or without finds; a step replaced by a later one does not get
    // here and is not counted.
    count(QStringLiteral("SearchCount"));
    QVariantList found;
    for (const auto& application : mergedApplications(step->answers))
        found.append(VTRLModelObject::variant(application));
    m_relatedAppsController->addObjects(found);
    hideLoadingIndicator();
    hideProgressIndicator();
    // Comes last because it looks at the list: asked before addObjects(), it would cover the finds
    // with the placeholder.
    showNoResultsPlaceholderViewIfNeeded();
}

// Reduces the answers of several files to one entry for each application path, the one with the
// highest rating. An entry keeps the position of its path's first appearance: A rated 2, B rated
// 3, then A rated 5 gives A with 5 followed by B with 3.
QList<VTRLRelatedApplicationsSearchController::RelatedApplicationPtr>
VTRLRelatedApplicationsPaneController::mergedApplications(
    const QList<VTRLRelatedApplicationsSearchController::RelatedApplicationSet>& answers)
{
    QList<VTRLRelatedApplicationsSearchController::RelatedApplicationPtr> merged;
    QHash<QString, qsizetype> indexByPath;
    for (const auto& answer : answers) {
        for (const auto& application : VTRLSortedMembers(answer)) {
            if (!application)
                continue;
            // The path is the key because different files can answer with separate objects for the
            // same application, each with its own rating.
            const QString path = application->url().toLocalFile();
            const auto known = indexByPath.constFind(path);
            if (known == indexByPath.constEnd()) {
                // The size before the append is the position that the new entry is about to take.
                indexByPath.insert(path, merged.size());
                // A missing rating counts as −1, so an application rated 0 replaces an unrated
                // one. The comparison is strict: of two equal ratings, or two missing ones, the
                // earlier entry stays.
                merged.append(application);
            } else if (application->rating().value_or(-1) > merged.at(*known)->rating().value_or(-1)) {
                merged[*known] = application;
            }
        }
    }
    return merged;
}

// ---- Rows -------------------------------------------------------------------------------------

std::unique_ptr<VTRLTableCellView>
VTRLRelatedApplicationsPaneController::tableViewViewForTableColumnRow(VTRLTableView* table,
                                                                      VTRLTableColumn* column, int row)
{
    Q_UNUSED(column)
    std::unique_ptr<VTRLTableCellView> made = table->makeViewWithIdentifier(kCellIdentifier);
    // A view of another type, or none, goes back to the table as it is, because the gauge and the
    // button exist only in this class.
    auto* cell = dynamic_cast<VTRLRelatedApplicationTableCellView*>(made.get());
    if (!cell)
        return made;
    const QVariant object = m_relatedAppsController->arrangedObjects().value(row);
    const auto application = applicationOf(object);
    // An unrated application gives the gauge an invalid value and not 0, so that an unknown rating
    // stays distinct from a low one.
    cell->ratingCell().setObjectValue(application && application->rating() ? QVariant(*application->rating())
                                                                           : QVariant());
    VTRLCellViewElement* button = cell->inspectButton();
    if (auto* svg = dynamic_cast<VTRLSVGButtonCell*>(button->buttonCell()))
        svg->setSvgData(SVGData::svgNamed(QStringLiteral("RoundedMagnifierIcon.svg")));
    // The button carries the application itself. The action reads it back from the element, so a
    // click does not depend on a row number that may have changed since.
    button->buttonCell()->setRepresentedObject(object);
    button->setAction(
        [pane = QPointer<VTRLRelatedApplicationsPaneController>(this)](VTRLCellViewElement& element) {
            if (pane)
                pane->inspect(element.buttonCell()->representedObject());
        });
    return made;
}

std::optional<int> VTRLRelatedApplicationsPaneController::tableViewHeightOfRow(VTRLTableView* table, int row)
{
    Q_UNUSED(table)
    Q_UNUSED(row)
    return kRowHeight;
}

bool VTRLRelatedApplicationsPaneController::tableViewShouldSelectRow(VTRLTableView* table, int row)
{
    Q_UNUSED(table)
    Q_UNUSED(row)
    return false;
}

bool VTRLRelatedApplicationsPaneController::tableViewShouldOpenMenuForRow(VTRLTableView* table, int row)
{
    Q_UNUSED(table)
    return row >= 0;
}

QMenu* VTRLRelatedApplicationsPaneController::tableViewMenuForRow(VTRLTableView* table, int row)
{
    Q_UNUSED(table)
    const QVariant object = m_relatedAppsController->arrangedObjects().value(row);
    // A row outside the list, negative ones included, gives an invalid variant and so no menu.
    if (!object.isValid())
        return nullptr;
    auto* menu = new QMenu;
    QAction* item = menu->addAction(KitStrings::localizedString(QStringLiteral("_REVEAL_IN_FINDER_")));
    // The object is captured by value, so the item keeps its application even if the list changes
    // while the menu is open; with the pane as context, the connection ends when the pane does.
    connect(item, &QAction::triggered, this, [this, object] { reveal(object); });
    return menu;
}

void VTRLRelatedApplicationsPaneController::inspect(const QVariant& application)
{
    // Each request is counted, whether or not a host is installed to switch panes.
    count(QStringLiteral("InspectCount"));
    if (VTRLPaneHost* host = VTRLPaneHost::installed())
        host->selectPaneForPath(QStringLiteral("applications"), application);
}

void VTRLRelatedApplicationsPaneController::reveal(const QVariant& application)
{
    if (const auto found = applicationOf(application))
        platform::Workspace::selectFile(found->url().toLocalFile());
}

void VTRLRelatedApplicationsPaneController::count(const QString& suffix) const
{
    // The key is the pane's identifier with the suffix directly after it: an identifier "x" and
    // "SearchCount" give "xSearchCount". Without the stats or a description nothing is counted.
    if (OrbeckStats* stats = OrbeckStats::sharedStats(); stats && m_paneDescription)
        stats->incrementCounterForStatsKey(m_paneDescription->identifier() + suffix);
}

// ---- Preview ----------------------------------------------------------------------------------

int VTRLRelatedApplicationsPaneController::numberOfQuickLookItemsInTableView(VTRLTableViewBase* table)
{
    Q_UNUSED(table)
    return int(m_relatedAppsController->selectedObjects().size());
}

std::shared_ptr<VTRLQuickLookPreviewItem>
VTRLRelatedApplicationsPaneController::tableViewQuickLookPreviewItemAtIndex(VTRLTableViewBase* table,
                                                                            int index)
{
    Q_UNUSED(table)
    const QVariant object = m_relatedAppsController->selectedObjects().value(index);
    const auto application = applicationOf(object);
    if (!application)
        return nullptr;
    // The variant goes along as the represented object, which tableViewScreenRectForPreviewItem()
    // later looks up to find the row.
    return std::make_shared<VTRLQuickLookPreviewItem>(application->url(), object);
}

QRect VTRLRelatedApplicationsPaneController::tableViewScreenRectForPreviewItem(
    VTRLTableViewBase* table, const std::shared_ptr<VTRLQuickLookPreviewItem>& item)
{
    if (!table || !item)
        return {};
    // The lookup gives a list of positions; the first is taken, and −1 stands for an empty list.
    const qsizetype row = KeyValueCoding::indexesOfObjects(m_relatedAppsController->arrangedObjects(),
                                                           {item->representedObject()})
                              .value(0, -1);
    // An item can outlast its row, for instance when updateItem() empties the list while the
    // preview is open.
    if (row < 0)
        return {};
    const QRect rect = table->rectOfRow(int(row));
    // The row's rectangle is relative to the viewport, so only its corner needs mapping to the
    // screen.
    return QRect(table->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}
