/*
 * Lists languages beside the packs of the selected one, and deletes what the user ticks in either
 * list. It works in two modes told apart by m_passedItem: when that holds directories, a single
 * scan of them fills the list; when it is empty, the list follows the shared search as its
 * delegate, whose reports are ignored in the other mode. Ticks live in the model objects, so the
 * sets of ticked entries are computed on request and each change is announced by key for the
 * buttons to follow. Deletions run in the installed operation controller and come back through a
 * completion that may outlive the pane.
 */
#include "app/panes/diskspace/VTRLLanguagesPaneController.h"

#include "app/kit/bindings/KeyValueCoding.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/bindings/VTRLSortDescriptor.h"
#include "app/kit/cells/VTRLCheckBoxCell.h"
#include "app/kit/cells/VTRLTableCellView.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/kit/drawing/VTRLIconValueTransformer.h"
#include "app/kit/tables/VTRLArrayControllerModel.h"
#include "app/kit/tables/VTRLTableColumn.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/views/VTRLBarHostingScrollView.h"
#include "app/kit/views/VTRLBarView.h"
#include "app/kit/views/VTRLButtonBar.h"
#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/kit/views/VTRLLocationView.h"
#include "app/kit/views/VTRLSplitView.h"
#include "app/operations/VTRLPathOperationController.h"
#include "app/panes/common/PaneItems.h"
#include "app/panes/common/PaneOverlays.h"
#include "app/panes/common/VTRLPanePlaceholderView.h"
#include "app/services/stats/OrbeckStats.h"
#include "app/shell/pane/VTRLPaneHost.h"
#include "app/shell/window/FillingContainer.h"
#include "app/svg/SVGData.h"

#include "core/model/VTRLLanguage.h"
#include "core/model/VTRLPath.h"
#include "core/search/VTRLBasePathSearchController.h"
#include "core/search/VTRLLanguagesSearchController.h"
#include "core/support/VTRLLanguageAuxiliaries.h"

#include <QAction>
#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QMenu>
#include <QResizeEvent>
#include <QSplitterHandle>

#include <algorithm>
#include <cmath>

namespace {

// Each name serves as a column's identifier and as the name its cell factory is registered under,
// which is how tableViewViewForTableColumnRow finds the right view from the column alone.
constexpr char kLanguageColumn[] = "language";
constexpr char kPackColumn[] = "pack";
constexpr char kDisplayNameKey[] = "displayName";
// Follows the pane's identifier in the statistics key: an identifier "abc" would count under
// "abcDeleteCount".
constexpr char kDeleteCountSuffix[] = "DeleteCount";
constexpr qreal kCheckBoxSide = 24;
constexpr qreal kIconSide = 24;
constexpr qreal kMargin = 6;
constexpr qreal kSizeWidth = 90;

using KitStrings::text;

// The search is shared and not owned by the pane; the result may be null, and the code below
// allows for that.
VTRLLanguagesSearchController* languagesSearch()
{
    return VTRLBasePathSearchController::controller<VTRLLanguagesSearchController>();
}

bool isSelected(const QVariant& object)
{
    const VTRLModelObjectPtr model = VTRLModelObject::fromVariant(object);
    // A language's state is optional, unlike a path's. Without a value it counts as not ticked, so
    // such a language is left out of the ticked ones and out of a deletion.
    if (const auto language = std::dynamic_pointer_cast<VTRLLanguage>(model))
        return language->selected().value_or(false);
    if (const auto path = std::dynamic_pointer_cast<VTRLPath>(model))
        return path->selected();
    return false;
}

void setSelected(const QVariant& object, bool selected)
{
    const VTRLModelObjectPtr model = VTRLModelObject::fromVariant(object);
    // The counterpart of isSelected: the two serve as the check box's reader and writer, and an
    // object of neither type is left alone.
    if (const auto language = std::dynamic_pointer_cast<VTRLLanguage>(model))
        language->setSelected(selected);
    else if (const auto path = std::dynamic_pointer_cast<VTRLPath>(model))
        path->setSelected(selected);
}

// Keeps the order of the given list, and returns the objects themselves and not copies of their
// state.
QVariantList selectedAmong(const QVariantList& objects)
{
    QVariantList selected;
    for (const QVariant& object : objects)
        if (isSelected(object))
            selected << object;
    return selected;
}

QVariant sizeText(const QVariant& filesize)
{
    // A missing size is shown as nothing, while a size of 0 is a value and is still formatted.
    if (!filesize.isValid() || filesize.isNull())
        return QString();
    return VTRLLanguageAuxiliaries::localizedSizeString(filesize.toULongLong());
}

// A row of either table: the entry's check box (bound to its "selected", then the pane's
// action), with a pack the application's icon, the entry's name and its size at the right.
class LanguageRowCellView : public VTRLTableCellView
{
public:
    LanguageRowCellView(bool withIcon, std::function<void()> action)
    {
        auto box = std::make_unique<VTRLCheckBoxCell>(QString());
        box->setButtonType(VTRLButtonCell::ButtonType::Switch);
        m_checkBox = addButton(QStringLiteral("checkBox"), std::move(box));
        // The box reads and writes the object's own flag. The action set next only tells the pane
        // that a flag has changed and carries no state.
        m_checkBox->bindState(&isSelected, &setSelected);
        m_checkBox->setAction([action = std::move(action)](VTRLCellViewElement&) {
            if (action)
                action();
        });
        // In the languages table m_icon stays null, and layoutElements then closes the gap where
        // the icon would be.
        if (withIcon) {
            m_icon = addImageView(QStringLiteral("icon"));
            m_icon->bindValue(QStringLiteral("self"), &VTRLIconValueTransformer::transformedValue);
        }
        m_name = addTextField(QStringLiteral("name"));
        m_name->textCell()->setFont(KitStyle::font(QStringLiteral("Helvetica"), 13));
        m_name->textCell()->setTextColor(KitStyle::textGreyColor());
        // A long name loses its middle, so that its beginning and its end both stay readable.
        m_name->textCell()->setLineBreakMode(KitStyle::LineBreakMode::TruncateMiddle);
        m_name->bindValue(QLatin1String(kDisplayNameKey));
        m_size = addTextField(QStringLiteral("size"));
        m_size->textCell()->setFont(KitStyle::font(QStringLiteral("Helvetica"), 11));
        m_size->textCell()->setTextColor(KitStyle::secondaryGreyColor());
        m_size->textCell()->setAlignment(Qt::AlignRight);
        m_size->bindValue(QStringLiteral("filesize"), &sizeText);
        mapTextFieldColors();
    }

