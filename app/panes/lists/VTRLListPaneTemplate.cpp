/*
 * Runs a pane that lists what a search finds, with a member record of flags, keys and names
 * choosing what differs between panes. The constructor builds the table, fills the array
 * controller from results the search already holds and then, for the usual member, joins the
 * search as a delegate and starts it. From there the search's callbacks add and remove rows and
 * switch the overlays. Deleting hands the selection to the shared path operation controller and
 * reports the outcome to the search, not to the table. Closing leaves the search before stopping
 * it, so later callbacks do not reach the pane.
 */
#include "app/panes/lists/VTRLListPaneTemplate.h"

#include "app/dialogs/VTRLMessageDialog.h"
#include "app/kit/bindings/KeyValueCoding.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLLocationValueTransformer.h"
#include "app/kit/bindings/VTRLSortDescriptor.h"
#include "app/kit/cells/VTRLCellViewElement.h"
#include "app/kit/cells/VTRLPathTableCellView.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/kit/drawing/VTRLIconValueTransformer.h"
#include "app/kit/drawing/ValueTransformers.h"
#include "app/kit/tables/VTRLArrayControllerModel.h"
#include "app/kit/tables/VTRLTableColumn.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/views/VTRLBarHostingScrollView.h"
#include "app/kit/views/VTRLBarView.h"
#include "app/kit/views/VTRLButtonBar.h"
#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/kit/views/VTRLLoadingIndicator.h"
#include "app/kit/views/VTRLQuickLookPreviewItem.h"
#include "app/kit/views/VTRLSortController.h"
#include "app/operations/VTRLPathOperationController.h"
#include "app/panes/common/PaneOverlays.h"
#include "app/panes/common/RepeatedTitles.h"
#include "app/panes/common/VTRLPanePlaceholderView.h"
#include "app/services/stats/OrbeckStats.h"
#include "app/shell/pane/VTRLPaneHost.h"
#include "app/shell/window/FillingContainer.h"
#include "app/svg/SVGData.h"

#include "core/files/VTRLFileManager.h"
#include "core/model/VTRLMobileDeviceBackup.h"
#include "core/model/VTRLPath.h"
#include "core/protection/VTRLPathProtectionRevisor.h"
#include "core/support/VTRLUserPreferencesAuxiliaries.h"

#include "platform/system/PackageOwnership.h"
#include "platform/widgets/Workspace.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QMenu>

namespace {

// A column identifier ties together the table column, the model's column and the cell view
// factory, so the same constant has to be used in all three places.
constexpr char kNameColumn[] = "name";
constexpr char kInfoColumn[] = "info";
constexpr char kVersionColumn[] = "version";
constexpr char kLocalizedFilenameKey[] = "localizedFilename";
constexpr char kDisplayNameKey[] = "displayName";
constexpr int kInfoColumnWidth = 240;
constexpr int kVersionColumnWidth = 140;

using KitStrings::text;

// Gives null for a model object that is not a VTRLPath; the callers here test for that before
// using the path.
std::shared_ptr<VTRLPath> pathOf(const QVariant& object)
{
    return std::dynamic_pointer_cast<VTRLPath>(VTRLModelObject::fromVariant(object));
}

// Why a locked item stays: the package that installed it, else the system it belongs to.
QString lockedReason(const VTRLPath& path)
{
    // cleanPath drops a trailing slash, so a folder's URL ending in "/share/foo/" is looked up as
    // "/share/foo".
    const platform::PackageOwner owner =
        platform::PackageOwnership::shared().ownerOf(QDir::cleanPath(path.url().toLocalFile()));
    // Anything but a named Debian package, an unknown owner included, gets the system text below.
    if (owner.kind == platform::PackageOwner::Kind::Debian && !owner.name.isEmpty())
        return KitStrings::localizedFormat(QStringLiteral("_LIST_PANE_PACKAGE_ITEM_TOOLTIP_"), {owner.name});
    return text("_LIST_PANE_SYSTEM_ITEM_TOOLTIP_");
}

// Where a listed item lies: its name in its folder's name; its name in its folder's whole
// path where another row shows its title too, so that the two can be told apart.
QVariant locationOf(const QVariant& object, const RepeatedTitles* titles)
{
    const auto path = pathOf(object);
    // Both rows of a repeated title come through here, as each repeats the other. An empty folder
    // text falls through to the ordinary location.
    if (path && titles && titles->repeatsTitleOf(object)) {
        const QString folder = RepeatedTitles::folderText(path->url());
        if (!folder.isEmpty())
            return KitStrings::localizedFormat(QStringLiteral("_LOCATION_FORMAT_"),
                                               {path->localizedFilename(), folder});
    }
    return VTRLLocationValueTransformer::transformedValue(object);
}

// The name column: the item's icon, its name and, under it, where it lies.
class NameCellView : public VTRLPathTableCellView
{
public:
    // Builds the elements once and binds them to key paths; the row's object arrives later through
    // setObjectValue, which also decides whether the shield shows.
    NameCellView(const QString& nameKeyPath, std::shared_ptr<const RepeatedTitles> titles)
    {
        m_lock = addSVGView(QStringLiteral("lock"), SVGData::svgNamed(QStringLiteral("Shield.svg")));
        // Drawn to its frame, not at the picture's own size.
        m_lock->setUseViewPortScale(true);
        m_lock->setHidden(true);
        m_icon = addImageView(QStringLiteral("icon"));
        m_icon->bindValue(QStringLiteral("self"), &VTRLIconValueTransformer::transformedValue);
        m_name = addTextField(QStringLiteral("name"));
        m_name->textCell()->setFont(KitStyle::font(QStringLiteral("Helvetica"), 14));
        m_name->textCell()->setTextColor(KitStyle::textGreyColor());
        m_name->textCell()->setLineBreakMode(KitStyle::LineBreakMode::TruncateMiddle);
        m_name->bindValue(nameKeyPath);
        m_location = addTextField(QStringLiteral("location"));
        m_location->textCell()->setFont(KitStyle::font(QStringLiteral("Helvetica"), 11));
        m_location->textCell()->setTextColor(KitStyle::secondaryGreyColor());
        m_location->textCell()->setLineBreakMode(KitStyle::LineBreakMode::TruncateMiddle);
        // The cell shares ownership of the title counter, so the binding stays usable even after
        // the pane has let go of its own reference.
        m_location->bindValue(QStringLiteral("self"), [titles = std::move(titles)](const QVariant& object) {
            return locationOf(object, titles.get());
        });
        mapTextFieldColors();
    }

