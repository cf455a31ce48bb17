// The list side of the Applications pane: opening, items, filters, sorting, the
// applications search's results, the selection and the related-files runs it starts,
// the placeholders and the split view.
#include "app/panes/uninstall/VTRLApplicationsPaneController.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLSortDescriptor.h"
#include "app/kit/drawing/ValueTransformers.h"
#include "app/kit/tables/VTRLOutlineView.h"
#include "app/kit/tables/VTRLTableColumn.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/views/VTRLBarHostingScrollView.h"
#include "app/kit/views/VTRLBarView.h"
#include "app/kit/views/VTRLButtonBar.h"
#include "app/kit/views/VTRLLoadingIndicator.h"
#include "app/kit/views/VTRLSplitView.h"
#include "app/operations/VTRLKwivoAuxiliaries.h"
#include "app/panes/common/PaneOverlays.h"
#include "app/panes/common/VTRLPanePlaceholderView.h"
#include "app/panes/uninstall/VTRLApplicationMiscInfoValueTransformer.h"
#include "app/panes/uninstall/VTRLApplicationRatingDescriptionView.h"
#include "app/panes/uninstall/VTRLApplicationTableCellView.h"
#include "app/panes/uninstall/VTRLApplicationTitleValueTransformer.h"
#include "app/panes/uninstall/VTRLApplicationsFilterBar.h"
#include "app/panes/uninstall/VTRLProtectedAppPlaceholderView.h"
#include "app/services/stats/OrbeckStats.h"
#include "core/Classes/Additions/URLAdditions.h"
#include "core/protection/VTRLPathProtectionRevisor.h"
#include "core/search/VTRLApplicationsSearchController.h"
#include "core/support/VTRLLanguageAuxiliaries.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/UserDefaults.h"
#include "platform/system/TypeIdentifiers.h"
#include "platform/widgets/Workspace.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The process-wide state of the pane (main thread only).
int g_rememberedFilterType = -1;
// The one instance lives in the function and is handed out by reference, so callers read, assign
// and reset it through the call. It belongs to no pane: an application remembered here outlives
// the pane that selected it, and the next pane's reselectLastSelectedApplication() can pick it up.
VTRLApplicationBundlePtr& lastSelected()
{
    static VTRLApplicationBundlePtr application;
    return application;
}

// A model object of another class gives null, so callers test the result instead of the variant's
// type. A related file passed here, for instance, is no application.
VTRLApplicationBundlePtr applicationOf(const QVariant& value)
{
    return std::dynamic_pointer_cast<VTRLApplicationBundle>(VTRLModelObject::fromVariant(value));
}

// Compares the exact type rather than asking whether the value could be converted: a string that
// spells a URL does not count, and neither does an invalid variant. The item handling relies on
// this to tell places from records.
bool isURL(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<QUrl>();
}

QString textOf(const char* key)
{
    return KitStrings::localizedString(QString::fromLatin1(key));
}

} // namespace

// ---- Rules without views ---------------------------------------------------------------------

double VTRLApplicationsPaneController::constrainedWidth(double requiredWidth, double paneWidth,
                                                        double dividerThickness)
{
    // The minimum is applied last, so it wins over the half-pane limit in a narrow pane. With a
    // pane of 1001 and a divider of 1 the limit is 500: rows needing 620 get 500, rows needing
    // less than that get what they need, but not less than the minimum. A required width of 0,
    // before a row is measured, also gives the minimum.
    return std::max(kMinimumListWidth,
                    std::min(requiredWidth, std::round((paneWidth - dividerThickness) * 0.5)));
}

QVariant VTRLApplicationsPaneController::normalizedItem(const QVariant& item)
{
    if (!isURL(item))
        return item;
    const QString string = item.toUrl().toString();
    if (string.isEmpty() || string == QLatin1StringView("file:///") ||
        string == QLatin1StringView("file://localhost/") || !string.endsWith(QLatin1Char('/')))
        return item;
    return QUrl(string.chopped(1));
}

// Builds a fresh record from the place alone, without asking the search. It does not check that an
// application is there; searchPassedApplication() does that before a run starts. Protection and
// the last use date are set only when they can be obtained, otherwise the record keeps its
// defaults.
VTRLApplicationBundlePtr VTRLApplicationsPaneController::applicationWithURL(const QUrl& url)
{
    auto application = std::make_shared<VTRLApplicationBundle>();
    application->setURL(url);
    application->setIdentifier(platform::Bundle::atURL(url).bundleIdentifier());
    application->setDisplayName(VTRLLanguageAuxiliaries::displayNameForBundleAtURL(url));
    if (const VTRLPathProtectionRevisor* revisor = VTRLPathProtectionRevisor::revisor())
        application->setPathProtection(revisor->checkPathProtectionForURL(url, true));
    if (const std::optional<QDateTime> lastUsed = URLAdditions::lastUsedDate(url))
        application->setLastUsedDate(*lastUsed);
    return application;
}

// A URL item matches by place alone, a record by isEqual(). An item that is neither, such as an
// invalid variant, matches no application.
bool VTRLApplicationsPaneController::applicationMatchesItem(const VTRLApplicationBundle& application,
                                                            const QVariant& item)
{
    if (isURL(item))
        return application.url() == item.toUrl();
    const VTRLApplicationBundlePtr record = applicationOf(item);
    return record && application.isEqual(record);
}

// ---- Process-wide state ------------------------------------------------------------------------

int VTRLApplicationsPaneController::rememberedFilterType()
{
    return g_rememberedFilterType;
}

VTRLApplicationBundlePtr VTRLApplicationsPaneController::lastSelectedApplication()
{
    return lastSelected();
}

// -1 stands for "no filter remembered yet"; applyFirstFilterShowingApplications() then begins with
// the third-party filter. Panes already open keep their own filter and selection.
void VTRLApplicationsPaneController::resetProcessWideState()
{
    g_rememberedFilterType = -1;
    lastSelected().reset();
}

void VTRLApplicationsPaneController::registerValueTransformers()
{
    ValueTransformers::registerTransformer(QStringLiteral("VTRLApplicationTitleValueTransformer"),
                                           &VTRLApplicationTitleValueTransformer::transformedValue);
    ValueTransformers::registerTransformer(QStringLiteral("VTRLApplicationMiscInfoValueTransformer"),
                                           &VTRLApplicationMiscInfoValueTransformer::transformedValue);
}

VTRLApplicationsSearchController* VTRLApplicationsPaneController::applicationsSearch()
{
    return VTRLApplicationsSearchController::controller<VTRLApplicationsSearchController>();
}

// Goes through VTRLSortedMembers() so that the rows start from a repeatable order. Results that
// are not applications are left out, and the list is a new one that callers may keep.
QList<VTRLApplicationBundlePtr> VTRLApplicationsPaneController::publishedApplications()
{
    QList<VTRLApplicationBundlePtr> applications;
    for (const VTRLModelObjectPtr& result : VTRLSortedMembers(applicationsSearch()->results())) {
        if (auto application = std::dynamic_pointer_cast<VTRLApplicationBundle>(result))
            applications.append(std::move(application));
    }
    return applications;
}

// ---- Life ------------------------------------------------------------------------------------------

VTRLApplicationsPaneController::VTRLApplicationsPaneController(QWidget* container,
                                                               const VTRLPaneDescriptionPtr& description)
    : VTRLApplicationsPaneController(container, description, QVariant())
{}

// The order matters: openWithItem() uses m_list and m_outline without testing them, and both are
// made in buildView(), so the view has to be built by initWithContainer() first.
VTRLApplicationsPaneController::VTRLApplicationsPaneController(QWidget* container,
                                                               const VTRLPaneDescriptionPtr& description,
                                                               const QVariant& item)
    : m_paneDescription(description)
{
    initWithContainer(container);
    openWithItem(item);
}