    void layoutElements(const QRectF& bounds) override
    {
        const qreal middle = bounds.center().y();
        m_checkBox->setFrame(
            QRectF(bounds.x() + kMargin / 2, middle - kCheckBoxSide / 2, kCheckBoxSide, kCheckBoxSide));
        qreal x = m_checkBox->frame().right() + kMargin / 2;
        if (m_icon) {
            m_icon->setFrame(QRectF(x, middle - kIconSide / 2, kIconSide, kIconSide));
            x = m_icon->frame().right() + kMargin;
        }
        // The size has its fixed place at the right unless the row is too narrow. Without an icon
        // x is 30: a row 300 wide puts the size at 300 - 6 - 90 = 204 and leaves the name 204 - 6
        // - 30 = 168. A row 100 wide would put it at 4, so it starts at 30, the name gets 0 and
        // the size 64: the name gives way first.
        const qreal sizeX = std::max(x, bounds.right() - kMargin - kSizeWidth);
        const qreal nameHeight = QFontMetricsF(m_name->textCell()->font()).height();
        const qreal sizeHeight = QFontMetricsF(m_size->textCell()->font()).height();
        m_name->setFrame(
            QRectF(x, middle - nameHeight / 2, std::max<qreal>(0, sizeX - kMargin - x), nameHeight));
        m_size->setFrame(QRectF(sizeX, middle - sizeHeight / 2,
                                std::max<qreal>(0, bounds.right() - kMargin - sizeX), sizeHeight));
    }

private:
    VTRLCellViewElement* m_checkBox = nullptr;
    VTRLCellViewElement* m_icon = nullptr;
    VTRLCellViewElement* m_name = nullptr;
    VTRLCellViewElement* m_size = nullptr;
};

// The split view of the two tables: each half of the width less the divider, whatever
// the user does with the divider.
class HalvingSplitView : public VTRLSplitView
{
public:
    using VTRLSplitView::VTRLSplitView;

    void halve()
    {
        // The sizes come from the same static function that can be called without a view, so the
        // rounding rule is kept in one place.
        const auto [first, second] = VTRLLanguagesPaneController::splitWidths(width(), handleWidth());
        setSizes({first, second});
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // The base class goes first because it shares out the new width in its own way; halves set
        // before it could be changed again.
        VTRLSplitView::resizeEvent(event);
        halve();
    }
};

// A table of one column that fills its width, its rows made by the factory.
VTRLTableView* makeTable(const QString& name, const QString& column, VTRLArrayController* controller,
                         VTRLTableCellView::Factory factory)
{
    // Made without a parent: buildView hands it to a scroll view as the document view.
    auto* table = new VTRLTableView;
    table->setObjectName(name);
    table->setHeaderHidden(true);
    table->setRowHeight(VTRLLanguagesPaneController::kRowHeight);
    auto* tableColumn = new VTRLTableColumn(column);
    tableColumn->setResizingMask(VTRLTableColumn::AutoresizingMask);
    table->addTableColumn(tableColumn);
    auto* model = new VTRLArrayControllerModel(controller, {{column, QLatin1String(kDisplayNameKey)}}, table);
    table->setModel(model);
    // Fetched after setModel, which gives the view a new selection model; one taken earlier would
    // not be the one the table uses.
    model->setSelectionModel(table->selectionModel());
    if (QHeaderView* header = table->header())
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    table->registerCellViewFactory(column, std::move(factory));
    return table;
}

VTRLButtonBarButton* makeButton(const QString& name, const char* icon, const char* title, const char* toolTip,
                                int alignment)
{
    // The title and the tool tip arrive as keys and are looked up by text(). The alignment is 0
    // for the centre of the bar and -1 for its left. The caller connects the click and decides
    // when the button is enabled.
    auto* button = new VTRLButtonBarButton;
    button->setObjectName(name);
    button->barCell()->setSvgData(SVGData::svgNamed(QLatin1String(icon)));
    button->barCell()->setTitle(text(title));
    button->setToolTip(text(toolTip));
    button->setButtonAlignment(alignment);
    return button;
}

} // namespace

std::pair<int, int> VTRLLanguagesPaneController::splitWidths(int width, int dividerThickness)
{
    // A view narrower than its divider has no room, and 0 stands in for the negative difference.
    const int room = std::max(0, width - dividerThickness);
    // The second half takes what is left, so that the two add up to the room exactly. With a
    // divider of 1, a width of 801 gives 400 and 400, and a width of 800 gives 799 / 2 = 399.5,
    // rounded to 400, and 399.
    const int first = int(std::lround(room / 2.0));
    return {first, room - first};
}

// Hands an invalid variant to the other constructor in place of an item, so that all the setting
// up is done there.
VTRLLanguagesPaneController::VTRLLanguagesPaneController(QWidget* container,
                                                         const VTRLPaneDescriptionPtr& description)
    : VTRLLanguagesPaneController(container, description, QVariant())
{}