    // A locked item (one that belongs to the system): a shield at the end of its name, its
    // icon faded, and why in the tool tip.
    void setObjectValue(const QVariant& value) override
    {
        VTRLPathTableCellView::setObjectValue(value);
        const bool locked = VTRLListPaneTemplate::isLocked(value);
        m_lock->setHidden(!locked);
        m_icon->setAlphaValue(locked ? kLockedIconAlpha : 1.0);
        // layoutElements reads whether the shield is hidden, so it has to run after setHidden;
        // otherwise the texts would keep the width that suited the previous object.
        layoutElements(bounds());
    }

    QString toolTip() const override
    {
        const QString own = VTRLPathTableCellView::toolTip();
        const auto path = pathOf(objectValue());
        if (!path || !VTRLListPaneTemplate::isLocked(objectValue()))
            return own;
        // The reason is looked up when the tip is asked for and not when the row is filled, so
        // filling the list needs no package lookup.
        return own + u'\n' + lockedReason(*path);
    }

    // Lays out from both edges inward, the texts taking what is left. In bounds 300 wide from x 0,
    // the icon spans 6 to 38 and the texts start at 44. Without the shield they end at 294 and are
    // 250 wide; with it, the shield starts at 276, the texts end at 270 and are 226 wide.
    void layoutElements(const QRectF& bounds) override
    {
        constexpr qreal kIconSide = 32;
        constexpr qreal kMargin = 6;
        constexpr qreal kLockSide = 18;
        m_icon->setFrame(
            QRectF(bounds.x() + kMargin, bounds.center().y() - kIconSide / 2, kIconSide, kIconSide));
        const qreal x = m_icon->frame().right() + kMargin;
        qreal right = bounds.right() - kMargin;
        if (!m_lock->isHidden()) {
            m_lock->setFrame(
                QRectF(right - kLockSide, bounds.center().y() - kLockSide / 2, kLockSide, kLockSide));
            right = m_lock->frame().left() - kMargin;
        }
        // A column narrower than the icon, shield and margins would give a negative width, so it
        // is held at 0.
        const qreal width = std::max<qreal>(0, right - x);
        const qreal nameHeight = QFontMetricsF(m_name->textCell()->font()).height();
        const qreal locationHeight = QFontMetricsF(m_location->textCell()->font()).height();
        // The two lines and the gap of 2 are centred as one block: heights 16 and 13 make 31, so
        // the block starts 15.5 above the centre.
        const qreal top = bounds.center().y() - (nameHeight + 2 + locationHeight) / 2;
        m_name->setFrame(QRectF(x, top, width, nameHeight));
        m_location->setFrame(QRectF(x, top + nameHeight + 2, width, locationHeight));
    }

private:
    static constexpr qreal kLockedIconAlpha = 0.45;

    VTRLCellViewElement* m_lock = nullptr;
    VTRLCellViewElement* m_icon = nullptr;
    VTRLCellViewElement* m_name = nullptr;
    VTRLCellViewElement* m_location = nullptr;
};

// The columns beside the name: one line, right-aligned, the object's value at the key path
// through the member's transformer.
class InfoCellView : public VTRLPathTableCellView
{
public:
    // With the default key path the transformer receives the whole object, as for the info column;
    // the version column passes its own key path, and the transformer then receives just that
    // value.
    explicit InfoCellView(const ValueTransformers::Transformer& transformer,
                          const QString& keyPath = QStringLiteral("self"))
    {
        m_info = addTextField(QStringLiteral("info"));
        m_info->textCell()->setFont(KitStyle::font(QStringLiteral("Helvetica"), 12));
        m_info->textCell()->setTextColor(KitStyle::secondaryGreyColor());
        m_info->textCell()->setAlignment(Qt::AlignRight);
        m_info->bindValue(keyPath, transformer);
        mapTextFieldColors();
    }