// Takes the controllers off their views before anything is destroyed, so that neither stays behind
// as data source or delegate. The scroll view also lets go of its overlay, because that
// placeholder belongs to the pane and is destroyed a few lines below.
VTRLApplicationsPaneController::~VTRLApplicationsPaneController()
{
    if (m_list)
        m_list->setTableView(nullptr);
    if (m_outline)
        m_outline->setOutlineView(nullptr);
    if (m_applicationsScrollView)
        m_applicationsScrollView->setOverlay(nullptr);
    hideLoadingIndicator();
    // The placeholders and the legend go before the view tree that may hold one of them.
    delete m_applicationRatingDescriptionView;
    // A Qt parent deletes its children. A placeholder still sitting in the view tree when the tree
    // goes would be deleted there and then a second time by its unique_ptr, so they are reset here
    // explicitly.
    m_placeholderView.reset();
    m_noResultsPlaceholderView.reset();
    m_noSearchResultsPlaceholderView.reset();
    m_protectedAppPlaceholderView.reset();
}

QWidget* VTRLApplicationsPaneController::buildView()
{
    m_splitView = new VTRLSplitView(Qt::Horizontal);
    m_splitView->setChildrenCollapsible(false);
    m_applicationsSide = new QWidget;
    m_applicationsSide->setObjectName(QStringLiteral("applicationsSide"));
    m_relatedFilesSide = new QWidget;
    m_relatedFilesSide->setObjectName(QStringLiteral("relatedFilesSide"));
    for (QWidget* side : {m_applicationsSide, m_relatedFilesSide}) {
        // The pane gives the sides their widths; no content of theirs may refuse one.
        side->setMinimumSize(1, 1);
        m_splitView->addWidget(side);
        // No layout manages the sides. Their scroll views follow them only through the resize
        // events that eventFilter() receives, so a side without this filter would leave its
        // content at its first size.
        side->installEventFilter(this);
    }
    // Extra width goes to the related files (factor 1), while the list keeps its width (factor 0).
    // The exact split is set by splitViewResizeSubviewsWithOldSize() on each resize of the split
    // view.
    m_splitView->setStretchFactor(0, 0);
    m_splitView->setStretchFactor(1, 1);
    if (QSplitterHandle* handle = m_splitView->handle(1))
        handle->setEnabled(false);
    m_splitView->installEventFilter(this);

    // The list.
    m_applicationsScrollView = new VTRLBarHostingScrollView(m_applicationsSide);
    m_applicationsScrollView->setObjectName(QStringLiteral("applicationsScrollView"));
    m_applicationsTable = new VTRLTableView;
    m_applicationsTable->setObjectName(QStringLiteral("applicationsTable"));
    auto* column = new VTRLTableColumn(QStringLiteral("application"));
    m_applicationsTable->addTableColumn(column);
    m_applicationsTable->setHeaderHidden(true);
    // The one column is as wide as the list.
    m_applicationsTable->header()->setStretchLastSection(true);
    m_applicationsTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_applicationsTable->setRowHeight(int(VTRLApplicationTableCellView::kRowHeight));
    m_applicationsScrollView->setDocumentView(m_applicationsTable);
    m_optionsView = new VTRLApplicationsFilterBar;
    m_searchField = m_optionsView->searchField();
    m_filterPopUp = m_optionsView->filterPopUp();
    m_sortingPopUp = m_optionsView->sortingPopUp();

    // The outline.
    m_relatedFilesScrollView = new VTRLBarHostingScrollView(m_relatedFilesSide);
    m_relatedFilesScrollView->setObjectName(QStringLiteral("relatedFilesScrollView"));
    m_relatedFilesOutlineView = new VTRLOutlineView;
    m_relatedFilesOutlineView->setObjectName(QStringLiteral("relatedFilesOutlineView"));
    m_relatedFilesOutlineView->addTableColumn(new VTRLTableColumn(QStringLiteral("relatedFile")));
    m_relatedFilesOutlineView->setHeaderHidden(true);
    m_relatedFilesOutlineView->header()->setStretchLastSection(true);
    m_relatedFilesScrollView->setDocumentView(m_relatedFilesOutlineView);
    // Shown over the placeholder only; the pane keeps it while it is away.
    m_applicationRatingDescriptionView = new VTRLApplicationRatingDescriptionView;
    m_applicationRatingDescriptionView->setObjectName(QStringLiteral("applicationRatingDescriptionView"));

    // The callback gets the applications the list shows and passes them to the search as the ones
    // to treat first. It captures nothing, so it does not depend on the pane's lifetime.
    m_list = std::make_unique<VTRLApplicationsListController>(
        [](const VTRLObjectSet<VTRLApplicationBundle>& visible) {
            applicationsSearch()->setPriorizedApplications(visible);
        });
    connect(m_list.get(), &VTRLApplicationsListController::selectionDidChange, this,
            &VTRLApplicationsPaneController::listSelectionDidChange);
    connect(m_list.get(), &VTRLApplicationsListController::revealRequested, this,
            &VTRLApplicationsPaneController::reveal);
    m_list->setFilterPopUp(m_filterPopUp);
    m_list->setTableView(m_applicationsTable);
    m_outline = std::make_unique<VTRLApplicationsOutlineController>();
    connect(m_outline.get(), &VTRLApplicationsOutlineController::willChangeSelectedRelatedFiles, this,
            &VTRLApplicationsPaneController::announceWillChangeSelectedRelatedFiles);
    connect(m_outline.get(), &VTRLApplicationsOutlineController::didChangeSelectedRelatedFiles, this,
            &VTRLApplicationsPaneController::announceDidChangeSelectedRelatedFiles);
    connect(m_outline.get(), &VTRLApplicationsOutlineController::deleteRequested, this,
            &VTRLApplicationsPaneController::deleteRelatedFile);
    connect(m_outline.get(), &VTRLApplicationsOutlineController::revealRequested, this,
            &VTRLApplicationsPaneController::reveal);
    m_outline->setOutlineView(m_relatedFilesOutlineView);
    return m_splitView;
}

// Stands in for a layout: a resize of the split view sets the two widths, a resize of a side fits
// its scroll view, and a resize of a bar fits what lies in it. The later branches test their
// members because filters are installed before those views exist. Nothing is swallowed here; the
// base class decides what is returned.
bool VTRLApplicationsPaneController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        if (watched == m_splitView) {
            splitViewResizeSubviewsWithOldSize(m_splitView, static_cast<QResizeEvent*>(event)->oldSize());
        } else if (watched == m_applicationsSide) {
            m_applicationsScrollView->setGeometry(m_applicationsSide->rect());
            m_applicationsScrollView->layoutOverlay();
        } else if (watched == m_relatedFilesSide && m_relatedFilesScrollView) {
            m_relatedFilesScrollView->setGeometry(m_relatedFilesSide->rect());
        } else if (m_optionsView && watched == m_applicationsScrollView->barView()) {
            m_optionsView->setFrame(m_applicationsScrollView->barView()->rect());
        } else if (m_relatedFilesButtonBar && m_relatedFilesScrollView &&
                   watched == m_relatedFilesScrollView->barView()) {
            m_relatedFilesButtonBar->setGeometry(m_relatedFilesScrollView->barView()->rect());
            if (m_movedItemsLabel)
                placeMovedItemsLabel();
        }
    }
    return VTRLNibLoadingViewController::eventFilter(watched, event);
}