VTRLLanguagesPaneController::VTRLLanguagesPaneController(QWidget* container,
                                                         const VTRLPaneDescriptionPtr& description,
                                                         const QVariant& item)
    : m_paneDescription(description), m_search(languagesSearch())
{
    // Has to come first: the array controllers, tables, bars and menu items used below are created
    // in buildView.
    initWithContainer(container);
    m_moveFilesToTrash = true;
    // Decides the mode for the rest of the constructor, and for the pane until updateItem or the
    // location view changes it.
    m_passedItem = PaneItems::directoriesOfItem(item);
    m_locationView = std::make_unique<VTRLLocationView>();
    m_locationView->setObjectName(QStringLiteral("locationView"));
    m_locationView->setButtonIcon(SVGData::svgNamed(QStringLiteral("ListIcon.svg")));
    // The location view answers through locationViewSelectFile, which leaves the passed
    // directories and returns to the search.
    m_locationView->setDelegate(this);

    // The placeholders, the order of both lists and the row menu.
    m_selectionPlaceholderView = std::make_unique<VTRLPanePlaceholderView>(QRect(), description);
    m_selectionPlaceholderView->setObjectName(QStringLiteral("selectionPlaceholderView"));
    m_selectionPlaceholderView->setInfoString(text("_LOCALIZATIONS_PANE_PLACEHOLDER_INFO_LABEL_"));
    m_languagesPlaceholderView = std::make_unique<VTRLPanePlaceholderView>(QRect(), description);
    m_languagesPlaceholderView->setObjectName(QStringLiteral("languagesPlaceholderView"));
    m_languagesPlaceholderView->setInfoString(text("_PANE_PLACEHOLDER_VIEW_NO_RESULTS_"));
    // One order for both lists, by the displayed name without regard to case. The models keep no
    // order of their own here: it belongs to the two array controllers.
    const QList<VTRLSortDescriptor> byName = {VTRLSortDescriptor(
        QLatin1String(kDisplayNameKey), true, VTRLSortDescriptor::Comparison::LocalizedCaseInsensitive)};
    m_languagesController->setSortDescriptors(byName);
    m_languagePacksController->setSortDescriptors(byName);
    m_markAllMenuItem->setText(text("_MARK_ALL_"));
    m_unmarkAllMenuItem->setText(text("_UNMARK_ALL_"));

    // The languages bar: Delete languages in the centre, Reload at the left.
    auto* deleteLanguages =
        makeButton(QStringLiteral("deleteLanguagesButton"), "DeleteIcon.svg",
                   "_LANGUAGES_PREFERENCE_PANE_DELETE_SELECTED_LANGUAGES_BUTTON_LABEL",
                   "_LANGUAGES_PREFERENCE_PANE_DELETE_SELECTED_LANGUAGES_BUTTON_TOOLTIP", 0);
    deleteLanguages->setUseAlternateColor(true);
    // The local button has the same name as the method and hides it, hence the explicit this. The
    // same goes for reload below.
    connect(deleteLanguages, &VTRLButtonBarButton::clicked, this, [this] { this->deleteLanguages(); });
    auto* reload =
        makeButton(QStringLiteral("reloadButton"), "ReloadIcon.svg", "_RELOAD_", "_TOOLTIP_RELOAD_", -1);
    connect(reload, &VTRLButtonBarButton::clicked, this, [this] { this->reload(); });
    m_deleteLanguagesButton = deleteLanguages;
    m_reloadButton = reload;
    m_languagesButtonBar->setButtons({deleteLanguages, reload});
    // The button follows the number of ticked languages under a computed key. Nothing observes the
    // objects' flags for it, so code that changes a tick has to announce this key or the button
    // keeps its old state.
    deleteLanguages->validateWithObjects({QVariant::fromValue<QObject*>(this)},
                                         {QLatin1String(kSelectedLanguagesKey) + QStringLiteral(".@count")});
    // Reload depends on the shared search and not on the pane: it is held back while a run is
    // under way.
    reload->validateWithObjects({QVariant::fromValue<QObject*>(m_search.data())},
                                {QStringLiteral("!isRunning")});

    // The packs bar: Delete.
    auto* deletePacks = makeButton(QStringLiteral("deleteLanguagePacksButton"), "DeleteIcon.svg", "_DELETE_",
                                   "_LANGUAGES_PREFERENCE_PANE_DELETE_BUTTON_TOOLTIP", 0);
    deletePacks->setUseAlternateColor(true);
    connect(deletePacks, &VTRLButtonBarButton::clicked, this, [this] { deleteLanguagePacks(); });
    m_deleteLanguagePacksButton = deletePacks;
    m_languagePacksButtonBar->setButtons({deletePacks});
    deletePacks->validateWithObjects({QVariant::fromValue<QObject*>(this)},
                                     {QLatin1String(kSelectedLanguagePacksKey) + QStringLiteral(".@count")});

    // What is shown changes what is ticked among it.
    connect(m_languagesController, &VTRLArrayController::arrangedObjectsChanged, this,
            [this] { didChangeValueForKey(QLatin1String(kSelectedLanguagesKey)); });
    connect(m_languagePacksController, &VTRLArrayController::arrangedObjectsChanged, this,
            [this] { didChangeValueForKey(QLatin1String(kSelectedLanguagePacksKey)); });
    // A selected language that leaves the list leaves the selection without the table's word.
    connect(m_languagesController, &VTRLArrayController::selectionChanged, this,
            [this] { tableViewSelectionDidChange(m_languagesTable); });

    if (m_search) {
        // The flag remembers the registration, so that leaveSearch takes it back once although
        // closing and destruction both call it.
        m_search->addDelegate(this);
        m_searchDelegate = true;
    }

    // Set before the placeholder is chosen. The list is still empty here, and without a pending
    // scan that would read as "nothing found", so the hint to select a language would not appear.
    if (!m_passedItem.isEmpty())
        m_scanPending = true;
    showSelectionPlaceholderViewIfNeeded();

    // With passed directories the constructor ends here, and the shared search is not started on
    // the pane's behalf.
    if (!m_passedItem.isEmpty()) {
        showLocationView();
        scanPassedItem();
        return;
    }
    hideLocationView();
    startSearch();
}

