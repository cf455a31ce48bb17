/*
 * Runs a folder chooser from the building of its sheet to the deferred deletion after its fade.
 * The constructor builds the views, fills the tiles, restores the stored choice and only then
 * shows the sheet. The array controller holds the custom rows: the Open panel, drops and Remove
 * change them and save at once, while ticks are written whenever save() runs. Both Start buttons
 * and the cancelling close() end in fadeOut(), which lets the first request win, and
 * finishClosing() calls the handler before it takes the sheet apart.
 */
#include "app/shell/directories/VTRLDirectorySelectionView.h"

#include "app/shell/directories/DirectoryRows.h"
#include "app/shell/directories/VTRLDirectoriesSelectionBackground.h"
#include "app/shell/directories/VTRLDirectoriesView.h"
#include "app/shell/directories/VTRLDirectoriesViewContainer.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/bindings/VTRLSortDescriptor.h"
#include "app/kit/cells/VTRLLightButtonCell.h"
#include "app/kit/cells/VTRLSVGButtonBarButtonCell.h"
#include "app/kit/cells/VTRLTableCellView.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/kit/tables/VTRLArrayControllerModel.h"
#include "app/kit/tables/VTRLTableColumn.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/views/VTRLBarHostingScrollView.h"
#include "app/kit/views/VTRLBarView.h"
#include "app/kit/views/VTRLButton.h"
#include "app/kit/views/VTRLButtonBar.h"
#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/kit/views/VTRLTabView.h"
#include "app/kit/views/VTRLTextField.h"
#include "app/svg/SVGData.h"
#include "core/Classes/Additions/URLAdditions.h"
#include "core/support/VTRLConfigurationFileAuxiliaries.h"
#include "platform/plist/KeyedArchive.h"
#include "platform/system/TildePaths.h"
#include "platform/widgets/VTRLOpenPanel.h"

#include <QDir>
#include <QEasingCurve>
#include <QEvent>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kURLKey = QStringLiteral("url");
const QString kFilenameKey = QStringLiteral("filename");
// The names of the two entries in the configuration file: load() finds what save() wrote by them,
// so changing one loses the choices already stored under it.
const QString kCustomPathsKey = QStringLiteral("customPaths");
const QString kDefaultPathsKey = QStringLiteral("defaultPaths");
constexpr int kRowHeight = 24;

using KitStrings::text;

// The size set here lasts: VTRLDirectoriesViewContainer reads the button's current size when it
// centres it and never asks for the hint again.
VTRLButton* makeStartButton(QWidget* parent)
{
    auto* button = new VTRLButton(std::make_unique<VTRLLightButtonCell>(text("_START_")), parent);
    // Sized to fit; the containers centre it.
    button->resize(button->sizeHint());
    return button;
}

// The tilde is expanded first, then the path is cleaned as text, without a look at the disk.
// "/a/b/" and "/a/./b" both become "/a/b", so that equal folders compare equal as URLs.
QUrl fileURLOfStoredPath(const QString& path)
{
    return QUrl::fromLocalFile(QDir::cleanPath(platform::expandingTildeInPath(path)));
}

// The strings of a stored list; a value that is not a list is no list, and elements that
// are not strings are skipped.
QStringList storedStrings(const QVariant& value)
{
    QStringList strings;
    // Only a QVariantList passes; null, a single string or a dictionary gives an empty result,
    // which load() treats as no stored choice.
    if (value.typeId() != QMetaType::QVariantList)
        return strings;
    for (const QVariant& element : value.toList())
        if (element.typeId() == QMetaType::QString && !element.toString().isEmpty())
            strings.append(element.toString());
    return strings;
}

// A row without the key gives an empty URL.
QUrl urlOfRow(const QVariant& row)
{
    return row.toMap().value(kURLKey).toUrl();
}

// Equality is tested apart from the parent test, so that a listed folder covers itself as well as
// what lies below it.
bool isSameOrInside(const QUrl& folder, const QUrl& url)
{
    return folder == url || URLAdditions::isParentDirectoryOfURL(folder, url);
}

} // namespace

// The result turns null by itself once the sheet has deleted the selection. Without a container
// nothing is built and the handler is never called.
QPointer<VTRLDirectorySelectionView>
VTRLDirectorySelectionView::showInContainer(QWidget* container, const QString& title,
                                            const QList<QUrl>& defaultSearchDirectories,
                                            const QString& autosaveName, CompletionHandler completionHandler)
{
    if (!container)
        return {};
    return new VTRLDirectorySelectionView(container, title, defaultSearchDirectories, autosaveName,
                                          std::move(completionHandler));
}