// Placeholders and controls are prepared first, because choosing a filter may already show a
// message. The item is then looked up in the list, and only after that is the search followed,
// since what followSearchForItem() does depends on whether the item was listed. The last selected
// application comes after that, so that it does not displace a passed item.
void VTRLApplicationsPaneController::openWithItem(const QVariant& passedItem)
{
    const QVariant item = normalizedItem(passedItem);
    m_requiredWidth = 0;
    makePlaceholders();
    prepareRelatedFilesSide();
    prepareFilterBar();
    connectListControls();
    applyFirstFilterShowingApplications();

    // Whatever the item selects changes the outline's ticked files.
    announceWillChangeSelectedRelatedFiles();
    QVariant application;
    const VTRLApplicationBundlePtr record = applicationOfItem(item, &application);
    const bool listed = showApplicationInList(record, application);
    // Closes the bracket opened before the item was looked up. Selecting a row can empty or refill
    // the outline, and observers of the ticked files need both announcements around the whole
    // change.
    announceDidChangeSelectedRelatedFiles();

    const bool nothingThere = followSearchForItem(record, application, listed);
    reselectLastSelectedApplication(nothingThere);
    updateButtonBar();
    // The search gets this delay to deliver before an empty list is explained. The method checks
    // the row count itself, so it does nothing when rows have arrived by then, and the timer is
    // dropped if the pane goes first.
    QTimer::singleShot(kNoSearchResultsPlaceholderDelay, this,
                       &VTRLApplicationsPaneController::showNoSearchResultsPlaceholderViewIfRequired);
}

void VTRLApplicationsPaneController::makePlaceholders()
{
    const auto makePlaceholder = [this](const char* info, const char* name) {
        auto view = std::make_unique<VTRLPanePlaceholderView>(QRect(), m_paneDescription);
        view->setObjectName(QString::fromLatin1(name));
        view->setInfoString(textOf(info));
        view->hide();
        return view;
    };
    m_placeholderView = makePlaceholder("_APPLICATIONS_PANE_PLACEHOLDER_INFO_STRING_", "placeholderView");
    m_noResultsPlaceholderView =
        makePlaceholder("_PANE_PLACEHOLDER_VIEW_NO_RESULTS_", "noResultsPlaceholderView");
    m_noSearchResultsPlaceholderView =
        makePlaceholder("_APPLICATIONS_PANE_NO_SEARCH_RESULTS_LABEL_", "noSearchResultsPlaceholderView");
    m_protectedAppPlaceholderView = std::make_unique<VTRLProtectedAppPlaceholderView>();
    m_protectedAppPlaceholderView->hide();
    if (m_applicationsScrollView)
        m_applicationsScrollView->setOverlay(m_noSearchResultsPlaceholderView.get());
}

void VTRLApplicationsPaneController::prepareRelatedFilesSide()
{
    if (m_applicationsTable)
        m_applicationsTable->deselectAll();
    if (m_relatedFilesScrollView) {
        QWidget* bar = m_relatedFilesScrollView->barView();
        // The button bar is a child of the scroll view's bar and is not resized with it by Qt, so
        // the event filter installed below keeps it as large as the bar.
        m_relatedFilesButtonBar = new VTRLButtonBar(bar);
        m_relatedFilesButtonBar->setObjectName(QStringLiteral("relatedFilesButtonBar"));
        m_relatedFilesButtonBar->setGeometry(bar->rect());
        m_relatedFilesButtonBar->show();
        bar->installEventFilter(this);
    }
    m_searchingRelatedFiles = false;
}

void VTRLApplicationsPaneController::prepareFilterBar()
{
    if (m_applicationsScrollView && m_optionsView) {
        QWidget* bar = m_applicationsScrollView->barView();
        m_optionsView->setParent(bar);
        m_optionsView->setFrame(bar->rect());
        m_optionsView->show();
        bar->installEventFilter(this);
    }
    if (m_filterPopUp) {
        m_filterPopUp->clear();
        for (const FilterRow& row : filterRows())
            m_filterPopUp->addItem(textOf(row.titleKey), row.tag);
        // The opened list is as wide as its longest title, the closed pop-up is not.
        m_filterPopUp->view()->setMinimumWidth(m_filterPopUp->view()->sizeHintForColumn(0) + 20);
        // Only a starting choice: applyFirstFilterShowingApplications() runs afterwards and moves
        // the pop-up to the filter it settles on.
        m_filterPopUp->setCurrentIndex(m_filterPopUp->findData(int(kFilterThirdParty)));
    }
    if (m_sortingPopUp) {
        m_sortingPopUp->clear();
        for (const FilterRow& row : sortingRows())
            m_sortingPopUp->addItem(textOf(row.titleKey), row.tag);
        m_sortingPopUp->view()->setMinimumWidth(m_sortingPopUp->view()->sizeHintForColumn(0) + 20);
        // A stored sorting without a row in the pop-up gives -1 here and shows the first row
        // instead. The stored value itself is not rewritten, so the list goes on being sorted by
        // it until the user picks a row.
        const int index = m_sortingPopUp->findData(sorting());
        m_sortingPopUp->setCurrentIndex(index >= 0 ? index : 0);
    }
    if (m_optionsView)
        m_optionsView->layoutSubviews();
}

// textEdited and activated are sent for the user's own input only. The setText() in updateItem()
// and the setCurrentIndex() in updateFilterUsingType() therefore do not come back through these
// connections. Signals such as textChanged or currentIndexChanged would make those calls filter
// the list again from within.
void VTRLApplicationsPaneController::connectListControls()
{
    m_list->registerRowViews();
    m_outline->registerRowViews();
    if (m_searchField)
        connect(m_searchField, &QLineEdit::textEdited, this,
                &VTRLApplicationsPaneController::controlTextDidChange);
    if (m_filterPopUp)
        connect(m_filterPopUp, &QComboBox::activated, this, &VTRLApplicationsPaneController::updateFilter);
    if (m_sortingPopUp)
        connect(m_sortingPopUp, &QComboBox::activated, this, &VTRLApplicationsPaneController::updateSorting);
}

// Tries up to three filters and stops at the first that tryInitialFilter() accepts. If the
// remembered filter has no rows after a completed search, the third-party filter is tried, then
// all applications. Each attempt really sets the filter, so the last one tried stays in force and
// becomes the remembered one.
void VTRLApplicationsPaneController::applyFirstFilterShowingApplications()
{
    const int remembered = g_rememberedFilterType;
    if (!tryInitialFilter(remembered == -1 ? int(kFilterThirdParty) : remembered) &&
        !tryInitialFilter(kFilterThirdParty))
        tryInitialFilter(kFilterAll);
    if (m_applicationsTable)
        m_applicationsTable->reloadData();
}

// Accepts three kinds of item: a URL, an application record, or a map with an "opener" and an
// "application" that is one of the other two. On return, *application is valid exactly when the
// result is not null, and holds the URL or record to match rows against. The caller must pass a
// pointer that is not null.
VTRLApplicationBundlePtr VTRLApplicationsPaneController::applicationOfItem(const QVariant& item,
                                                                           QVariant* application)
{
    *application = item;
    if (item.metaType() == QMetaType::fromType<QVariantMap>()) {
        const QVariantMap map = item.toMap();
        m_opener = map.value(QStringLiteral("opener")).toString();
        *application = map.value(QStringLiteral("application"));
    }
    // openWithItem() normalized the item as a whole, which does nothing for a URL inside a map.
    // The URL taken out of the map therefore has its trailing slash removed here.
    if (isURL(*application)) {
        *application = normalizedItem(*application);
        const QUrl url = application->toUrl();
        if (url.isEmpty() || !url.isValid()) {
            *application = QVariant();
            return nullptr;
        }
        return applicationWithURL(url);
    }
    VTRLApplicationBundlePtr record = applicationOf(*application);
    if (!record)
        *application = QVariant();
    return record;
}