VTRLLanguagesPaneController::~VTRLLanguagesPaneController()
{
    // Done first, so that no report of the search reaches a pane that is partly taken down.
    leaveSearch();
    // The overlays before the view that may hold them.
    m_selectionPlaceholderView.reset();
    m_languagesPlaceholderView.reset();
    m_locationView.reset();
    // The tables belong to the view and may still be there after this body; without this they
    // would keep a pointer to a delegate that no longer exists.
    if (m_languagesTable)
        m_languagesTable->setDelegate(nullptr);
    if (m_languagePacksTable)
        m_languagePacksTable->setDelegate(nullptr);
}

// May be null, so callers test the result before each use.
VTRLLanguagesSearchController* VTRLLanguagesPaneController::search() const
{
    return m_search.data();
}

void VTRLLanguagesPaneController::leaveSearch()
{
    // The search itself may already be gone; the flag is cleared in either case.
    if (m_searchDelegate && m_search)
        m_search->removeDelegate(this);
    m_searchDelegate = false;
}

// ---- The view -----------------------------------------------------------------------------------

QWidget* VTRLLanguagesPaneController::buildView()
{
    auto* view = new QWidget;
    view->resize(800, 500);
    // Resizes of the view arrive in eventFilter, which calls layoutPaneView: the strip and the
    // split container have no layout object to place them.
    view->installEventFilter(this);

    m_splitContainer = new QWidget(view);
    m_splitContainer->setObjectName(QStringLiteral("splitContainer"));
    m_splitContainer->setGeometry(view->rect());
    auto* split = new HalvingSplitView(Qt::Horizontal, m_splitContainer);
    m_splitView = split;
    m_splitView->setObjectName(QStringLiteral("splitView"));
    m_splitView->setChildrenCollapsible(false);
    m_splitView->setGeometry(m_splitContainer->rect());
    FillingContainer::keepFilling(m_splitView);

    // Both controllers are created before the tables, whose models are built on them, and before
    // the binding between them.
    m_languagesController = new VTRLArrayController(this);
    m_languagesController->setObjectName(QStringLiteral("languagesController"));
    m_languagePacksController = new VTRLArrayController(this);
    m_languagePacksController->setObjectName(QStringLiteral("languagePacksController"));
    // The packs shown are those of the selected language.
    m_languagePacksController->bindContent(QVariant::fromValue<QObject*>(m_languagesController),
                                           QStringLiteral("selection.packs"));

    // The factories and the rows' actions are stored in the tables, which may outlast the pane, so
    // they capture a guarded pointer instead of this.
    const QPointer<VTRLLanguagesPaneController> pane(this);
    m_languagesTable = makeTable(QStringLiteral("languagesTable"), QLatin1String(kLanguageColumn),
                                 m_languagesController, [pane] {
                                     // No icon for a language; the packs' rows below ask for one.
                                     // The inner function is what runs after the row's box has
                                     // written its flag.
                                     return std::make_unique<LanguageRowCellView>(false, [pane] {
                                         if (pane)
                                             pane->selectLanguage();
                                     });
                                 });
    m_languagesTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_languagePacksTable = makeTable(QStringLiteral("languagePacksTable"), QLatin1String(kPackColumn),
                                     m_languagePacksController, [pane] {
                                         return std::make_unique<LanguageRowCellView>(true, [pane] {
                                             if (pane)
                                                 pane->selectLanguagePack();
                                         });
                                     });
    m_languagesTable->setDelegate(this);
    m_languagePacksTable->setDelegate(this);

    m_languagesScrollView = new VTRLBarHostingScrollView;
    m_languagesScrollView->setObjectName(QStringLiteral("languagesScrollView"));
    m_languagesScrollView->setDocumentView(m_languagesTable);
    m_languagePacksContainer = new QWidget;
    m_languagePacksContainer->setObjectName(QStringLiteral("languagePacksContainer"));
    m_languagePacksScrollView = new VTRLBarHostingScrollView(m_languagePacksContainer);
    m_languagePacksScrollView->setObjectName(QStringLiteral("languagePacksScrollView"));
    m_languagePacksScrollView->setDocumentView(m_languagePacksTable);
    FillingContainer::keepFilling(m_languagePacksScrollView);
    // The order of adding is the order on screen: languages at the left, packs at the right. It
    // also makes handle(1), used below, the divider between them.
    m_splitView->addWidget(m_languagesScrollView);
    m_splitView->addWidget(m_languagePacksContainer);
    // The divider cannot be dragged.
    if (QSplitterHandle* handle = m_splitView->handle(1))
        handle->setEnabled(false);
    // Only now does the splitter hold both widgets to size; from here on its resize events keep
    // the halves equal.
    split->halve();

    for (VTRLBarHostingScrollView* scrollView : {m_languagesScrollView, m_languagePacksScrollView}) {
        VTRLBarView* bar = scrollView->barView();
        // Before the bar's own filter, so that this sets the exact bounds after its scaling.
        bar->installEventFilter(this);
        auto* buttonBar = new VTRLButtonBar(bar);
        // The first size is set by hand, since the filter installed above acts on later resizes
        // and would not make up for one already past.
        buttonBar->setGeometry(bar->rect());
        buttonBar->show();
        (scrollView == m_languagesScrollView ? m_languagesButtonBar : m_languagePacksButtonBar) = buttonBar;
    }
    m_languagesButtonBar->setObjectName(QStringLiteral("languagesButtonBar"));
    m_languagePacksButtonBar->setObjectName(QStringLiteral("languagePacksButtonBar"));

    m_contextMenu = new QMenu(view);
    m_contextMenu->setObjectName(QStringLiteral("contextMenu"));
    // The items get their texts in the constructor, and their target list each time the menu is
    // opened.
    m_markAllMenuItem = m_contextMenu->addAction(QString());
    m_markAllMenuItem->setObjectName(QStringLiteral("markAllMenuItem"));
    m_unmarkAllMenuItem = m_contextMenu->addAction(QString());
    m_unmarkAllMenuItem->setObjectName(QStringLiteral("unmarkAllMenuItem"));
    // The list an item acts on travels in its data, put there by tableViewMenuForRow. The cast
    // gives null when there is none, and setAllSelected then does nothing.
    const auto controllerOf = [](const QAction* item) {
        return qobject_cast<VTRLArrayController*>(item->data().value<QObject*>());
    };
    connect(m_markAllMenuItem, &QAction::triggered, this,
            [this, controllerOf] { markAll(controllerOf(m_markAllMenuItem)); });
    connect(m_unmarkAllMenuItem, &QAction::triggered, this,
            [this, controllerOf] { unmarkAll(controllerOf(m_unmarkAllMenuItem)); });
    return view;
}