    void layoutElements(const QRectF& bounds) override
    {
        constexpr qreal kMargin = 10;
        const qreal height = QFontMetricsF(m_info->textCell()->font()).height();
        // The margin is taken off the right side only, where the aligned text ends: a 240 wide
        // column leaves 230 for the text.
        m_info->setFrame(QRectF(bounds.x(), bounds.center().y() - height / 2,
                                std::max<qreal>(0, bounds.width() - kMargin), height));
    }

private:
    VTRLCellViewElement* m_info = nullptr;
};

} // namespace

// The steps depend on each other: the view first, then the bar and the sort popover that use it,
// then the stored results, then the overlays and, for most flag combinations, the search. A member
// without a search factory leaves m_search null, which the later uses test for.
VTRLListPaneTemplate::VTRLListPaneTemplate(const Member& member, QWidget* container,
                                           const VTRLPaneDescriptionPtr& description)
    : m_member(member), m_paneDescription(description), m_search(member.search ? member.search() : nullptr)
{
    // This member's search may already hold results from an earlier opening: the ones it
    // reports again from now on are listed once (see pathSearchControllerDidAddResult).
    if (hasFlag(StartsSearchFirst))
        becomeDelegateAndStartSearch();
    // buildView must have run by the time this returns: the scroll view and the array controller
    // it makes are used below without a null check.
    initWithContainer(container);

    // The bar under the list.
    VTRLBarView* bar = m_scrollView->barView();
    // Before the bar's own filter, so that the bar's scaling runs first and this sets the
    // exact bounds after it (filters run last installed first).
    bar->installEventFilter(this);
    // This initial geometry holds until the bar view is resized; from then on eventFilter copies
    // the new bounds.
    m_buttonBar = new VTRLButtonBar(bar);
    m_buttonBar->setGeometry(bar->rect());
    // Made after the view may have been shown in its container.
    m_buttonBar->show();

    // The sort popover.
    m_sortController = new VTRLSortController(this);
    m_sortController->setController(m_arrayController);
    m_sortController->setAutosaveName(QLatin1String(m_member.sortAutosaveName));
    if (m_member.dateSortKey)
        m_sortController->setOptions(
            {{QLatin1String(kLocalizedFilenameKey), QStringLiteral("_SORT_FILENAME_LABEL_")},
             {QLatin1String(m_member.dateSortKey), QStringLiteral("_SORT_DATE_LABEL_")},
             {QStringLiteral("filesize"), QStringLiteral("_SORT_SIZE_LABEL_")}});
    else
        m_sortController->setOptions(
            {{QLatin1String(kLocalizedFilenameKey), QStringLiteral("_SORT_FILENAME_LABEL_")},
             {QStringLiteral("filesize"), QStringLiteral("_SORT_SIZE_LABEL_")}});
    // A backup whose date is unknown comes after the dated ones, whichever way they go.
    if (hasFlag(DeviceBackups))
        m_sortController->setMissingValuesLastKeys({QStringLiteral("date")});
    // Comes after the controller, the saved name, the options and the missing-value keys, so that
    // it sees them all. The sort descriptors set further down replace any order it gives the list.
    m_sortController->update();

    // Delete, enabled while something is selected.
    auto* deleteButton = new VTRLButtonBarButton;
    deleteButton->setObjectName(QStringLiteral("deleteButton"));
    deleteButton->barCell()->setSvgData(SVGData::svgNamed(QStringLiteral("DeleteIcon.svg")));
    deleteButton->barCell()->setTitle(text("_DELETE_"));
    deleteButton->setButtonAlignment(0);
    deleteButton->setUseAlternateColor(true);
    // By the time of a click the derived object is complete, so an override of deleteSelection,
    // such as the kernel extensions pane's, is what runs.
    connect(deleteButton, &VTRLButtonBarButton::clicked, this, [this] { deleteSelection(); });
    m_deleteButton = deleteButton;
    // updateDeleteToolTip does nothing while m_deleteButton is null, so it has to follow the
    // assignment.
    updateDeleteToolTip();
    // A proxied member, or one that sets its own bar, puts these two there with its own.
    if (!hasFlag(Proxied) && !hasFlag(SetsItsOwnBar))
        m_buttonBar->setButtons({deleteButton, m_sortController->buttonBarButton()});
    deleteButton->validateWithObjects({QVariant::fromValue<QObject*>(m_arrayController)},
                                      {QStringLiteral("selectedObjects.@count")});

    // The saved sort choice shows in the popover; the list keeps this order until the user
    // changes it there.
    if (hasFlag(DeviceBackups)) {
        // The date decides first, and the display name orders only backups whose dates compare
        // equal or are both missing.
        m_arrayController->setSortDescriptors(
            {VTRLSortDescriptor(QStringLiteral("date"), true).withMissingValuesLast(),
             VTRLSortDescriptor(QLatin1String(kDisplayNameKey), true,
                                VTRLSortDescriptor::Comparison::LocalizedCaseInsensitive)});
    } else {
        m_arrayController->setSortDescriptors(
            {VTRLSortDescriptor(QLatin1String(kLocalizedFilenameKey), true,
                                VTRLSortDescriptor::Comparison::LocalizedCaseInsensitive)});
    }

    // Fills the list with what an earlier run found, in one batch, so a reopened pane need not
    // wait for the search to report the same objects again. A pane that opens its own way does
    // this itself if it wants it.
    if (m_search && !hasFlag(OpensItsOwnWay)) {
        QVariantList results;
        for (const VTRLModelObjectPtr& result : VTRLSortedMembers(m_search->results()))
            results.append(VTRLModelObject::variant(result));
        m_arrayController->addObjects(results);
    }

    m_placeholderView = std::make_unique<VTRLPanePlaceholderView>(QRect(), description);
    m_placeholderView->setInfoString(noResultsText());
    // The placeholder exists from here on, but no overlay is shown and the search is neither
    // joined nor started; that is left to the derived pane.
    if (hasFlag(OpensItsOwnWay))
        return;
    // A proxied member also stops short of joining or starting the search, but an earlier run that
    // found nothing is shown at once.
    if (hasFlag(Proxied)) {
        showNoResultsPlaceholderViewIfNeeded();
        return;
    }
    // The search was already joined and started at the top, so only the overlays are left to do.
    if (hasFlag(StartsSearchFirst)) {
        showLoadingAndProgressIndicatorIfNeeded();
        showNoResultsPlaceholderViewIfNeeded();
        return;
    }
    // The overlays go up before the search starts, because the first result takes them away. Shown
    // afterwards, they could cover a row that had already been reported.
    showNoResultsPlaceholderViewIfNeeded();
    showLoadingAndProgressIndicatorIfNeeded();
    becomeDelegateAndStartSearch();
}