// Sets a filter that should show the record before sorting and selecting, because
// selectMatchingApplications() looks only at rows the filter lets through. The record decides the
// filter, while the item as passed decides the match: a URL by place, a record by equality.
// Returns whether a row was found; false does not mean that the application does not exist.
bool VTRLApplicationsPaneController::showApplicationInList(const VTRLApplicationBundlePtr& record,
                                                           const QVariant& application)
{
    if (!record) {
        sortApplications();
        return false;
    }
    if (record->isRelic())
        updateFilterUsingType(kFilterRelics);
    else
        chooseFilterForApplication(*record);
    sortApplications();
    const bool found = selectMatchingApplications(application);
    // A relic found in the list is noted so that reselectLastSelectedApplication() leaves it
    // selected. A relic that was not found is noted by searchPassedApplication() instead.
    if (found && record->isRelic())
        m_passedRelicApplication = record;
    return found;
}

// Returns true only when the item's place holds no application. That answer keeps the no-results
// message from being replaced by the last selected application. An unusable item or one already
// listed returns false, and so does a passed application whose own run was started.
bool VTRLApplicationsPaneController::followSearchForItem(const VTRLApplicationBundlePtr& record,
                                                         const QVariant& application, bool listed)
{
    VTRLApplicationsSearchController* search = applicationsSearch();
    // The pane becomes a delegate before any search is started, so results that arrive during the
    // start are not missed.
    search->addDelegate(this);
    if (!record) {
        search->startSearch();
        showPlaceholderView();
        return false;
    }
    if (listed) {
        // The search may have been stopped by another pane's item; it follows the
        // applications installed and removed while the pane is open.
        search->startSearch();
        return false;
    }
    return !searchPassedApplication(record, application);
}

// Does nothing when a passed item is still awaited, a passed relic was noted, or the item's place
// was empty. Otherwise the last selected application is selected at once if it has a row; noting
// it in m_passedApp lets pathSearchControllerDidAddResult() recognise it if it comes as a result.
void VTRLApplicationsPaneController::reselectLastSelectedApplication(bool nothingThere)
{
    // An item with no application at its place keeps its no-results message.
    if (m_passedApp.isValid() || !lastSelected() || m_passedRelicApplication || nothingThere)
        return;
    m_passedApp = VTRLModelObject::variant(lastSelected());
    const int row = m_list->rowOfApplication(lastSelected());
    if (row >= 0)
        m_list->selectRows({row}, true);
}

// Sets the filter and says whether it may stay. An empty list counts against a filter only once
// the search has run; before that it says nothing about the filter, so the first one tried is
// accepted.
bool VTRLApplicationsPaneController::tryInitialFilter(int type)
{
    updateFilterUsingType(type);
    return !applicationsSearch()->didRun() || m_list->model().rowCount() > 0;
}

void VTRLApplicationsPaneController::chooseFilterForApplication(const VTRLApplicationBundle& application)
{
    updateFilterUsingType(filterTypeForApplication(application));
}

bool VTRLApplicationsPaneController::selectMatchingApplications(const QVariant& item)
{
    bool found = false;
    for (int row = 0; row < m_list->model().rowCount(); ++row) {
        if (applicationMatchesItem(*m_list->model().applicationAt(row), item)) {
            m_list->selectRows({row}, true);
            found = true;
        }
    }
    return found;
}

bool VTRLApplicationsPaneController::isApplicationAtURL(const QUrl& url)
{
    namespace Types = platform::TypeIdentifiers;
    return url.isLocalFile() && Types::conformsTo(Types::typeOfFileAtPath(url.toLocalFile(), true),
                                                  QLatin1String(Types::kApplication));
}

bool VTRLApplicationsPaneController::searchPassedApplication(const VTRLApplicationBundlePtr& application,
                                                             const QVariant& item)
{
    // A relic is not tested for an application on disk, as the other items are below. Its record
    // is what the run needs, and m_passedApp holds that record rather than a URL.
    if (application->isRelic()) {
        m_passedRelicApplication = application;
        m_passedApp = VTRLModelObject::variant(application);
        startRelicItemRun(application);
        return true;
    }
    const QUrl url = isURL(item) ? item.toUrl() : application->url();
    if (!isApplicationAtURL(url)) {
        // No application there (nothing at all, or a folder or file of another kind): no
        // record is made up for it. The right side says that nothing was found rather than
        // staying blank or showing another application's files, and the list goes on
        // following the installed applications.
        if (m_applicationsTable)
            m_applicationsTable->deselectAll();
        hideLoadingIndicator();
        showNoResultsPlaceholderViewIfNeeded();
        applicationsSearch()->startSearch();
        return false;
    }
    // From here the awaited application is known by its place. pathSearchControllerDidAddResult()
    // tells the two kinds of m_passedApp apart by type and compares a URL with the result's URL.
    // The run starts whether or not a row with this URL is already listed.
    m_passedApp = url;
    for (int row = 0; row < m_list->model().rowCount(); ++row) {
        if (m_list->model().applicationAt(row)->url() == url) {
            m_list->selectRows({row}, false);
            break;
        }
    }
    startURLItemRun(url);
    return true;
}

// Undoes the addDelegate(this) of followSearchForItem(). The destructor does not touch the
// search's delegates, so a pane has to be closed through here before it goes away.
void VTRLApplicationsPaneController::willBeClosed()
{
    if (m_relatedFilesButtonBar)
        m_relatedFilesButtonBar->setButtons({});
    VTRLApplicationsSearchController* search = applicationsSearch();
    search->stopSearch(false);
    search->removeDelegate(this);
}

// Shows another item in a pane that is already open. The search is stopped first, and each way out
// starts it again: directly for an unusable item, for one found in the list and for a place
// without an application, otherwise when the item run completes. A new exit must do the same, or
// the list stops following installed applications.
void VTRLApplicationsPaneController::updateItem(const QVariant& passedItem)
{
    VTRLApplicationsSearchController* search = applicationsSearch();
    // The item runs below start the search again when they complete.
    search->stopSearch();
    QVariant item = normalizedItem(passedItem);
    // Forgets an application the pane was still waiting for. Otherwise its late arrival could take
    // the selection away from the new item.
    m_passedApp = QVariant();

    VTRLApplicationBundlePtr record;
    if (isURL(item)) {
        const QUrl url = item.toUrl();
        if (url.isValid() && !url.isEmpty())
            record = applicationWithURL(url);
    } else {
        record = applicationOf(item);
    }
    if (!record) {
        // Nothing this pane can show: the list goes on as it was.
        search->startSearch();
        return;
    }

    // The application is shown whatever the search words were.
    if (m_searchField && !m_searchField->text().isEmpty())
        m_searchField->setText(QString());
    // Comes after the search field is cleared, because updateFilterUsingType() reads the field's
    // text when it sets the filter. In the other order, the old words could go on hiding the
    // application.
    chooseFilterForApplication(*record);
    sortApplications();
    if (selectMatchingApplications(item)) {
        // No item run follows to start the search again.
        search->startSearch();
        return;
    }

    searchPassedApplication(record, item);
}

// ---- Loading indicator -----------------------------------------------------------------------------

void VTRLApplicationsPaneController::showLoadingIndicator()
{
    // Calling this while an indicator is up keeps that one, so runs that follow each other closely
    // do not stack several. hideLoadingIndicator() sets the pointer back to null, which is what
    // allows the next one.
    if (m_loadingIndicator || !m_relatedFilesSide)
        return;
    m_loadingIndicator = new VTRLLoadingIndicator;
    m_loadingIndicator->setObjectName(QStringLiteral("loadingIndicator"));
    m_loadingIndicator->setText(textOf("_APPLICATIONS_PANE_SEARHCING_RELATED_FILES_LABEL_"));
    PaneOverlays::putOnTop(m_loadingIndicator, m_relatedFilesSide);
}