bool VTRLLanguagesPaneController::eventFilter(QObject* watched, QEvent* event)
{
    // The resizes are watched and not consumed: each event goes on to the base class. The bars'
    // members are tested because a bar gets its filter in buildView before its button bar exists,
    // and a resize in between would find a null pointer.
    if (event->type() == QEvent::Resize) {
        if (watched == view())
            layoutPaneView();
        else if (m_languagesScrollView && watched == m_languagesScrollView->barView() && m_languagesButtonBar)
            m_languagesButtonBar->setGeometry(m_languagesScrollView->barView()->rect());
        else if (m_languagePacksScrollView && watched == m_languagePacksScrollView->barView() &&
                 m_languagePacksButtonBar)
            m_languagePacksButtonBar->setGeometry(m_languagePacksScrollView->barView()->rect());
    }
    return VTRLNibLoadingViewController::eventFilter(watched, event);
}

void VTRLLanguagesPaneController::layoutPaneView()
{
    QWidget* paneView = view();
    // A resize can arrive before the view or the container is in place, and then there is nothing
    // to lay out.
    if (!paneView || !m_splitContainer)
        return;
    // The location view's parent tells whether the strip is shown; no separate flag has to be kept
    // in step with it.
    const bool strip = m_locationView && m_locationView->parentWidget() == paneView;
    const int top = strip ? kLocationViewHeight : 0;
    if (strip)
        m_locationView->setGeometry(0, 0, paneView->width(), kLocationViewHeight);
    // The container takes what the strip leaves: with no strip it starts at 0 and has the full
    // height. In a pane lower than the strip its height is 0 and not negative.
    m_splitContainer->setGeometry(0, top, paneView->width(), std::max(0, paneView->height() - top));
}

void VTRLLanguagesPaneController::showLocationView()
{
    QWidget* paneView = view();
    if (m_locationView->parentWidget() != paneView) {
        // Giving a widget a new parent hides it in Qt, so show() has to follow. A second call with
        // the strip in place skips both and just updates the location.
        m_locationView->setParent(paneView);
        m_locationView->show();
    }
    layoutPaneView();
    // One directory is passed as itself, several as a list.
    m_locationView->setLocation(m_passedItem.size() == 1 ? QVariant(m_passedItem.first())
                                                         : QVariant::fromValue(m_passedItem));
}

void VTRLLanguagesPaneController::hideLocationView()
{
    if (m_locationView->parentWidget()) {
        // Hidden before it loses its parent, as a widget without one would be a window of its own.
        // The pane still holds it and can show it again later.
        m_locationView->hide();
        m_locationView->setParent(nullptr);
    }
    layoutPaneView();
}

// ---- Computed keys ------------------------------------------------------------------------------

QVariant VTRLLanguagesPaneController::valueForUndefinedKey(const QString& key) const
{
    // Worked out from the objects' flags at each request and not cached. An observer therefore has
    // to be told with didChangeValueForKey that it is time to ask again.
    if (key == QLatin1String(kSelectedLanguagesKey))
        return selectedLanguages();
    if (key == QLatin1String(kSelectedLanguagePacksKey))
        return selectedLanguagePacks();
    return VTRLNibLoadingViewController::valueForUndefinedKey(key);
}

QVariantList VTRLLanguagesPaneController::selectedLanguages() const
{
    // Among the arranged objects, which are the ones shown: a ticked language that the list does
    // not show is not counted and not deleted. The keys can be asked for before buildView has made
    // the controllers, hence the test.
    return m_languagesController ? selectedAmong(m_languagesController->arrangedObjects()) : QVariantList();
}

QVariantList VTRLLanguagesPaneController::selectedLanguagePacks() const
{
    // These belong to the selected language, since the packs controller is bound to the selection.
    // Packs ticked under another language are not in the result.
    return m_languagePacksController ? selectedAmong(m_languagePacksController->arrangedObjects())
                                     : QVariantList();
}

int VTRLLanguagesPaneController::deleteOperation() const
{
    // The constructor turns the trash on; the operation is read when a deletion starts, so a
    // change of the flag applies from the next one.
    return m_moveFilesToTrash ? VTRLPathOperationController::kMoveToTrashOperation
                              : VTRLPathOperationController::kDeleteOperation;
}

// ---- Modes --------------------------------------------------------------------------------------

void VTRLLanguagesPaneController::scanPassedItem()
{
    VTRLLanguagesSearchController* languages = search();
    if (!languages)
        return;
    // Set for as long as the answer is awaited: shouldShowNoResultsPlaceHolderView reads an empty
    // list as "still looking" while it is true.
    m_scanPending = true;
    const QPointer<VTRLLanguagesPaneController> pane(this);
    languages->languagesOfApplicationBundlesAtURLs(
        m_passedItem, [pane](const std::optional<VTRLObjectSet<VTRLLanguage>>& found) {
            if (!pane)
                return;
            // Cleared before a placeholder is chosen, since the choice depends on it, and for a
            // scan without a result as well.
            pane->m_scanPending = false;
            if (found) {
                QVariantList entries;
                for (const auto& language : VTRLSortedMembers(*found))
                    entries << VTRLModelObject::variant(language);
                // Added to what the list holds, which is why startSearchForPassedItem empties it
                // before scanning.
                pane->m_languagesController->addObjects(entries);
            }
            // No set and an empty set end alike for the user, with the placeholder for no results.
            if (!found || found->empty())
                pane->showNoResultsPlaceholderView();
            else
                pane->showSelectionPlaceholderViewIfNeeded();
        });
}