// Joins before starting, so that nothing reported during the start is missed. A second call keeps
// the one registration but starts the search again.
void VTRLListPaneTemplate::becomeDelegateAndStartSearch()
{
    if (!m_search)
        return;
    becomeSearchDelegate();
    m_search->startSearch();
}

// m_searchDelegate keeps the pane registered once however often this is called, and tells the
// destructor whether a registration is left to take back.
void VTRLListPaneTemplate::becomeSearchDelegate()
{
    if (!m_search || m_searchDelegate)
        return;
    m_search->addDelegate(this);
    m_searchDelegate = true;
}

void VTRLListPaneTemplate::showLoadingAndProgressIndicatorIfNeeded()
{
    // These members show what the last run found while the search runs again.
    if ((hasFlag(MobileDevice) || hasFlag(StartsSearchFirst)) && m_search && m_search->didRun())
        return;
    // Reached by members with neither flag even when the list was filled from an earlier run, and
    // by the flagged ones until their search has run once.
    showLoadingAndProgressIndicator();
}

VTRLListPaneTemplate::~VTRLListPaneTemplate()
{
    // The search can outlive the pane, as its results from an earlier opening show, so it must not
    // keep a pointer to it. After willBeClosed the flag is false and this is skipped.
    if (m_searchDelegate && m_search)
        m_search->removeDelegate(this);
    // The overlays before the view that may hold them.
    m_loadingIndicator.reset();
    m_placeholderView.reset();
    if (m_table) {
        // Should the table outlive the pane, it must not call back through either of these
        // pointers.
        m_table->setDelegate(nullptr);
        m_table->setQuickLookPreviewDataSource(nullptr);
    }
}