void VTRLApplicationsPaneController::hideLoadingIndicator()
{
    if (!m_loadingIndicator)
        return;
    m_loadingIndicator->removeFromSuperview();
    delete m_loadingIndicator;
    m_loadingIndicator = nullptr;
}

// ---- Filters and sorting ------------------------------------------------------------------------------

void VTRLApplicationsPaneController::controlTextDidChange()
{
    // The filter type stays as it is and only the words changed; updateFilterUsingType() reads
    // them from the search field itself.
    updateFilterUsingType(m_list->model().filterType());
    sortApplications();
}

void VTRLApplicationsPaneController::updateFilter()
{
    if (!m_filterPopUp)
        return;
    updateFilterUsingType(m_filterPopUp->currentData().toInt());
    sortApplications();
}

void VTRLApplicationsPaneController::updateSorting()
{
    if (!m_sortingPopUp)
        return;
    // The choice is written before sorting because sortApplications() does not take it as an
    // argument: it reads it back through sorting(). The stored value is therefore the one source
    // of the order, and a pane opened later starts with it.
    platform::UserDefaults::standard().setValue(QString::fromLatin1(kSortingDefaultsKey),
                                                m_sortingPopUp->currentData().toInt());
    sortApplications();
}

int VTRLApplicationsPaneController::sorting()
{
    const QVariant stored =
        platform::UserDefaults::standard().value(QString::fromLatin1(kSortingDefaultsKey));
    return stored.isValid() ? stored.toInt() : int(kSortingName);
}

// The way through which each filter change goes, by the user, by a passed item or by new search
// words. It keeps the pop-up, the remembered type, the model and the empty-list message in step,
// then deals with the selection. It does not set the sorting; callers that need the stored order
// call sortApplications() afterwards.
void VTRLApplicationsPaneController::updateFilterUsingType(int type)
{
    if (m_filterPopUp && m_filterPopUp->currentData().toInt() != type)
        m_filterPopUp->setCurrentIndex(m_filterPopUp->findData(type));
    g_rememberedFilterType = type;

    // The rows afresh from what the search publishes now.
    m_list->model().setApplications(publishedApplications());
    m_list->model().setFilter(type, m_searchField ? m_searchField->text() : QString());

    if (m_list->model().rowCount() > 0)
        hideNoSearchResultsPlaceholderView();
    else
        showNoSearchResultsPlaceholderViewIfRequired();
    if (m_applicationsTable)
        m_applicationsTable->reloadData();

    // Three cases: a selected application that passes the filter and has a row is selected at its
    // new row; one that passes but has no row leaves things as they are; one the filter hides is
    // dropped together with its outline, and the placeholder returns.
    if (m_selectedApplication) {
        if (m_list->model().accepts(*m_selectedApplication)) {
            const int row = m_list->rowOfApplication(m_selectedApplication);
            if (row >= 0)
                m_list->selectRows({row}, false);
        } else {
            // The rows kept their places, not their applications: none stays selected.
            if (m_applicationsTable)
                m_applicationsTable->deselectAll();
            clearSelectedApplication();
            showPlaceholderView();
        }
    }

    m_list->priorizeApps();
}

void VTRLApplicationsPaneController::sortApplications()
{
    m_list->model().setSorting(sorting());
    showSortedRows();
}

// The row is looked up after the model has been sorted and the table reloaded, since the view
// selects by row number. An application that moved from row 3 to row 7 would otherwise leave the
// selection on whatever now stands in row 3.
void VTRLApplicationsPaneController::showSortedRows()
{
    if (m_applicationsTable)
        m_applicationsTable->reloadData();
    if (m_selectedApplication) {
        const int row = m_list->rowOfApplication(m_selectedApplication);
        if (row >= 0)
            m_list->selectRows({row}, false);
    }
    m_list->priorizeApps();
}

// ---- Results of the applications search -----------------------------------------------------------

void VTRLApplicationsPaneController::pathSearchControllerDidAddResult(VTRLPathSearchController* controller,
                                                                      const VTRLModelObjectPtr& result)
{
    Q_UNUSED(controller)
    const VTRLApplicationBundlePtr application = std::dynamic_pointer_cast<VTRLApplicationBundle>(result);
    if (!application)
        return;
    // Results come by the thousand: each waits for the next pass of the event loop, where
    // everything that came meanwhile is listed at once (listPendingResults()). Only a
    // result that may be the application the pane waits for is listed at once.
    if (!m_passedApp.isValid()) {
        m_pendingApplications.append(application);
        scheduleListing();
        return;
    }
    // What came earlier is listed before this result, so the selection and the rows used below
    // take those results into account.
    listPendingResults();
    const VTRLApplicationBundlePtr passedRecord = applicationOf(m_passedApp);
    const bool passedURL = isURL(m_passedApp) && m_passedApp.toUrl() == application->url();

    // The passed application gets a filter that shows it; any other one the filter hides
    // only joins the model's source.
    if ((passedURL || (passedRecord && passedRecord->isEqual(application))) &&
        !m_list->model().accepts(*application))
        chooseFilterForApplication(*application);
    // The pane goes on waiting in this case: m_passedApp is left as it was, and no selection or
    // message changes.
    if (!m_list->model().accepts(*application)) {
        m_list->model().addApplication(application);
        return;
    }

    // The passed application is selected when it comes, else the selection is kept. An
    // empty identifier names no application: such records are matched by their place
    // instead.
    announceWillChangeSelectedRelatedFiles();
    // The match for selecting is wider than the one for the filter above. A passed record is
    // recognised by its identifier, so the same application at another place is selected too, but
    // only isEqual() or the same URL makes the pane change its filter for it.
    QList<VTRLApplicationBundlePtr> toSelect;
    const bool isPassed =
        passedURL || (passedRecord && (passedRecord->identifier().isEmpty()
                                           ? passedRecord->isEqual(application)
                                           : passedRecord->identifier() == application->identifier()));
    if (isPassed) {
        hidePlaceholderView();
        showLoadingIndicator();
        toSelect = {application};
    } else {
        toSelect = m_list->selectedApplications();
    }

    m_list->model().addApplication(application);
    sortApplications();
    if (m_applicationsTable)
        m_applicationsTable->reloadData();

    // The list side widens to what the new row needs.
    noteRequiredWidths({application}, QDeadlineTimer(kListingSlice));
    m_list->selectRows(m_list->indexesOfApplications(toSelect), true);
    announceDidChangeSelectedRelatedFiles();

    // The right side says "nothing found" until the application it waited for comes:
    // another one listed meanwhile leaves it as it is, rather than blank.
    m_passedApp = QVariant();
    // By now m_passedApp is empty, whether or not this was the awaited application. Later results
    // therefore take the quick path into m_pendingApplications until something sets m_passedApp
    // again.
    hideNoSearchResultsPlaceholderView();
    if (isPassed)
        hideNoResultsPlaceholderView();
}

void VTRLApplicationsPaneController::pathSearchControllerDidRemoveResult(VTRLPathSearchController* controller,
                                                                         const VTRLModelObjectPtr& result)
{
    Q_UNUSED(controller)
    // What came before it is listed first, so that it leaves with whatever it was listed as;
    // what still waits goes unlisted.
    listPendingResults();
    m_pendingApplications.removeIf([&result](const VTRLApplicationBundlePtr& pending) {
        return pending == result || pending->isEqual(result);
    });
    // Read before the removal, while the selected rows still stand for the right applications. The
    // rows are found again from these applications afterwards, because those below the removed one
    // have moved up.
    const QList<VTRLApplicationBundlePtr> selected = m_list->selectedApplications();
    announceWillChangeSelectedRelatedFiles();
    m_list->model().removeApplication(result);
    if (m_applicationsTable)
        m_applicationsTable->reloadData();
    announceDidChangeSelectedRelatedFiles();
    m_list->selectRows(m_list->indexesOfApplications(selected), false);
    // A removal may take the widest row away, so the width is worked out anew here;
    // noteRequiredWidths() could only make it larger.
    updateRequiredWidth();
}