void VTRLLanguagesPaneController::startSearchForPassedItem()
{
    // The shared search is stopped because its results do not belong in a list of the passed
    // directories.
    if (VTRLLanguagesSearchController* languages = search())
        languages->stopSearch();
    showLocationView();
    // Empties the list before the new scan, whose finds are added to it; the entries of the last
    // scan would otherwise stay.
    m_languagesController->setContent({});
    hideNoResultsPlaceholderView();
    // Before the placeholder call, for the same reason as in the constructor: an empty list with
    // no scan pending counts as "nothing found".
    m_scanPending = true;
    showSelectionPlaceholderViewIfNeeded();
    scanPassedItem();
}

void VTRLLanguagesPaneController::startSearch()
{
    hideNoResultsPlaceholderView();
    // A run reports only what changed since the search's last one: what it holds is listed
    // first (empty after a reload's invalidate).
    QVariantList results;
    if (VTRLLanguagesSearchController* languages = search())
        for (const VTRLModelObjectPtr& result : VTRLSortedMembers(languages->results()))
            results << VTRLModelObject::variant(result);
    // Filled before the search starts, so that reports of the new run are compared with a complete
    // list and a language already there is not added twice.
    m_languagesController->setContent(results);
    showSelectionPlaceholderViewIfNeeded();
    if (VTRLLanguagesSearchController* languages = search())
        languages->startSearch();
    // Covers a search that is already finished when startSearch returns; while it is still running
    // this does nothing, and pathSearchControllerDidStop asks again.
    showNoResultsPlaceholderViewIfNeeded();
}

void VTRLLanguagesPaneController::updateItem(const QVariant& item)
{
    m_passedItem = PaneItems::directoriesOfItem(item);
    if (m_passedItem.isEmpty()) {
        // Nothing to scan is treated as the user leaving the passed directories: the strip goes
        // and the search takes over.
        locationViewSelectFile(m_locationView.get());
        return;
    }
    startSearchForPassedItem();
}

void VTRLLanguagesPaneController::locationViewSelectFile(VTRLLocationView* view)
{
    Q_UNUSED(view)
    if (VTRLLanguagesSearchController* languages = search())
        languages->stopSearch();
    // Cleared before startSearch, because the delegate methods drop every report while directories
    // are passed, and the first finds would be lost.
    m_passedItem.clear();
    m_scanPending = false;
    hideLocationView();
    startSearch();
}

void VTRLLanguagesPaneController::reload()
{
    if (!m_passedItem.isEmpty()) {
        // In this mode reloading means scanning the same directories again; the shared search's
        // results are left as they are.
        startSearchForPassedItem();
        return;
    }
    if (VTRLLanguagesSearchController* languages = search()) {
        // The order counts: the run ends first, then its results are dropped, and startSearch
        // finds nothing to list from before.
        languages->stopSearch(true);
        languages->invalidate();
    }
    startSearch();
}

void VTRLLanguagesPaneController::willBeClosed()
{
    // The bars may be null if the view was not built.
    if (m_languagesButtonBar)
        m_languagesButtonBar->setButtons({});
    if (m_languagePacksButtonBar)
        m_languagePacksButtonBar->setButtons({});
    // Before the search is stopped, so that the pane is no longer a delegate when the stop is
    // reported.
    leaveSearch();
    if (m_search)
        m_search->stopSearch(false);
}

// ---- Placeholders -------------------------------------------------------------------------------

bool VTRLLanguagesPaneController::shouldShowNoResultsPlaceHolderView() const
{
    // With passed directories the pane's own list decides, once the scan has answered. It is the
    // whole content and not just the arranged part, so hiding entries would not count as finding
    // none.
    if (!m_passedItem.isEmpty())
        return !m_scanPending && m_languagesController->content().isEmpty();
    // Not while a run (a reload's) is still to report what it finds.
    return m_search && m_search->didRun() && !m_search->isRunning() && m_search->results().empty();
}

void VTRLLanguagesPaneController::showNoResultsPlaceholderView()
{
    // It covers the whole split: the packs side has nothing to say then.
    PaneOverlays::takeAway(m_selectionPlaceholderView.get());
    // The selection hint was taken away just before, so that the two placeholders do not lie over
    // each other.
    PaneOverlays::putAbove(m_languagesPlaceholderView.get(), m_splitView);
}

void VTRLLanguagesPaneController::showNoResultsPlaceholderViewIfNeeded()
{
    // Shows the placeholder but does not hide it: whoever adds entries or starts afresh calls
    // hideNoResultsPlaceholderView.
    if (shouldShowNoResultsPlaceHolderView())
        showNoResultsPlaceholderView();
}

void VTRLLanguagesPaneController::hideNoResultsPlaceholderView()
{
    PaneOverlays::takeAway(m_languagesPlaceholderView.get());
}

void VTRLLanguagesPaneController::showSelectionPlaceholderViewIfNeeded()
{
    // A selected language has packs to show, so the hint goes. Without one the hint is put up,
    // unless the placeholder for no results is due, in which case nothing is changed here.
    if (m_languagesController->selectionIndex() >= 0) {
        PaneOverlays::takeAway(m_selectionPlaceholderView.get());
        return;
    }
    if (!shouldShowNoResultsPlaceHolderView()) {
        // Over the packs list but not over its bar, whose buttons stay in reach.
        PaneOverlays::putAbove(m_selectionPlaceholderView.get(), m_languagePacksScrollView, false);
        // The scroll view is told of its overlay so that it can place it clear of the bar; the
        // call after this does so at once instead of at the next resize.
        m_languagePacksScrollView->setOverlay(m_selectionPlaceholderView.get());
        m_languagePacksScrollView->layoutOverlay();
    }
}

// ---- The search ---------------------------------------------------------------------------------