// Makes the whole view tree along with the array controller, the title counter and the model.
// Order matters in several places: the counter's connection comes before the model, and the
// selection model and header are touched only after the model is set.
QWidget* VTRLListPaneTemplate::buildView()
{
    auto* view = new QWidget;
    view->resize(800, 500);
    m_scrollView = new VTRLBarHostingScrollView(view);
    m_scrollView->setObjectName(QStringLiteral("scrollView"));
    m_scrollView->setGeometry(view->rect());
    FillingContainer::keepFilling(m_scrollView);

    m_arrayController = new VTRLArrayController(this);
    m_arrayController->setObjectName(QLatin1String(m_member.controllerName));
    // The name column and the title counter must share this key. If they differed, rows showing
    // the same title might not be counted as repeated.
    const QString nameKey = QLatin1String(hasFlag(DeviceBackups) ? kDisplayNameKey : kLocalizedFilenameKey);
    // Counted afresh before the table hears of a change of the list.
    const QPointer<VTRLArrayController> rows = m_arrayController;
    // The closure holds a guarded pointer, so a cell that still owns the counter after the array
    // controller is gone gets an empty list and not a dangling one.
    m_repeatedTitles = std::make_shared<RepeatedTitles>(
        [rows] { return rows ? rows->arrangedObjects() : QVariantList(); },
        [nameKey](const QVariant& object) {
            return KeyValueCoding::valueForKeyPath(object, nameKey).toString();
        });
    // Qt runs directly connected slots in the order they were connected, so this has to stay above
    // the making of the model. Otherwise rows could be redrawn from stale counts.
    connect(m_arrayController, &VTRLArrayController::arrangedObjectsChanged, this,
            [titles = m_repeatedTitles] { titles->invalidate(); });
    m_table = new VTRLTableView;
    m_table->setObjectName(QLatin1String(m_member.tableName));
    m_table->setHeaderHidden(true);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setRowHeight(kRowHeight);
    auto* nameColumn = new VTRLTableColumn(QLatin1String(kNameColumn));
    nameColumn->setResizingMask(VTRLTableColumn::AutoresizingMask);
    auto* infoColumn = new VTRLTableColumn(QLatin1String(kInfoColumn));
    infoColumn->setResizingMask(VTRLTableColumn::NoResizing);
    m_table->addTableColumn(nameColumn);
    m_table->addTableColumn(infoColumn);
    infoColumn->setWidth(kInfoColumnWidth);
    // Both the flag and a transformer name are needed. The result governs the table column, the
    // model's column, the header section and the cell factory alike, so section 2 is touched below
    // only when it exists.
    const bool versions = hasFlag(VersionColumn) && m_member.versionTransformerName;
    if (versions) {
        auto* versionColumn = new VTRLTableColumn(QLatin1String(kVersionColumn));
        versionColumn->setResizingMask(VTRLTableColumn::NoResizing);
        m_table->addTableColumn(versionColumn);
        versionColumn->setWidth(kVersionColumnWidth);
    }

    // The transformer is looked up once, now, so it has to be registered under the member's name
    // before the pane is built.
    const ValueTransformers::Transformer info =
        ValueTransformers::named(QLatin1String(m_member.infoTransformerName));
    // The order has to match that of the table columns added above, since the header below
    // addresses the sections by number: 0 for name, 1 for info, 2 for version.
    QList<VTRLArrayControllerModel::Column> columns = {
        {QLatin1String(kNameColumn), nameKey}, {QLatin1String(kInfoColumn), QStringLiteral("self"), info}};
    const ValueTransformers::Transformer version =
        versions ? ValueTransformers::named(QLatin1String(m_member.versionTransformerName))
                 : ValueTransformers::Transformer();
    if (versions)
        columns.append({QLatin1String(kVersionColumn), QStringLiteral("version"), version});
    auto* model = new VTRLArrayControllerModel(m_arrayController, columns, m_table);
    // The system's own items are listed to be seen, never to be chosen.
    model->setSelectableTest([](const QVariant& object) { return !isLocked(object); });
    m_table->setModel(model);
    // Setting a model gives a Qt item view a new selection model, so the view's selection model is
    // fetched only after setModel.
    model->setSelectionModel(m_table->selectionModel());
    if (QHeaderView* header = m_table->header()) {
        // The name takes whatever the fixed columns leave: of 800 pixels, 560 beside the info
        // column alone and 420 with versions as well. The last section must not stretch, or it
        // would compete for that space.
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        header->setSectionResizeMode(1, QHeaderView::Fixed);
        header->setStretchLastSection(false);
        header->resizeSection(1, kInfoColumnWidth);
        if (versions) {
            header->setSectionResizeMode(2, QHeaderView::Fixed);
            header->resizeSection(2, kVersionColumnWidth);
        }
    }
    // Each call makes a fresh cell, while all the name cells share one title counter and so one
    // count over the list.
    m_table->registerCellViewFactory(QLatin1String(kNameColumn), [nameKey, titles = m_repeatedTitles] {
        return std::make_unique<NameCellView>(nameKey, titles);
    });
    m_table->registerCellViewFactory(QLatin1String(kInfoColumn),
                                     [info] { return std::make_unique<InfoCellView>(info); });
    if (versions)
        m_table->registerCellViewFactory(QLatin1String(kVersionColumn), [version] {
            return std::make_unique<InfoCellView>(version, QStringLiteral("version"));
        });
    m_table->setDelegate(this);
    m_table->setQuickLookPreviewDataSource(this);
    m_scrollView->setDocumentView(m_table);
    return view;
}

bool VTRLListPaneTemplate::eventFilter(QObject* watched, QEvent* event)
{
    // The filter is installed just before the button bar is made, so a resize may find m_buttonBar
    // still null. The event is not consumed; it goes on to the base class.
    if (event->type() == QEvent::Resize && m_scrollView && watched == m_scrollView->barView() && m_buttonBar)
        m_buttonBar->setGeometry(m_scrollView->barView()->rect());
    return VTRLNibLoadingViewController::eventFilter(watched, event);
}

QString VTRLListPaneTemplate::noResultsText() const
{
    const Member::NoResults& noResults = m_member.noResults;
    // A text of the member's own needs both the key and the folder function; with either one
    // absent the general text is used. The folders are asked for at the time of the call.
    if (!noResults.textKey || !noResults.folders)
        return text("_PANE_PLACEHOLDER_VIEW_NO_RESULTS_");
    return SearchedFolders::text(noResults.textKey, noResults.folders(), noResults.reading);
}