void VTRLApplicationsPaneController::pathSearchControllerDidUpdateResult(VTRLPathSearchController* controller,
                                                                         const VTRLModelObjectPtr& result)
{
    Q_UNUSED(controller)
    // Size reports come one by one while the search sizes what it found: moved to their
    // places on the next pass, together.
    if (!result)
        return;
    // Several reports for the same object within one pass become one entry, and its row is moved
    // once. Comparing pointers is enough for this, since the repeated reports concern the same
    // record.
    if (std::none_of(m_pendingUpdates.cbegin(), m_pendingUpdates.cend(),
                     [&result](const VTRLModelObjectPtr& pending) { return pending == result; }))
        m_pendingUpdates.append(result);
    scheduleListing();
}

// The flag keeps a single timer waiting however many results arrive before the event loop gets to
// it. Without it, a thousand results would queue a thousand calls.
void VTRLApplicationsPaneController::scheduleListing()
{
    if (m_listingScheduled)
        return;
    m_listingScheduled = true;
    QTimer::singleShot(0, this, &VTRLApplicationsPaneController::listPendingResults);
}

void VTRLApplicationsPaneController::listPendingResults()
{
    // Cleared first, because scheduleListing() below would otherwise see it set and drop the
    // request for the rest. The method is also called directly, ahead of its timer; when that
    // timer then fires with nothing pending, it returns at the next test.
    m_listingScheduled = false;
    if (m_pendingApplications.isEmpty() && m_pendingUpdates.isEmpty())
        return;
    const QList<VTRLApplicationBundlePtr> selected = m_list->selectedApplications();
    // Results the filter hides only join the list's source.
    const bool adding = std::any_of(m_pendingApplications.cbegin(), m_pendingApplications.cend(),
                                    [this](const VTRLApplicationBundlePtr& application) {
                                        return m_list->model().accepts(*application);
                                    });
    // The announcements are made only if a pending application passes the filter, judged over the
    // whole queue before it is cut into slices. A batch that adds only hidden applications causes
    // none.
    if (adding)
        announceWillChangeSelectedRelatedFiles();

    // Each added application at its place, each updated one moved to its place (a size
    // report moves it in the order by size), as the filter now says; the stored order
    // first, should it have changed. Thousands of additions are listed a slice at a time,
    // the rest on the next pass.
    if (m_list->model().sorting() != sorting())
        m_list->model().setSorting(sorting());
    const QDeadlineTimer slice(kListingSlice);
    QList<VTRLApplicationBundlePtr> added;
    // The clock is checked after a chunk, so each pass lists at least one and the queue is certain
    // to shrink. If a chunk were 200 and 450 applications were waiting, the chunks would be 200,
    // 200 and 50, with the loop free to stop after any of them. What remains keeps its order of
    // arrival.
    while (!m_pendingApplications.isEmpty()) {
        const qsizetype count = std::min<qsizetype>(m_pendingApplications.size(), kListingChunk);
        added += m_list->model().addApplications(m_pendingApplications.first(count));
        m_pendingApplications.remove(0, count);
        if (slice.hasExpired())
            break;
    }
    // The waiting updates are taken out of the member before the model works on them, so the list
    // is already empty for reports that come next. Unlike additions, they are all handled in one
    // pass.
    m_list->model().updateApplications(std::exchange(m_pendingUpdates, {}));
    if (!m_pendingApplications.isEmpty())
        scheduleListing();

    if (m_applicationsTable)
        m_applicationsTable->reloadData();
    // The selection stays on its applications; a new row shows the last of them.
    m_list->selectRows(m_list->indexesOfApplications(selected), !added.isEmpty());
    m_list->priorizeApps();

    if (adding)
        announceDidChangeSelectedRelatedFiles();
    if (!added.isEmpty())
        hideNoSearchResultsPlaceholderView();
    // The list side widens to what the new rows need, measured in what is left of the
    // slice.
    noteRequiredWidths(added, slice);
}

void VTRLApplicationsPaneController::noteRequiredWidths(const QList<VTRLApplicationBundlePtr>& applications,
                                                        const QDeadlineTimer& slice)
{
    m_unmeasuredApplications.append(applications);
    measureRequiredWidths(slice);
}

// Only widens: it starts from the present width and takes the larger of that and each measured
// row. With 240 so far and rows of 220 and 310, the result is 310, and the split view is adjusted
// once at the end rather than for each row. Narrowing is left to updateRequiredWidth().
void VTRLApplicationsPaneController::measureRequiredWidths(const QDeadlineTimer& slice)
{
    // Measuring a row lays its texts out: thousands of new rows are measured a slice at a
    // time, each pass of the event loop taking the next, so that the window is served
    // between them. At least one row a slice.
    double required = m_requiredWidth;
    bool measured = false;
    while (!m_unmeasuredApplications.isEmpty()) {
        if (measured && slice.hasExpired()) {
            // One continuation is enough, since it works on the shared queue. The flag prevents
            // several callers, each running out of time, from starting chains of timers side by
            // side.
            if (!m_measuringScheduled) {
                m_measuringScheduled = true;
                QTimer::singleShot(0, this, [this] {
                    m_measuringScheduled = false;
                    measureRequiredWidths(QDeadlineTimer(kListingSlice));
                });
            }
            break;
        }
        const VTRLApplicationBundlePtr application = m_unmeasuredApplications.takeFirst();
        // An application that was removed or filtered out while it waited needs no measuring. It
        // does not count as this pass's row either, so the loop goes on to one that is still
        // listed.
        if (m_list->rowOfApplication(application) < 0)
            continue;
        const double width = m_list->requiredWidthOfApplication(application);
        // The key is only an address, while the entry holds a reference that does not keep the
        // application alive. That lets updateRequiredWidth() see that an application is gone and
        // drop its width.
        m_rowWidths.insert(application.get(), {application, width});
        required = std::max(required, width);
        measured = true;
    }
    if (required != m_requiredWidth) {
        m_requiredWidth = required;
        updateSplitView();
    }
}

void VTRLApplicationsPaneController::updateRequiredWidth()
{
    // The widest row left: measured rows from what they measured, the others once measured.
    // An application that is gone takes its width along.
    m_rowWidths.removeIf([](const auto& entry) { return entry.value().application.expired(); });
    // Starts from zero, so that the list can become narrower: if rows of 310 and 240 were measured
    // and the first is removed, 240 remains. Entries of destroyed applications were dropped just
    // before, because a new application could be allocated at an old address and be given the
    // wrong width.
    double required = 0;
    QList<VTRLApplicationBundlePtr> unmeasured;
    for (const VTRLApplicationBundlePtr& application : m_list->model().rows()) {
        const auto measured = m_rowWidths.constFind(application.get());
        if (measured != m_rowWidths.cend())
            required = std::max(required, measured->width);
        else
            unmeasured.append(application);
    }
    m_requiredWidth = required;
    updateSplitView();
    // The split view already has the width of the measured rows. Measuring the others can only
    // widen it from there, at once or over later passes.
    if (!unmeasured.isEmpty())
        noteRequiredWidths(unmeasured, QDeadlineTimer(kListingSlice));
}

// ---- Split view ----------------------------------------------------------------------------------------

QRect VTRLApplicationsPaneController::splitViewEffectiveRectForDrawnRectOfDividerAtIndex(
    VTRLSplitView* splitView, const QRect& proposed, const QRect& drawn, int dividerIndex) const
{
    // An empty rectangle leaves no place where the divider could be grabbed. This goes with the
    // handle disabled in buildView(): the widths come from constrainedWidth(), not from dragging.
    Q_UNUSED(splitView)
    Q_UNUSED(proposed)
    Q_UNUSED(drawn)
    Q_UNUSED(dividerIndex)
    return QRect();
}