VTRLDirectorySelectionView::VTRLDirectorySelectionView(QWidget* container, const QString& title,
                                                       const QList<QUrl>& defaultSearchDirectories,
                                                       const QString& autosaveName,
                                                       CompletionHandler completionHandler)
    : m_container(container), m_configName(autosaveName)
{
    // This comes before everything else in the body, which works on the views made here. The sheet
    // is also this object's parent, so no parent can be passed in the initialiser list.
    buildView();
    // The selection lives as long as its sheet, and the sheet no longer than its container.
    setParent(m_view);

    m_titleLabel->setStringValue(title);
    m_label->setStringValue(text("_DIRECTORY_SELECTION_VIEW_LABEL_"));

    // Both tab containers start hidden and tabViewDidSelectTabAtIndex() is what shows one. The
    // delegate is therefore set before the tabs are added, so that a selection made while adding
    // them is not missed.
    m_tabView->setDelegate(this);
    m_tabView->addTabWithLabel(text("_DEFAULT_"));
    m_tabView->addTabWithLabel(text("_CUSTOM_"));

    m_customDirectoriesController->setSortDescriptors(
        {VTRLSortDescriptor(kFilenameKey, true, VTRLSortDescriptor::Comparison::LocalizedCaseInsensitive)});
    // The tiles must be there before load(), which can only tick folders that already have one.
    m_defaultDirectoriesView->setDirectories(DirectoryRows::sortedSet(defaultSearchDirectories));
    m_handler = std::move(completionHandler);

    const auto makeBarButton = [this](const char* titleKey, const char* icon) {
        auto* button = new VTRLButtonBarButton();
        button->barCell()->setTitle(text(titleKey));
        button->barCell()->setSvgData(SVGData::svgNamed(QLatin1String(icon)));
        button->setButtonAlignment(0);
        return button;
    };
    VTRLButtonBarButton* addButton = makeBarButton("_ADD_", "AddIcon.svg");
    connect(addButton, &VTRLButtonBarButton::clicked, this, &VTRLDirectorySelectionView::add);
    VTRLButtonBarButton* removeButton = makeBarButton("_REMOVE_", "RemoveIcon.svg");
    connect(removeButton, &VTRLButtonBarButton::clicked, this, &VTRLDirectorySelectionView::remove);
    m_buttonBar->setButtons({addButton, removeButton});
    // The Remove button is validated against the number of rows selected in the controller.
    removeButton->validateWithObjects({QVariant::fromValue<QObject*>(m_customDirectoriesController)},
                                      {QStringLiteral("selectedObjects.@count")});

    // Runs once the sort order and the tiles are in place.
    load();
    // load() may add no row at all, so the button's first state is not left to the controller's
    // signal: an empty list must start with the button disabled.
    updateCustomStartButton();

    // The sheet is sized and laid out while still hidden, then raised above its siblings, so that
    // it first appears in its final place.
    m_view->setGeometry(container->rect());
    m_view->layoutSubviews();
    m_view->raise();
    m_view->show();
}

// The sheet owns this object, not the other way round, so the destructor must not delete the
// views.
VTRLDirectorySelectionView::~VTRLDirectorySelectionView() = default;