// MobileDevice members follow the choice made through setMoveFilesToTrash; for others that choice
// is stored but changes nothing. The tool tip and deleteSelection both ask here, so what the tip
// announces is what is requested.
int VTRLListPaneTemplate::deleteOperation() const
{
    if (hasFlag(MobileDevice))
        return m_moveFilesToTrash ? VTRLPathOperationController::kMoveToTrashOperation
                                  : VTRLPathOperationController::kDeleteOperation;
    return m_member.deleteOperation;
}

void VTRLListPaneTemplate::setMoveFilesToTrash(bool move)
{
    m_moveFilesToTrash = move;
    updateDeleteToolTip();
}

void VTRLListPaneTemplate::updateDeleteToolTip()
{
    // The rows are selected, not ticked, and an outright delete cannot be undone: the tip says
    // which of the two happens.
    if (m_deleteButton)
        m_deleteButton->setToolTip(
            text(deleteOperation() == VTRLPathOperationController::kMoveToTrashOperation
                     ? "_TOOLTIP_DELETE_SELECTED_TO_TRASH_"
                     : "_TOOLTIP_DELETE_SELECTED_"));
}

void VTRLListPaneTemplate::willBeClosed()
{
    if (m_buttonBar)
        m_buttonBar->setButtons({});
    if (m_search) {
        // Leaving the search before stopping it means pathSearchControllerDidStop does not reach a
        // pane that is closing; that is why the progress indicator is hidden by hand at the end.
        m_search->removeDelegate(this);
        // Tells the destructor that the registration is already gone.
        m_searchDelegate = false;
        // The wait serves events meanwhile.
        if (hasFlag(WaitsOnClose))
            m_search->stopSearch();
        else
            m_search->stopSearch(false);
    }
    // The pane hears no more of the search: its row in the group pane stops spinning now.
    hideProgressIndicator();
}

// ---- Overlays -----------------------------------------------------------------------------------

void VTRLListPaneTemplate::showNoResultsPlaceholderViewIfNeeded()
{
    // It takes a finished run with no results: before the first run an empty list says nothing
    // yet. The search's results are tested, not the table's rows.
    if (!m_search || !m_search->didRun() || !m_search->results().empty())
        return;
    PaneOverlays::putAbove(m_placeholderView.get(), m_scrollView);
}

void VTRLListPaneTemplate::hideNoResultsPlaceholderView()
{
    PaneOverlays::takeAway(m_placeholderView.get());
}

// The two indicators go up together but come down apart: the first result removes the one over the
// list, while the one in the group pane stays until the search stops or the pane closes.
void VTRLListPaneTemplate::showLoadingAndProgressIndicator()
{
    PaneOverlays::showLoadingIndicator(m_loadingIndicator, text(m_member.loadingTextKey), m_scrollView);
    PaneOverlays::showGroupProgressIndicator(m_paneDescription);
}

void VTRLListPaneTemplate::hideLoadingIndicator()
{
    PaneOverlays::hideLoadingIndicator(m_loadingIndicator);
}

void VTRLListPaneTemplate::hideProgressIndicator()
{
    PaneOverlays::hideGroupProgressIndicator(m_paneDescription);
}

// ---- The search ---------------------------------------------------------------------------------

void VTRLListPaneTemplate::pathSearchControllerDidAddResult(VTRLPathSearchController* controller,
                                                            const VTRLModelObjectPtr& result)
{
    Q_UNUSED(controller)
    const QVariant object = VTRLModelObject::variant(result);
    // An index of -1 means the object is not listed yet. One already there, say at index 3 from an
    // earlier run, is not added twice, but the overlays are still taken away for it.
    if (KeyValueCoding::indexesOfObjects(m_arrayController->content(), {object}).value(0, -1) < 0)
        m_arrayController->addObject(object);
    hideNoResultsPlaceholderView();
    hideLoadingIndicator();
}

void VTRLListPaneTemplate::pathSearchControllerDidRemoveResult(VTRLPathSearchController* controller,
                                                               const VTRLModelObjectPtr& result)
{
    Q_UNUSED(controller)
    m_arrayController->removeObject(VTRLModelObject::variant(result));
    showNoResultsPlaceholderViewIfNeeded();
}

void VTRLListPaneTemplate::pathSearchControllerDidStop(VTRLPathSearchController* controller)
{
    Q_UNUSED(controller)
    showNoResultsPlaceholderViewIfNeeded();
    // A run that found nothing arrives here with the loading indicator possibly still up, since no
    // result has removed it; the placeholder put up above is what then stays.
    hideProgressIndicator();
    hideLoadingIndicator();
}

// ---- Table --------------------------------------------------------------------------------------