double VTRLApplicationsPaneController::constrainedWidth() const
{
    // Without a view the width counts as 0, the half-pane limit falls below zero and the result is
    // the minimum list width.
    const double width = view() ? view()->width() : 0.0;
    return constrainedWidth(m_requiredWidth, width, VTRLSplitView::dividerThickness());
}

// Works from the present size only. With a split view of 1000, a list of 300 and a handle of 1,
// the related files get 699. At a width of 200 the same list would leave -101, which is raised to
// 0. A null split view is accepted because updateSplitView() may pass one.
void VTRLApplicationsPaneController::splitViewResizeSubviewsWithOldSize(VTRLSplitView* splitView,
                                                                        const QSize& oldSize)
{
    Q_UNUSED(oldSize)
    if (!splitView)
        return;
    const int left = int(constrainedWidth());
    const int right = std::max(0, splitView->width() - left - splitView->handleWidth());
    splitView->setSizes({left, right});
}

void VTRLApplicationsPaneController::updateSplitView()
{
    splitViewResizeSubviewsWithOldSize(m_splitView, m_splitView ? m_splitView->size() : QSize());
}

// ---- Placeholders ---------------------------------------------------------------------------------------

void VTRLApplicationsPaneController::keepOnlyRelatedFilesScrollView()
{
    // Clears the related-files side, so that at most one message stands there; the methods that
    // show one call this first. The message over the applications list is not touched, as it
    // depends on the filter and the search words.
    PaneOverlays::takeAway(m_placeholderView.get());
    PaneOverlays::takeAway(m_noResultsPlaceholderView.get());
    PaneOverlays::takeAway(m_protectedAppPlaceholderView.get());
    PaneOverlays::takeAway(m_applicationRatingDescriptionView);
    hideLoadingIndicator();
}

// The placeholder goes in first, because the legend is then placed above it. Both are taken away
// together by hidePlaceholderView().
void VTRLApplicationsPaneController::showPlaceholderView()
{
    keepOnlyRelatedFilesScrollView();
    putOverRelatedFiles(m_placeholderView.get());
    // The legend lays itself out across its parent's width.
    PaneOverlays::putAbove(m_applicationRatingDescriptionView, m_placeholderView.get(), false);
}

void VTRLApplicationsPaneController::hidePlaceholderView()
{
    PaneOverlays::takeAway(m_placeholderView.get());
    PaneOverlays::takeAway(m_applicationRatingDescriptionView);
}

// Shows a message only when the outline has no groups, so callers must fill or clear the outline
// first. A selected application with the SystemPath bit in its protection gets the
// protected-application message; with another application, or none selected, it is the general
// one.
void VTRLApplicationsPaneController::showNoResultsPlaceholderViewIfNeeded()
{
    if (!m_outline->items().isEmpty())
        return;
    keepOnlyRelatedFilesScrollView();
    const bool systemApplication = m_selectedApplication && (m_selectedApplication->pathProtection() &
                                                             VTRLPathProtectionRevisor::SystemPath);
    putOverRelatedFiles(systemApplication ? static_cast<QWidget*>(m_protectedAppPlaceholderView.get())
                                          : m_noResultsPlaceholderView.get());
}

void VTRLApplicationsPaneController::putOverRelatedFiles(QWidget* placeholder)
{
    // Over the related files but not over their bar, whose buttons stay in reach; the
    // scroll view keeps it there through resizes.
    PaneOverlays::putAbove(placeholder, m_relatedFilesScrollView, false);
    m_relatedFilesScrollView->setOverlay(placeholder);
    m_relatedFilesScrollView->layoutOverlay();
}

void VTRLApplicationsPaneController::hideNoResultsPlaceholderView()
{
    PaneOverlays::takeAway(m_protectedAppPlaceholderView.get());
    PaneOverlays::takeAway(m_noResultsPlaceholderView.get());
}

void VTRLApplicationsPaneController::hideProtectedAppPlaceholderView()
{
    PaneOverlays::takeAway(m_protectedAppPlaceholderView.get());
}

// Words in the search field come first: with words and no rows the message is the general one,
// whatever the filter. Without words, only the relics and incompatible filters have a message, and
// an empty list under another filter stays plain. The method only ever shows; taking a message
// away is up to hideNoSearchResultsPlaceholderView().
void VTRLApplicationsPaneController::showNoSearchResultsPlaceholderViewIfRequired()
{
    if (!m_noSearchResultsPlaceholderView || !m_applicationsScrollView)
        return;
    const bool emptyText = !m_searchField || m_searchField->text().isEmpty();
    QString message;
    if (m_list->model().rowCount() == 0) {
        if (emptyText && m_list->model().filterType() == kFilterRelics)
            message = textOf("_APPLICATIONS_PANE_NO_RELIC_APPS_WARNING_LABEL_");
        else if (emptyText && m_list->model().filterType() == kFilterIncompatible)
            message = textOf("_APPLICATIONS_PANE_NO_INCOMPATIBLE_APPS_WARNING_LABEL_");
        else if (!emptyText)
            message = textOf("_PANE_PLACEHOLDER_VIEW_NO_RESULTS_");
    }
    if (message.isEmpty())
        return;
    m_noSearchResultsPlaceholderView->setInfoString(message);
    PaneOverlays::putAbove(m_noSearchResultsPlaceholderView.get(), m_applicationsScrollView, false);
    m_applicationsScrollView->layoutOverlay();
}

void VTRLApplicationsPaneController::hideNoSearchResultsPlaceholderView()
{
    PaneOverlays::takeAway(m_noSearchResultsPlaceholderView.get());
}

// ---- Revealing -------------------------------------------------------------------------------------------

void VTRLApplicationsPaneController::reveal(const QVariant& object)
{
    // Both the list and the outline send their reveal requests here, so the object is read as a
    // path rather than as an application or a related file. Other objects and URLs that are not
    // local are ignored.
    const auto path = std::dynamic_pointer_cast<VTRLPath>(VTRLModelObject::fromVariant(object));
    if (path && path->url().isLocalFile())
        platform::Workspace::selectFile(path->url().toLocalFile());
}

// ---- Selection and the related-files runs -----------------------------------------------------------------

void VTRLApplicationsPaneController::listSelectionDidChange()
{
    VTRLApplicationsSearchController* search = applicationsSearch();
    const int row = m_applicationsTable->selectedRow();
    const VTRLApplicationBundlePtr rowApplication = m_list->model().applicationAt(row);
    const bool rowHoldsSelected =
        rowApplication && m_selectedApplication &&
        (rowApplication == m_selectedApplication || rowApplication->isEqual(m_selectedApplication));

    // Another row: the selected application's files are no longer wanted. The same
    // row again (a reselection after a reload) changes nothing.
    if (m_selectedApplication && !rowHoldsSelected)
        search->cancelRelatedFileSearch();
    if (rowApplication && rowHoldsSelected)
        return;

    // The placeholder stands for no selection, and a selection takes every message away;
    // the application selected last is remembered again only for one row alone.
    hideProtectedAppPlaceholderView();
    lastSelected().reset();
    if (row < 0) {
        showPlaceholderView();
    } else {
        hidePlaceholderView();
        hideNoResultsPlaceholderView();
        // What the last batch moved was said until now.
        if (!m_movedItemsText.isEmpty())
            sayWhatWasMoved({});
    }

    // One application selected: its related files are searched. Several, or none: the
    // outline is empty.
    const QList<VTRLApplicationBundlePtr> selected = m_list->selectedApplications();
    const bool firstIsSelected =
        !selected.isEmpty() && m_selectedApplication &&
        (selected.first() == m_selectedApplication || selected.first()->isEqual(m_selectedApplication));
    if (!firstIsSelected) {
        hideLoadingIndicator();
        // Runs before the new application is noted, because it resets m_selectedApplication. The
        // outline is emptied here too, so the old files do not remain visible while the new ones
        // are searched, or when several rows are selected.
        clearSelectedApplication();
        if (selected.size() == 1) {
            m_selectedApplication = selected.first();
            lastSelected() = m_selectedApplication;
            startSelectionRun();
        }
    }

    updateButtonBar();
}

