/*
 * Builds the preferences window around panes that may be registered before or after it exists. A
 * registered pane is stored, loads its nib and, once there is a toolbar, gets a checkable action
 * carrying its nib name, the key by which the pane is found again. Clicks, the first open() and a
 * selection by identifier all end in selectionChanged(), which takes the old view out, animates
 * the window to the new size and puts the new view in.
 */
#include "app/preferences/OBPreferenceWindowController.h"

#include "app/preferences/OBPreferencePane.h"
#include "app/preferences/OBPreferencePaneClasses.h"
#include "platform/plist/Bundle.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QGuiApplication>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>

OBPreferenceWindowController::OBPreferenceWindowController(QObject* parent) : QObject(parent) {}

OBPreferenceWindowController::~OBPreferenceWindowController()
{
    // The panes own their views: none goes down with the window.
    if (m_contentArea) {
        // Without this the window would delete the views as its children, and the panes would be
        // left with dangling ones.
        for (QWidget* child : m_contentArea->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->setParent(nullptr);
    }
    // The filter comes off first, so events sent while the window is torn down no longer reach a
    // controller that is going away itself.
    if (m_window)
        m_window->removeEventFilter(this);
    m_window.reset();
    m_panes.clear();
}

OBPreferencePane* OBPreferenceWindowController::addPreferencePaneFromNibFileNamed(
    const QString& nibName, const QString& paneName, const QImage& icon, const QString& customPaneClassName)
{
    std::unique_ptr<OBPreferencePane> pane = OBPreferencePaneClasses::make(
        customPaneClassName.isEmpty() ? QStringLiteral("OBPreferencePane") : customPaneClassName);
    // Set before appendPane(), which may build the toolbar item from these values at once.
    pane->setPaneName(paneName);
    pane->setNibName(nibName);
    pane->setIcon(icon);
    return appendPane(std::move(pane));
}

OBPreferencePane* OBPreferenceWindowController::addAutoUpdatePrefPane()
{
    // The update pane's class lives with the update checker, which registers it.
    const QString className = QStringLiteral("OBAutoUpdatePrefPane");
    if (!OBPreferencePaneClasses::isRegistered(className))
        return nullptr;
    // No names or icon are set here, so the toolbar item shows what the class itself supplies.
    return appendPane(OBPreferencePaneClasses::make(className));
}

OBPreferencePane* OBPreferenceWindowController::appendPane(std::unique_ptr<OBPreferencePane> pane)
{
    // Taken before the move empties the pointer. The address stays good when the vector grows, as
    // only the owning pointers move.
    OBPreferencePane* added = pane.get();
    m_panes.push_back(std::move(pane));
    added->loadNib();
    // Before the first open() there is no toolbar, and makeWindow() adds the items of the panes
    // stored so far. The pane has to be in m_panes by now, because the item is built by looking
    // its nib name up there.
    if (m_toolbar)
        addToolbarItem(added->nibName());
    return added;
}

OBPreferencePane* OBPreferenceWindowController::paneForNibName(const QString& nibName) const
{
    for (const auto& pane : m_panes) {
        if (pane->nibName() == nibName)
            return pane.get();
    }
    return nullptr;
}

QList<OBPreferencePane*> OBPreferenceWindowController::panes() const
{
    QList<OBPreferencePane*> list;
    for (const auto& pane : m_panes)
        list.append(pane.get());
    return list;
}

bool OBPreferenceWindowController::isResizing() const
{
    // The animation deletes itself once stopped, which clears the guarded pointer; no animation
    // means no resize.
    return m_resize && m_resize->state() == QAbstractAnimation::Running;
}

QAction* OBPreferenceWindowController::toolbarItemForItemIdentifier(const QString& identifier)
{
    OBPreferencePane* pane = paneForNibName(identifier);
    if (!pane)
        return nullptr;
    // Called before the first open(), m_toolbar is null: the action then has no parent and belongs
    // to the caller.
    auto* item = new QAction(QIcon(QPixmap::fromImage(pane->icon())), pane->paneName(), m_toolbar);
    item->setObjectName(identifier);
    item->setData(identifier);
    item->setCheckable(true);
    // setChecked() does not emit triggered, so code that checks an item has to call
    // selectionChanged() itself.
    connect(item, &QAction::triggered, this, [this, item] { selectionChanged(item); });
    return item;
}

QStringList OBPreferenceWindowController::toolbarAllowedItemIdentifiers() const
{
    QStringList identifiers;
    for (const auto& pane : m_panes)
        identifiers.append(pane->nibName());
    return identifiers;
}

QStringList OBPreferenceWindowController::toolbarDefaultItemIdentifiers() const
{
    return toolbarAllowedItemIdentifiers();
}

QStringList OBPreferenceWindowController::toolbarSelectableItemIdentifiers() const
{
    return toolbarAllowedItemIdentifiers();
}

void OBPreferenceWindowController::addToolbarItem(const QString& identifier)
{
    QAction* item = toolbarItemForItemIdentifier(identifier);
    if (!item)
        return;
    // The exclusive group unchecks the previous item when this one is checked, and selectedItem()
    // reads its answer from the group.
    m_items->addAction(item);
    m_toolbar->addAction(item);
}

QAction* OBPreferenceWindowController::selectedItem() const
{
    return m_items ? m_items->checkedAction() : nullptr;
}

void OBPreferenceWindowController::makeWindow()
{
    m_window =
        std::make_unique<QWidget>(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                               Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    m_window->setObjectName(QStringLiteral("PreferenceWindow"));
    m_window->setWindowTitle(platform::Bundle::main().localizedString(
        QString::fromLatin1(kTitleKey), QString(), QString::fromLatin1(kTitleTable)));
    m_window->installEventFilter(this);
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_toolbar = new QToolBar(m_window.get());
    m_toolbar->setObjectName(QString::fromLatin1(kToolbarIdentifier));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setIconSize(kToolbarIconSize);
    m_toolbar->setFixedHeight(kToolbarHeight);
    m_items = new QActionGroup(m_toolbar);
    m_items->setExclusive(true);
    layout->addWidget(m_toolbar);

    m_contentArea = new QWidget(m_window.get());
    m_contentArea->setObjectName(QStringLiteral("PreferenceContent"));
    m_contentArea->setMinimumSize(0, 0);
    layout->addWidget(m_contentArea, 1);

    for (const QString& identifier : toolbarDefaultItemIdentifiers())
        addToolbarItem(identifier);

    // Centred on its screen.
    const QSize size(kInitialContentSize.width(), kInitialContentSize.height() + kToolbarHeight);
    // 400 wide and 300 + 78 = 378 high; without a screen it stays at the origin.
    QRect geometry(QPoint(0, 0), size);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        geometry.moveCenter(screen->availableGeometry().center());
    m_window->setGeometry(geometry);
}

void OBPreferenceWindowController::open()
{
    // Closing only hides the window, so a later open() finds it with its last pane and refreshes
    // that one.
    if (m_window) {
        if (m_currentPane)
            m_currentPane->update();
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
        return;
    }
    makeWindow();
    // With no pane registered the window opens empty at its initial size.
    if (!selectedItem() && !m_items->actions().isEmpty()) {
        QAction* first = m_items->actions().constFirst();
        first->setChecked(true);
        selectionChanged(first);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void OBPreferenceWindowController::selectOBPrefPaneWithIdentifier(const QString& identifier)
{
    if (identifier.isEmpty() || !m_toolbar)
        return;
    // Choosing the shown pane again would take its view out, put it back and start another
    // animation.
    if (QAction* selected = selectedItem(); selected && selected->data().toString() == identifier)
        return;
    for (QAction* item : m_items->actions()) {
        if (item->data().toString() == identifier) {
            item->setChecked(true);
            selectionChanged(item);
            return;
        }
    }
}

void OBPreferenceWindowController::removeCurrentPane()
{
    // Told while its view is still in the window.
    if (m_currentPane)
        m_currentPane->paneWillBeRemoved();
    m_currentPane = nullptr;
    if (!m_contentArea)
        return;
    for (QWidget* child : m_contentArea->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Detached and not deleted, since the pane shows the same view when chosen again. Only
        // direct children are taken, so a view keeps its own widgets.
        child->hide();
        child->setParent(nullptr);
    }
}

QRect OBPreferenceWindowController::windowGeometryForPane(const QRect& oldGeometry, int oldContentWidth,
                                                          const QSize& viewSize, bool toolbarVisible)
{
    const int width = viewSize.width();
    const int height = viewSize.height() + (toolbarVisible ? kToolbarHeight : 0);
    // A window at x 100 and 400 wide that takes a view 480 wide moves to 100 - 80 / 2 = 60, so its
    // centre stays at 300. Halves round away from zero: a difference of 5 moves it by 3.
    const int x = oldGeometry.x() - static_cast<int>(std::lround((width - oldContentWidth) / 2.0));
    return QRect(x, oldGeometry.y(), width, height);
}

void OBPreferenceWindowController::selectionChanged(QAction* item)
{
    if (!item || !m_window)
        return;
    // Done before the lookup, so an item without a pane leaves the area empty and no current pane.
    removeCurrentPane();
    OBPreferencePane* pane = paneForNibName(item->data().toString());
    if (!pane)
        return;
    m_currentPane = pane;
    QWidget* view = pane->contentView();
    if (!view)
        return;

    // A resize still running ends where it was going; the next one starts from there.
    QRect old = m_window->geometry();
    if (isResizing()) {
        // Read before stop(), which lets the animation delete itself.
        old = m_resize->endValue().toRect();
        m_resize->stop();
    }
    // The layout has no margins, so the window's width is the content's width. isHidden() is asked
    // because isVisible() would be false for the toolbar of a window not shown yet.
    const QRect target =
        windowGeometryForPane(old, old.width(), view->size(), m_toolbar && !m_toolbar->isHidden());
    auto* resize = new QPropertyAnimation(m_window.get(), "geometry", m_window.get());
    resize->setDuration(static_cast<int>(kResizeDuration.count()));
    resize->setStartValue(old);
    resize->setEndValue(target);
    m_resize = resize;
    resize->start(QAbstractAnimation::DeleteWhenStopped);

    // At the view's own origin.
    view->setParent(m_contentArea);
    // setParent() hides a widget, so the view has to be shown again.
    view->show();
    pane->update();
}

bool OBPreferenceWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // The close event is only observed and passed on, so the window still closes.
    if (m_window && watched == m_window.get() && event->type() == QEvent::Close)
        windowWillClose();
    return QObject::eventFilter(watched, event);
}

void OBPreferenceWindowController::windowWillClose()
{
    // m_currentPane stays set, which lets the next open() update this pane.
    if (m_currentPane)
        m_currentPane->paneWillBeRemoved();
}