std::unique_ptr<VTRLTableCellView>
VTRLListPaneTemplate::tableViewViewForTableColumnRow(VTRLTableView* table, VTRLTableColumn* column, int row)
{
    Q_UNUSED(row)
    if (!table || !column)
        return nullptr;
    // The identifier selects the factory registered for that column in buildView.
    return table->makeViewWithIdentifier(column->identifier());
}

bool VTRLListPaneTemplate::isLocked(const QVariant& object)
{
    const auto path = pathOf(object);
    // Tests one bit, so other protection flags may be set beside it. An object that is not a path
    // counts as unlocked.
    return path && (path->pathProtection() & VTRLPathProtectionRevisor::SystemPath) != 0;
}

// Asks the same question as the model's selectable test, from the table's side; both should change
// together if the rule does.
bool VTRLListPaneTemplate::tableViewShouldSelectRow(VTRLTableView* table, int row)
{
    Q_UNUSED(table)
    return !isLocked(m_arrayController->arrangedObjects().value(row));
}

// Locked rows get the menu too, as its one item only reveals the file and changes nothing.
bool VTRLListPaneTemplate::tableViewShouldOpenMenuForRow(VTRLTableView* table, int row)
{
    Q_UNUSED(table)
    return row >= 0;
}

QMenu* VTRLListPaneTemplate::tableViewMenuForRow(VTRLTableView* table, int row)
{
    Q_UNUSED(table)
    const QVariant object = m_arrayController->arrangedObjects().value(row);
    if (!object.isValid())
        return nullptr;
    // The menu has no parent and the pane keeps no pointer to it, so the caller has to dispose of
    // it; the action goes with the menu.
    auto* menu = new QMenu;
    QAction* item = menu->addAction(text("_REVEAL_IN_FINDER_"));
    // The action carries the object and not the row number, so a list that is sorted or changed
    // while the menu is open still reveals the right item.
    item->setData(object);
    connect(item, &QAction::triggered, this, [this, item] { reveal(item); });
    return menu;
}

QString VTRLListPaneTemplate::typeSelectStringForObject(const QVariant& object) const
{
    // Typing should find a backup by the title its row shows. One with an empty display name falls
    // back to its localized filename and then to the plain filename, as other paths do.
    if (hasFlag(DeviceBackups)) {
        if (const auto backup =
                std::dynamic_pointer_cast<VTRLMobileDeviceBackup>(VTRLModelObject::fromVariant(object));
            backup && !backup->displayName().isEmpty())
            return backup->displayName();
    }
    const auto path = pathOf(object);
    if (!path)
        return {};
    const QString localized = path->localizedFilename();
    return localized.isEmpty() ? path->filename() : localized;
}

std::optional<QString>
VTRLListPaneTemplate::tableViewTypeSelectStringForTableColumnRow(VTRLTableView* table,
                                                                 VTRLTableColumn* column, int row)
{
    Q_UNUSED(table)
    Q_UNUSED(column)
    return typeSelectStringForObject(m_arrayController->arrangedObjects().value(row));
}

void VTRLListPaneTemplate::scrollSelectionToVisibleInTableView(VTRLTableView* table)
{
    const int row = m_arrayController->selectionIndex();
    // A negative index means nothing is selected, and the table then stays where it is.
    if (table && row >= 0)
        table->scrollTo(table->indexAtRow(row));
}

// ---- Quick Look ---------------------------------------------------------------------------------

int VTRLListPaneTemplate::numberOfQuickLookItemsInTableView(VTRLTableViewBase* table)
{
    Q_UNUSED(table)
    return int(m_arrayController->selectedObjects().size());
}

std::shared_ptr<VTRLQuickLookPreviewItem>
VTRLListPaneTemplate::tableViewQuickLookPreviewItemAtIndex(VTRLTableViewBase* table, int index)
{
    // The index counts selected objects, not rows: index 1 is the second selected object, wherever
    // it stands in the table.
    Q_UNUSED(table)
    const QVariant object = m_arrayController->selectedObjects().value(index);
    const auto path = pathOf(object);
    if (!path)
        return nullptr;
    return std::make_shared<VTRLQuickLookPreviewItem>(path->url(), object);
}