// Drops the application and its groups between the two announcements, so that observers see one
// change of the ticked files. The table's own selection is not touched; callers that need it
// cleared do so themselves.
void VTRLApplicationsPaneController::clearSelectedApplication()
{
    announceWillChangeSelectedRelatedFiles();
    m_selectedApplication.reset();
    m_outline->clearItems();
    announceDidChangeSelectedRelatedFiles();
}

// Calls the run at once, or after the user has answered the question. The answer itself is ignored
// and the setting read afterwards, when the search starts. The pane may be gone by then, in which
// case the run is dropped. The runs hold a guarded pointer of their own as well, because their
// completions come later still.
void VTRLApplicationsPaneController::runAfterConsent(
    std::function<void(VTRLApplicationsSearchController* search, bool useKwivo)> run)
{
    const QPointer<VTRLApplicationsPaneController> pane(this);
    // The community service is used as the user says when the search starts.
    auto start = [pane, run = std::move(run)] {
        if (pane)
            run(applicationsSearch(), VTRLKwivoAuxiliaries::kwivoIsEnabled());
    };
    if (VTRLKwivoAuxiliaries::shouldAskForKwivoUsgae())
        VTRLKwivoAuxiliaries::askForKwivoUsage([start = std::move(start)](bool) { start(); });
    else
        start();
}

namespace {

// The start of a run: the loading indicator when the run shows one, searchingRelatedFiles.
VTRLApplicationsSearchController::StartBlock runStart(QPointer<VTRLApplicationsPaneController> pane,
                                                      bool showsIndicator)
{
    // The block can run after the pane has gone, so it holds a guarded pointer and then does
    // nothing. What it sets, the indicator and the searching state, is undone by
    // finishRelatedFilesRun().
    return [pane, showsIndicator] {
        if (!pane)
            return;
        if (showsIndicator)
            pane->showLoadingIndicator();
        pane->setSearchingRelatedFiles(true);
    };
}

} // namespace

// Used for a passed relic. On completion the outline is filled for the application selected at
// that moment, then the applications search is started again, because updateItem() stops it before
// an item run.
void VTRLApplicationsPaneController::startRelicItemRun(const VTRLApplicationBundlePtr& relic)
{
    const QPointer<VTRLApplicationsPaneController> pane(this);
    runAfterConsent([pane, relic](VTRLApplicationsSearchController* search, bool useKwivo) {
        search->searchRelatedFilesForApplication(relic, useKwivo, runStart(pane, true), [pane] {
            if (!pane)
                return;
            pane->finishRelatedFilesRun();
            applicationsSearch()->startSearch();
        });
    });
}

// Differs from the relic run in that it shows no loading indicator of its own and counts the
// finished search in the statistics. The application handed to the completion is not used:
// finishRelatedFilesRun() shows the files of the selected one.
void VTRLApplicationsPaneController::startURLItemRun(const QUrl& url)
{
    const QPointer<VTRLApplicationsPaneController> pane(this);
    runAfterConsent([pane, url](VTRLApplicationsSearchController* search, bool useKwivo) {
        search->searchRelatedFilesForApplicationAtURL(
            url, useKwivo, runStart(pane, false), [pane](const VTRLApplicationBundlePtr&) {
                if (!pane)
                    return;
                if (OrbeckStats* stats = OrbeckStats::sharedStats())
                    stats->incrementCounterForStatsKey(QString::fromLatin1(kRelatedFilesSearchCountKey));
                pane->finishRelatedFilesRun();
                applicationsSearch()->startSearch();
            });
    });
}

// The application is captured now, since the selection may change while the user is asked or the
// search runs. If A is selected and then B, A's completion finds B selected and returns, leaving
// the indicator and the searching state to B's run. The applications search is not started again
// here, because a selection does not stop it.
void VTRLApplicationsPaneController::startSelectionRun()
{
    const VTRLApplicationBundlePtr application = m_selectedApplication;
    if (!application)
        return;
    const QList<VTRLApplicationBundlePtr> selected = m_list->selectedApplications();
    const VTRLApplicationBundlePtr firstSelected = selected.isEmpty() ? nullptr : selected.first();
    const QPointer<VTRLApplicationsPaneController> pane(this);
    runAfterConsent(
        [pane, application, firstSelected](VTRLApplicationsSearchController* search, bool useKwivo) {
            search->searchRelatedFilesForApplication(
                application, useKwivo, runStart(pane, true), [pane, firstSelected] {
                    // A late completion of an application no longer selected changes nothing.
                    if (!pane || !pane->m_selectedApplication || !firstSelected ||
                        !(pane->m_selectedApplication == firstSelected ||
                          pane->m_selectedApplication->isEqual(firstSelected)))
                        return;
                    pane->finishRelatedFilesRun();
                });
        });
}

// Expects a selected application; reload() returns early without one.
void VTRLApplicationsPaneController::startReloadRun()
{
    const VTRLApplicationBundlePtr application = m_selectedApplication;
    const QPointer<VTRLApplicationsPaneController> pane(this);
    runAfterConsent([pane, application](VTRLApplicationsSearchController* search, bool useKwivo) {
        search->searchRelatedFilesForApplication(application, useKwivo, runStart(pane, true), [pane] {
            if (pane)
                pane->finishRelatedFilesRun();
        });
    });
}

// Throws away the stored files and the shown groups before searching again, while the application
// stays selected. Changing the selection instead would go through listSelectionDidChange(), which
// ignores the same application chosen again.
void VTRLApplicationsPaneController::reload()
{
    if (!m_selectedApplication)
        return;
    m_selectedApplication->setRelatedFiles(std::nullopt);
    m_outline->clearItems();
    startReloadRun();
}

// The order matters: the outline is filled before the message is chosen, because
// showNoResultsPlaceholderViewIfNeeded() looks at its groups. The searching state is cleared last,
// so whoever observes it finds the new ticked files already in place. Without a selected
// application the outline stays as it is.
void VTRLApplicationsPaneController::finishRelatedFilesRun()
{
    announceWillChangeSelectedRelatedFiles();
    hideLoadingIndicator();
    if (m_selectedApplication)
        m_outline->showRelatedFilesOfApplication(*m_selectedApplication);
    showNoResultsPlaceholderViewIfNeeded();
    announceDidChangeSelectedRelatedFiles();
    setSearchingRelatedFiles(false);
}

// The member is set before the change is announced, so that an observer reading it back gets the
// new value.
void VTRLApplicationsPaneController::setSearchingRelatedFiles(bool searching)
{
    m_searchingRelatedFiles = searching;
    didChangeValueForKey(QString::fromLatin1(kSearchingRelatedFilesKey));
}

// The two announcements belong together and enclose a change: this one goes out as a signal while
// the old ticked files are still in place, the other as a change of the selected-files key once
// the new ones are. A path that returns between them would leave observers waiting for the second.
void VTRLApplicationsPaneController::announceWillChangeSelectedRelatedFiles()
{
    emit willChangeSelectedRelatedFiles();
}

void VTRLApplicationsPaneController::announceDidChangeSelectedRelatedFiles()
{
    didChangeValueForKey(QString::fromLatin1(kSelectedRelatedFilesKey));
}