void VTRLDirectorySelectionView::buildView()
{
    m_view = new VTRLDirectoriesSelectionBackground(m_container);
    // Stays hidden until the constructor has filled it.
    m_view->hide();
    // The sheet covers the pane and follows its size.
    m_container->installEventFilter(this);

    m_titleLabel = new VTRLTextField(QString(), m_view);
    m_titleLabel->cell()->setFont(KitStyle::font(QStringLiteral("Helvetica Light"), 24));
    m_titleLabel->cell()->setTextColor(KitStyle::textGreyColor());
    m_titleLabel->cell()->setAlignment(Qt::AlignHCenter);
    m_titleLabel->cell()->setDrawsBackground(false);
    m_label = new VTRLTextField(QString(), m_view);
    m_label->cell()->setFont(KitStyle::font(QStringLiteral("Helvetica"), 13));
    m_label->cell()->setTextColor(KitStyle::secondaryGreyColor());
    m_label->cell()->setAlignment(Qt::AlignHCenter);
    m_label->cell()->setLineBreakMode(KitStyle::LineBreakMode::WordWrap);
    m_label->cell()->setDrawsBackground(false);
    m_tabView = new VTRLTabView(m_view);
    m_contentContainer = new QWidget(m_view);
    // The two tab containers are in no layout; eventFilter() gives them the size of this widget.
    m_contentContainer->installEventFilter(this);
    m_view->setParts(m_titleLabel, m_label, m_tabView, m_contentContainer);

    // The default tab: the tiles, and Start under them.
    m_defaultDirectoriesContainer = new VTRLDirectoriesViewContainer(m_contentContainer);
    m_defaultDirectoriesView = new VTRLDirectoriesView(m_defaultDirectoriesContainer);
    m_defaultDirectoriesButton = makeStartButton(m_defaultDirectoriesContainer);
    // The same button goes to both: the tiles view enables it by the ticks, the container places
    // it under the grid.
    m_defaultDirectoriesView->setStartButton(m_defaultDirectoriesButton);
    m_defaultDirectoriesContainer->setDirectoriesView(m_defaultDirectoriesView);
    m_defaultDirectoriesContainer->setStartButton(m_defaultDirectoriesButton);
    connect(m_defaultDirectoriesButton, &VTRLButton::clicked, this,
            [this] { selectDefaultDirectories(m_defaultDirectoriesButton); });
    m_defaultDirectoriesContainer->hide();

    // The custom tab: the list with its bar, and Start under it.
    m_customDirectoriesContainer = new QWidget(m_contentContainer);
    auto* layout = new QVBoxLayout(m_customDirectoriesContainer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(VTRLDirectoriesViewContainer::kButtonGap);
    m_customDirectoriesScrollView = new VTRLBarHostingScrollView(m_customDirectoriesContainer);
    m_customDirectoriesController = new VTRLArrayController(this);
    m_customDirectoriesTableView = new VTRLTableView();
    m_customDirectoriesTableView->setHeaderHidden(true);
    m_customDirectoriesTableView->setRowHeight(kRowHeight);
    m_customDirectoriesTableView->addTableColumn(new VTRLTableColumn(kFilenameKey));
    // The column identifier and the row key are the same name here, hence the pair. The model
    // belongs to the table, the controller to this object.
    auto* model = new VTRLArrayControllerModel(m_customDirectoriesController, {{kFilenameKey, kFilenameKey}},
                                               m_customDirectoriesTableView);
    m_customDirectoriesTableView->setModel(model);
    // setModel() gives the view a new selection model, so it is fetched only afterwards. With the
    // earlier one, the controller would not learn which rows are selected, and remove() works on
    // those.
    model->setSelectionModel(m_customDirectoriesTableView->selectionModel());
    m_customDirectoriesTableView->setDelegate(this);
    m_customDirectoriesScrollView->setDocumentView(m_customDirectoriesTableView);
    layout->addWidget(m_customDirectoriesScrollView, 1);
    m_customDirectoriesButton = makeStartButton(m_customDirectoriesContainer);
    layout->addWidget(m_customDirectoriesButton, 0, Qt::AlignHCenter);
    connect(m_customDirectoriesButton, &VTRLButton::clicked, this,
            [this] { selectCustomDirectories(m_customDirectoriesButton); });
    // Each change of the list, by load(), add(), remove() or a drop, reaches the button this way.
    connect(m_customDirectoriesController, &VTRLArrayController::arrangedObjectsChanged, this,
            &VTRLDirectorySelectionView::updateCustomStartButton);
    m_customDirectoriesContainer->hide();

    VTRLBarView* bar = m_customDirectoriesScrollView->barView();
    m_buttonBar = new VTRLButtonBar(bar);
    m_buttonBar->setGeometry(bar->rect());
    // The button bar is placed by hand too, and follows its bar through eventFilter().
    bar->installEventFilter(this);
}

QList<QUrl> VTRLDirectorySelectionView::customDirectories() const
{
    QList<QUrl> urls;
    for (const QVariant& row : m_customDirectoriesController->arrangedObjects())
        urls.append(urlOfRow(row));
    return urls;
}

bool VTRLDirectorySelectionView::eventFilter(QObject* watched, QEvent* event)
{
    // Resizes are only observed: the event goes on to the base class, so the watched widget still
    // handles it.
    if (event->type() == QEvent::Resize) {
        if (watched == m_container && m_view)
            m_view->setGeometry(m_container->rect());
        else if (watched == m_customDirectoriesScrollView->barView())
            m_buttonBar->setGeometry(m_customDirectoriesScrollView->barView()->rect());
        else if (watched == m_contentContainer) {
            m_defaultDirectoriesContainer->setGeometry(m_contentContainer->rect());
            m_customDirectoriesContainer->setGeometry(m_contentContainer->rect());
        }
    }
    return QObject::eventFilter(watched, event);
}

void VTRLDirectorySelectionView::tabViewDidSelectTabAtIndex(VTRLTabView*, int index)
{
    QWidget* shown =
        index == 0 ? static_cast<QWidget*>(m_defaultDirectoriesContainer) : m_customDirectoriesContainer;
    QWidget* hidden =
        index == 0 ? m_customDirectoriesContainer : static_cast<QWidget*>(m_defaultDirectoriesContainer);
    // Hiding comes first, so that the two tabs are never visible together. The shown one takes the
    // current size before it appears.
    hidden->hide();
    shown->setGeometry(m_contentContainer->rect());
    shown->show();
}

void VTRLDirectorySelectionView::load()
{
    if (m_configName.isEmpty())
        return;
    // The type of the root decides: a list is the older form, a dictionary the current one, and
    // anything else counts as nothing stored and ticks every default folder. Rows are added to
    // those the list already has; it is not emptied first.
    const QVariant root =
        VTRLConfigurationFileAuxiliaries::loadPropertyListFromConfigurationFileWithName(m_configName);
    if (root.typeId() == QMetaType::QVariantList) {
        // The older form: the custom folders alone; no tile is ticked.
        addCustomRowsForPaths(root.toList());
        return;
    }
    if (root.typeId() != QMetaType::QVariantMap) {
        m_defaultDirectoriesView->setSelectedDirectories(m_defaultDirectoriesView->directories());
        return;
    }
    const QVariantMap stored = root.toMap();
    const QVariant customPaths = stored.value(kCustomPathsKey);
    if (customPaths.typeId() == QMetaType::QVariantList)
        addCustomRowsForPaths(customPaths.toList());
    QList<QUrl> selected;
    // With "defaultPaths" null, as save() writes it when no tile is ticked, the loop finds nothing
    // and every tile is ticked next time. The emptiness test below looks at the stored paths, not
    // at how many of them match a tile.
    for (const QString& path : storedStrings(stored.value(kDefaultPathsKey)))
        selected.append(fileURLOfStoredPath(path));
    // No stored choice, or an empty one, ticks every default folder.
    if (selected.isEmpty())
        selected = m_defaultDirectoriesView->directories();
    m_defaultDirectoriesView->setSelectedDirectories(DirectoryRows::sortedSet(selected));
}

void VTRLDirectorySelectionView::addCustomRowsForPaths(const QVariantList& paths)
{
    QVariantList rows;
    for (const QString& path : storedStrings(paths)) {
        // The test follows symbolic links, so a link to a folder stays. A folder on a volume that
        // is not mounted fails it and is dropped like a deleted one.
        const QUrl url = fileURLOfStoredPath(path);
        // Folders that have gone since are dropped, and leave the file at the next save.
        if (QFileInfo(url.toLocalFile()).isDir())
            rows.append(DirectoryRows::rowForURL(url));
    }
    // Added in one call, after all paths have been tested.
    m_customDirectoriesController->addObjects(rows);
}

void VTRLDirectorySelectionView::save()
{
    if (m_configName.isEmpty())
        return;
    // content() is used here to keep the order in which rows were added; customDirectories() reads
    // the sorted arrangedObjects() instead. The tilde form written here is undone by
    // fileURLOfStoredPath().
    QVariantList customPaths;
    for (const QVariant& row : m_customDirectoriesController->content())
        customPaths.append(platform::abbreviatingWithTildeInPath(urlOfRow(row).toLocalFile()));
    QVariantList defaultPaths;
    for (const QUrl& url : m_defaultDirectoriesView->selectedDirectories())
        defaultPaths.append(platform::abbreviatingWithTildeInPath(url.toLocalFile()));
    // An empty choice is stored as an explicit null, not as an empty list; load() treats both
    // alike.
    const QVariantMap stored{
        {kCustomPathsKey, customPaths},
        {kDefaultPathsKey, defaultPaths.isEmpty() ? platform::KeyedArchive::null() : QVariant(defaultPaths)},
    };
    VTRLConfigurationFileAuxiliaries::writePropertyList(stored, m_configName);
}

// With "/a/b" listed, "/a/b" and "/a/b/c" are covered, but "/a" is not.
bool VTRLDirectorySelectionView::isCovered(const QUrl& url) const
{
    for (const QVariant& row : m_customDirectoriesController->arrangedObjects())
        if (isSameOrInside(urlOfRow(row), url))
            return true;
    return false;
}

// A folder above a listed one stays selectable, since addReplacingInnerRows() then takes the inner
// rows out.
bool VTRLDirectorySelectionView::panelShouldEnableURL(const QUrl& url) const
{
    return !isCovered(url);
}

// With "/a/b", "/a/c" and "/d" listed, adding "/a" leaves "/d" and "/a". Only rows below the
// folder are removed; whether the folder itself is listed is not checked here. The inner rows are
// gathered first, so that the list does not change while it is walked.
void VTRLDirectorySelectionView::addReplacingInnerRows(const QUrl& url)
{
    QVariantList inner;
    for (const QVariant& row : m_customDirectoriesController->content())
        if (URLAdditions::isParentDirectoryOfURL(url, urlOfRow(row)))
            inner.append(row);
    m_customDirectoriesController->removeObjects(inner);
    m_customDirectoriesController->addObject(DirectoryRows::rowForURL(url));
}

void VTRLDirectorySelectionView::add()
{
    const std::shared_ptr<VTRLOpenPanel> panel = VTRLOpenPanel::openPanel();
    panel->setCanChooseFiles(false);
    panel->setCanChooseDirectories(true);
    panel->setAllowsMultipleSelection(true);
    // runModal() runs an event loop in which the container, and this object with it, may be
    // deleted. The filter holds the guarded pointer as well, and then refuses every URL.
    const QPointer<VTRLDirectorySelectionView> self(this);
    panel->setShouldEnableURL([self](const QUrl& url) { return self && self->panelShouldEnableURL(url); });
    const int result = panel->runModal();
    // The pane, and the selection with it, may have gone while the panel was up.
    if (!self || result != VTRLOpenPanel::NSModalResponseOK)
        return;
    for (const QUrl& url : panel->URLs())
        addReplacingInnerRows(url);
    // One save for all the chosen folders.
    save();
}

void VTRLDirectorySelectionView::remove()
{
    m_customDirectoriesController->removeObjects(m_customDirectoriesController->selectedObjects());
    save();
}

Qt::DropAction VTRLDirectorySelectionView::validateDrop(const QList<QUrl>& urls) const
{
    // Nothing can be covered by an empty list, so the URLs are not examined; acceptDrop() later
    // skips those that are not local files.
    if (m_customDirectoriesController->arrangedObjects().isEmpty())
        return Qt::CopyAction;
    // One uncovered folder is enough: with "/a" listed, dropping "/a/b" together with "/c" is a
    // copy, "/a/b" alone is refused.
    for (const QUrl& url : urls)
        if (url.isLocalFile() && !isCovered(url))
            return Qt::CopyAction;
    return Qt::IgnoreAction;
}

// Cleaning takes off the trailing slash a folder's URL may carry, so that the new row compares
// equal to rows from other sources.
bool VTRLDirectorySelectionView::acceptDrop(const QList<QUrl>& urls)
{
    // Dropped paths are taken as they are: neither compared with the list again nor
    // tested for being folders.
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            addReplacingInnerRows(QUrl::fromLocalFile(QDir::cleanPath(url.toLocalFile())));
    save();
    return true;
}

// The row and the operation are ignored: the list is sorted, so the place of the drop does not
// decide where a folder ends up.
Qt::DropAction VTRLDirectorySelectionView::tableViewValidateDrop(VTRLTableView*, const QList<QUrl>& urls, int,
                                                                 DropOperation)
{
    return validateDrop(urls);
}

bool VTRLDirectorySelectionView::tableViewAcceptDrop(VTRLTableView*, const QList<QUrl>& urls, int,
                                                     DropOperation)
{
    return acceptDrop(urls);
}

std::unique_ptr<VTRLTableCellView>
VTRLDirectorySelectionView::tableViewViewForTableColumnRow(VTRLTableView* table, VTRLTableColumn*, int)
{
    auto view = std::make_unique<VTRLTableCellView>();
    const int width = table->viewport()->width();
    VTRLCellViewElement* icon = view->addImageView(QStringLiteral("icon"));
    icon->bindValue(QStringLiteral("icon"));
    icon->setFrame(QRectF(4, 4, 16, 16));
    VTRLCellViewElement* name = view->addTextField(QStringLiteral("filename"));
    name->bindValue(kFilenameKey);
    // The text starts 6 after the icon, which ends at 20, and stops 4 before the right edge: a
    // viewport 200 wide gives a width of 170, from 26 to 196. Below 30 the width is held at 0
    // instead of going negative.
    name->setFrame(QRectF(26, 4, std::max(0, width - 30), 16));
    return view;
}

void VTRLDirectorySelectionView::updateCustomStartButton()
{
    // selectCustomDirectories() disables the button before the fade; a change of the list during
    // the fade must not enable it again.
    if (!m_isClosing)
        m_customDirectoriesButton->setEnabled(!m_customDirectoriesController->arrangedObjects().isEmpty());
}

void VTRLDirectorySelectionView::selectDefaultDirectories(QAbstractButton* sender)
{
    if (sender)
        sender->setEnabled(false);
    // The ticks are written here because ticking a tile does not save by itself.
    save();
    close(m_defaultDirectoriesView->selectedDirectories());
}

void VTRLDirectorySelectionView::selectCustomDirectories(QAbstractButton* sender)
{
    if (sender)
        sender->setEnabled(false);
    // No save here: add(), remove() and acceptDrop() have each written the list already. Sorting
    // also removes repeats before the handler sees the folders.
    close(DirectoryRows::sortedSet(customDirectories()));
}

void VTRLDirectorySelectionView::close()
{
    fadeOut(false, {});
}

// An empty list still calls the handler, with no folders, unlike close() without an argument,
// which never calls it.
void VTRLDirectorySelectionView::close(const QList<QUrl>& directories)
{
    fadeOut(true, directories);
}

void VTRLDirectorySelectionView::fadeOut(bool callHandler, const QList<QUrl>& directories)
{
    // The flag is never cleared, so the first request wins: a Start after a cancel, or a second
    // click, changes nothing and its folders are not handed on.
    if (m_isClosing)
        return;
    m_isClosing = true;
    auto* effect = new QGraphicsOpacityEffect(m_view);
    effect->setOpacity(1.0);
    // The view takes ownership of the effect; the animation belongs to this object.
    m_view->setGraphicsEffect(effect);
    m_fade = new QPropertyAnimation(effect, "opacity", this);
    m_fade->setDuration(kFadeDurationMs);
    // Starts slowly: after 250 of the 500 ms the progress is 0.25, so the opacity is still 0.75.
    m_fade->setEasingCurve(QEasingCurve::InQuad);
    m_fade->setStartValue(1.0);
    m_fade->setEndValue(0.0);
    // The folders are copied into the closure, since the caller's list may be gone by the end of
    // the fade. If the container is deleted meanwhile, the connection goes with this object and no
    // handler is called.
    connect(m_fade, &QPropertyAnimation::finished, this,
            [this, callHandler, directories] { finishClosing(callHandler, directories); });
    m_fade->start();
}

void VTRLDirectorySelectionView::finishClosing(bool callHandler, const QList<QUrl>& directories)
{
    const QPointer<VTRLDirectorySelectionView> self(this);
    // The handler speaks to the pane; a pane whose view has gone hears nothing.
    if (callHandler && m_handler && m_container) {
        // A copy is called, because the handler may delete the pane and with it this object and
        // m_handler, which would destroy the function while it runs. After that no member may be
        // touched, hence the check of self.
        const CompletionHandler handler = m_handler;
        handler(directories);
        if (!self)
            return;
    }
    // Releases whatever the handler captured without waiting for the deferred deletion.
    m_handler = nullptr;
    m_buttonBar->removeAllButtons();
    if (m_container)
        m_container->removeEventFilter(this);
    m_view->hide();
    // Detached at once, so the container no longer has the sheet among its children.
    m_view->setParent(nullptr);
    // Deferred, because this runs inside the finished signal of m_fade, which is a child of this
    // object and so goes with the sheet. Deleting now would destroy the animation while it is
    // still emitting.
    m_view->deleteLater();
}