void VTRLLanguagesPaneController::pathSearchControllerDidAddResult(VTRLPathSearchController* controller,
                                                                   const VTRLModelObjectPtr& result)
{
    // While directories are passed, the shared search can go on reporting, for instance what was
    // queued before it was stopped. Such results are not part of the scan and are dropped, here
    // and in the two methods below.
    Q_UNUSED(controller)
    if (!m_passedItem.isEmpty())
        return;
    // Results read at opening may come again through reports queued before.
    const QVariant object = VTRLModelObject::variant(result);
    if (KeyValueCoding::indexesOfObjects(m_languagesController->content(), {object}).value(0, -1) < 0)
        m_languagesController->addObject(object);
    // One entry is enough to disprove "no results". The hint to select a language may take its
    // place, as adding an entry does not have to select it.
    hideNoResultsPlaceholderView();
    showSelectionPlaceholderViewIfNeeded();
    // A language may arrive already ticked, which changes what the Delete button counts.
    didChangeValueForKey(QLatin1String(kSelectedLanguagesKey));
}

void VTRLLanguagesPaneController::pathSearchControllerDidRemoveResult(VTRLPathSearchController* controller,
                                                                      const VTRLModelObjectPtr& result)
{
    Q_UNUSED(controller)
    if (!m_passedItem.isEmpty())
        return;
    // Removed first, then the placeholder is considered; it appears when the search has finished
    // and holds nothing more.
    m_languagesController->removeObject(VTRLModelObject::variant(result));
    showNoResultsPlaceholderViewIfNeeded();
    didChangeValueForKey(QLatin1String(kSelectedLanguagesKey));
}

void VTRLLanguagesPaneController::pathSearchControllerDidStop(VTRLPathSearchController* controller)
{
    // A run that finds nothing adds no result, so its end is the moment at which the placeholder
    // for no results can appear.
    Q_UNUSED(controller)
    if (!m_passedItem.isEmpty())
        return;
    showNoResultsPlaceholderViewIfNeeded();
}

// ---- Tables -------------------------------------------------------------------------------------

std::unique_ptr<VTRLTableCellView>
VTRLLanguagesPaneController::tableViewViewForTableColumnRow(VTRLTableView* table, VTRLTableColumn* column,
                                                            int row)
{
    Q_UNUSED(row)
    if (!table || !column)
        return nullptr;
    // Works for both tables, since each registered its factory under the identifier of its one
    // column.
    return table->makeViewWithIdentifier(column->identifier());
}

// Selecting a language chooses whose packs are shown. A pack's row has no such use: packs are
// ticked but not selected.
bool VTRLLanguagesPaneController::tableViewShouldSelectRow(VTRLTableView* table, int row)
{
    Q_UNUSED(row)
    return table == m_languagesTable;
}

void VTRLLanguagesPaneController::tableViewSelectionDidChange(VTRLTableView* table)
{
    // Reached from the table and also from the languages controller's selectionChanged, so one
    // change may pass here twice; both calls below can be repeated without harm to the result.
    if (table != m_languagesTable)
        return;
    // Another language brings other packs, and with them another number of ticked ones.
    didChangeValueForKey(QLatin1String(kSelectedLanguagePacksKey));
    showSelectionPlaceholderViewIfNeeded();
}

bool VTRLLanguagesPaneController::tableViewShouldOpenMenuForRow(VTRLTableView* table, int row)
{
    // A negative row is none of the list's, and no menu opens for it.
    Q_UNUSED(table)
    return row >= 0;
}

QMenu* VTRLLanguagesPaneController::tableViewMenuForRow(VTRLTableView* table, int row)
{
    // The row does not matter: the menu's commands apply to everything shown in the table that was
    // clicked.
    Q_UNUSED(row)
    VTRLArrayController* controller = table == m_languagesTable       ? m_languagesController
                                      : table == m_languagePacksTable ? m_languagePacksController
                                                                      : nullptr;
    if (!controller)
        return nullptr;
    const QVariantList shown = controller->arrangedObjects();
    const qsizetype ticked = selectedAmong(shown).size();
    // With 2 of 5 ticked both commands are enabled, with 0 only Mark all, with 5 only Unmark all.
    // An empty list has 0 of 0 and enables neither.
    m_markAllMenuItem->setEnabled(ticked < shown.size());
    m_unmarkAllMenuItem->setEnabled(ticked > 0);
    // One menu serves both tables, so the items are told each time which list they are to act on.
    // Left out, they would act on the list of the previous opening.
    m_markAllMenuItem->setData(QVariant::fromValue<QObject*>(controller));
    m_unmarkAllMenuItem->setData(QVariant::fromValue<QObject*>(controller));
    return m_contextMenu;
}

std::optional<QString>
VTRLLanguagesPaneController::tableViewTypeSelectStringForTableColumnRow(VTRLTableView* table,
                                                                        VTRLTableColumn* column, int row)
{
    Q_UNUSED(column)
    const VTRLArrayController* controller =
        table == m_languagesTable ? m_languagesController : m_languagePacksController;
    // A row outside the list gives an invalid object instead of failing.
    return KeyValueCoding::valueForKey(controller->arrangedObjects().value(row),
                                       QLatin1String(kDisplayNameKey))
        .toString();
}

// ---- Actions ------------------------------------------------------------------------------------

void VTRLLanguagesPaneController::selectLanguage()
{
    // The row's box has already written the language's flag; what is left is to let the Delete
    // button count again.
    didChangeValueForKey(QLatin1String(kSelectedLanguagesKey));
}

void VTRLLanguagesPaneController::selectLanguagePack()
{
    // The same for a pack: the flag is set, and only the number of ticked packs needs announcing.
    didChangeValueForKey(QLatin1String(kSelectedLanguagePacksKey));
}