QRect VTRLListPaneTemplate::tableViewScreenRectForPreviewItem(
    VTRLTableViewBase* table, const std::shared_ptr<VTRLQuickLookPreviewItem>& item)
{
    if (!table || !item)
        return {};
    // Finds the row again through the object the preview item carries, because the list may have
    // changed since the item was made. If it is no longer listed, the result is an empty
    // rectangle.
    const qsizetype row =
        KeyValueCoding::indexesOfObjects(m_arrayController->arrangedObjects(), {item->representedObject()})
            .value(0, -1);
    if (row < 0)
        return {};
    const QRect rect = table->rectOfRow(int(row));
    // Only the corner needs mapping, the size being the same in both systems: a row at (0, 88) in
    // a viewport whose origin is at (100, 200) on screen gives (100, 288).
    return QRect(table->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

// ---- Actions ------------------------------------------------------------------------------------

void VTRLListPaneTemplate::reveal(const QAction* sender)
{
    if (sender)
        reveal(sender->data());
}

void VTRLListPaneTemplate::reveal(const QVariant& object)
{
    if (const auto path = pathOf(object))
        platform::Workspace::selectFile(path->url().toLocalFile());
}

// Returns true once it has told the user that an item is in use, and the caller then drops the
// whole deletion. With three items selected and the second in use, the dialog names the second,
// the third is not examined and none is deleted. Members with neither flag refuse nothing.
bool VTRLListPaneTemplate::refuseDeletion(const QVariantList& selected)
{
    bool (*inUse)(const QUrl&) = nullptr;
    const char* titleKey = nullptr;
    const char* messageKey = nullptr;
    if (hasFlag(RefusesScreenSaverInUse)) {
        inUse = &VTRLUserPreferencesAuxiliaries::isScreenSaverAtURLSelected;
        titleKey = "_SCREENSAVERS_PANE_NOT_DELETABLE_DIALOG_TITLE_";
        messageKey = "_SCREENSAVERS_PANE_NOT_DELETABLE_DIALOG_MESSAGE_";
    } else if (hasFlag(RefusesWidgetInUse)) {
        inUse = &VTRLUserPreferencesAuxiliaries::isWidgetAtURLSelected;
        titleKey = "_WIDGETS_PANE_NOT_DELETABLE_DIALOG_TITLE_";
        messageKey = "_WIDGETS_PANE_NOT_DIALOG_MESSAGE_";
    } else {
        return false;
    }
    for (const QVariant& object : selected) {
        const auto path = pathOf(object);
        // An object without a path cannot be checked for use, so it does not hold up the deletion.
        if (!path || !inUse(path->url()))
            continue;
        const auto dialog = VTRLMessageDialog::dialog();
        dialog->setButtons(2);
        dialog->setTitle(text(titleKey));
        dialog->setMessage(
            KitStrings::localizedFormat(QLatin1String(messageKey), {path->localizedFilename()}));
        dialog->setConfirmButtonTitle(text("_CLOSE_"));
        dialog->beginModalForWindow(nullptr);
        return true;
    }
    return false;
}

void VTRLListPaneTemplate::deleteSelection()
{
    QVariantList selected = m_arrayController->selectedObjects();
    // A locked item is never handed over, however it came into the selection.
    selected.removeIf([](const QVariant& object) { return isLocked(object); });
    if (selected.isEmpty())
        return;
    // The dialog's loop may outlive the pane; nothing of the pane is touched after it.
    if (refuseDeletion(selected))
        return;
    VTRLPathOperationController* batchDelete = VTRLPaneHost::installedPathOperationController();
    if (!batchDelete)
        return;
    // The callback may run after the pane has closed, so what it needs is copied here and the pane
    // itself is not captured. The search is held by a guarded pointer, which turns null if it is
    // destroyed.
    const QString counterKey = deleteCounterKey();
    const bool notes = hasFlag(NotesDeletions);
    const QPointer<VTRLPathSearchController> search = m_search;
    batchDelete->performDeleteOperation(
        deleteOperation(), selected, [counterKey, notes, search](const QVariantMap& result) {
            // Adds one each time the callback runs, however many objects were selected and whether
            // or not any was deleted.
            countDeletion(counterKey);
            if (!notes || !search)
                return;
            const QVariantList deleted =
                result.value(QLatin1String(VTRLPathOperationController::kDeletedPathsKey)).toList();
            // Only the objects reported as deleted are passed on. No row is removed here: rows go
            // when the search reports the removal through pathSearchControllerDidRemoveResult.
            if (!deleted.isEmpty())
                search->notePathsWereDeleted(VTRLPathOperationController::deletedObjects(deleted));
        });
}

QString VTRLListPaneTemplate::deleteCounterKey() const
{
    // Without a description the key is the suffix alone.
    return (m_paneDescription ? m_paneDescription->identifier() : QString()) +
           QLatin1String(kDeleteCountSuffix);
}

void VTRLListPaneTemplate::countDeletion(const QString& counterKey)
{
    // Static, so the delete callback can count without a pane; with no shared statistics object
    // nothing is counted.
    if (OrbeckStats* stats = OrbeckStats::sharedStats())
        stats->incrementCounterForStatsKey(counterKey);
}

VTRLListPaneTemplate::PrivilegedRun VTRLListPaneTemplate::beginPrivilegedRun(VTRLListPaneTemplate& pane)
{
    // Administrator rights are asked for once, for the whole run.
    constexpr int kAuthorizationOptions = 2;
    // The run takes the selection, the search and the file manager with it, so the caller's later
    // steps can work from it without going back to the pane.
    PrivilegedRun run{pane.arrayController()->selectedObjects(), pane.search(),
                      VTRLFileManager::sharedInstance()};
    // Counted before any file is touched, so a run whose removals fail is counted as well. Call
    // this only once the user has confirmed.
    countDeletion(pane.deleteCounterKey());
    // The transaction is begun here but not ended, so the caller has to end it through run.files
    // when its last step is done.
    run.files->beginTransactionWithAuthorizationOptions(kAuthorizationOptions);
    return run;
}