void VTRLLanguagesPaneController::setAllSelected(VTRLArrayController* controller, bool selected)
{
    if (!controller)
        return;
    // Just the objects shown, so marking all packs touches those of the selected language and not
    // those of the others.
    for (const QVariant& object : controller->arrangedObjects())
        setSelected(object, selected);
    // Both keys are announced whichever list was given, so the caller need not know what a flag in
    // one list means for the other.
    didChangeValueForKey(QLatin1String(kSelectedLanguagesKey));
    didChangeValueForKey(QLatin1String(kSelectedLanguagePacksKey));
    // The flags were set on the objects and not through the rows' boxes, so the tables are
    // repainted to show them.
    for (VTRLTableView* table : {m_languagesTable, m_languagePacksTable})
        if (table)
            table->viewport()->update();
}

void VTRLLanguagesPaneController::markAll(VTRLArrayController* controller)
{
    setAllSelected(controller, true);
}

void VTRLLanguagesPaneController::unmarkAll(VTRLArrayController* controller)
{
    setAllSelected(controller, false);
}

void VTRLLanguagesPaneController::deleteLanguages()
{
    const QVariantList languages = selectedLanguages();
    if (languages.isEmpty())
        return;
    // A set, so that a pack which two ticked languages hold is passed on for deletion once.
    VTRLPathSet packs;
    for (const QVariant& object : languages)
        if (const auto language =
                std::dynamic_pointer_cast<VTRLLanguage>(VTRLModelObject::fromVariant(object)))
            for (const VTRLPathPtr& pack : language->packs())
                packs.insert(pack);
    // Sorted, because the operation takes a list and a set by itself does not promise an order fit
    // to be shown.
    QVariantList items;
    for (const VTRLPathPtr& pack : VTRLSortedMembers(packs))
        items << VTRLModelObject::variant(pack);
    // The message counts languages and not packs: 2 ticked languages with 30 packs between them
    // say 2.
    performDeletion(items, text("_LOCALIZATIONS_PANE_DELETE_DIALOG_TITLE_"),
                    KitStrings::localizedFormat(QStringLiteral("_LOCALIZATIONS_PANE_DELETE_DIALOG_MESSAGE_"),
                                                {QString::number(languages.size())}));
}

void VTRLLanguagesPaneController::deleteLanguagePacks()
{
    const QVariantList packs = selectedLanguagePacks();
    if (packs.isEmpty())
        return;
    // Empty texts make performDeletion choose the call without a title and message of its own.
    performDeletion(packs, QString(), QString());
}

void VTRLLanguagesPaneController::performDeletion(const QVariantList& packs, const QString& title,
                                                  const QString& message)
{
    // Without an installed operation controller nothing is deleted and no flag is changed.
    VTRLPathOperationController* batchDelete = VTRLPaneHost::installedPathOperationController();
    if (!batchDelete)
        return;
    // The pane may be gone when the batch ends: what the completion needs besides it is
    // taken now.
    const QString counterKey =
        (m_paneDescription ? m_paneDescription->identifier() : QString()) + QLatin1String(kDeleteCountSuffix);
    // The mode at the start is what counts: the pane may have turned to other directories, or to
    // the search, by the time the batch ends.
    const bool passed = !m_passedItem.isEmpty();
    const QPointer<VTRLLanguagesSearchController> languages = m_search;
    const QPointer<VTRLLanguagesPaneController> pane(this);
    // Captures no bare this. The paths really deleted are taken from the result and not from the
    // request, as a batch may leave some in place.
    auto completion = [counterKey, passed, languages, pane](const QVariantMap& result) {
        const QVariantList deleted =
            result.value(QLatin1String(VTRLPathOperationController::kDeletedPathsKey)).toList();
        // The list of a scan exists in the pane alone, so it is corrected there and only if the
        // pane still lives. The search's results are shared, so the search itself is told, even
        // when the pane has been closed.
        if (passed) {
            if (pane)
                pane->deletionDidComplete(deleted);
        } else if (languages && !deleted.isEmpty()) {
            languages->notePathsWereDeleted(VTRLPathOperationController::deletedObjects(deleted));
        }
        // One for each batch that completes, not one for each path.
        if (OrbeckStats* stats = OrbeckStats::sharedStats())
            stats->incrementCounterForStatsKey(counterKey);
    };
    // Either text is enough to choose the call that takes both.
    if (title.isEmpty() && message.isEmpty())
        batchDelete->performDeleteOperation(deleteOperation(), packs, std::move(completion));
    else
        batchDelete->performDeleteOperation(deleteOperation(), packs, title, message, std::move(completion));
}

void VTRLLanguagesPaneController::deletionDidComplete(const QVariantList& deleted)
{
    VTRLPathSet gone;
    // The result may hold objects that are not paths; the cast gives null for them and they are
    // passed over.
    for (const VTRLModelObjectPtr& object : VTRLPathOperationController::deletedObjects(deleted))
        if (auto path = std::dynamic_pointer_cast<VTRLPath>(object))
            gone.insert(std::move(path));
    QVariantList emptied;
    for (const QVariant& object : m_languagesController->content()) {
        const auto language = std::dynamic_pointer_cast<VTRLLanguage>(VTRLModelObject::fromVariant(object));
        if (!language)
            continue;
        // Takes the packs that are left of each language. With packs A, B and C, losing B leaves
        // two, which are set together with their size; losing all three leaves none and the
        // language goes; losing none changes nothing.
        VTRLPathSet remaining;
        for (const VTRLPathPtr& pack : language->packs())
            if (!gone.contains(pack))
                remaining.insert(pack);
        if (remaining.empty())
            emptied << object;
        else if (remaining.size() != language->packs().size())
            language->setPacksWithTheirSize(remaining);
    }
    // Collected in the loop and removed together after it, so the list is not altered while it is
    // being walked.
    m_languagesController->removeObjects(emptied);
    // The selected language may have lost ticked packs, or have left the list itself, so the
    // number of ticked packs is asked for again.
    didChangeValueForKey(QLatin1String(kSelectedLanguagePacksKey));
    // After the removal, since it is the emptied list that calls for the placeholder.
    showNoResultsPlaceholderViewIfNeeded();
}
