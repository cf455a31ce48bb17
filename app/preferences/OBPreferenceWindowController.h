#pragma once

#include "app/preferences/OBPreferencePane.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QToolBar>
#include <QWidget>

#include <chrono>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QPropertyAnimation;

// The preferences window: a toolbar with one item per registered pane above the chosen
// pane's view. The window is made on the first open() and kept when closed; choosing an
// item resizes it around that pane's view (top edge and horizontal centre kept) with a
// short animation. The panes are registered once and live as long as the controller.
// Main thread only.
class OBPreferenceWindowController : public QObject
{
    Q_OBJECT

public:
    // The toolbar's height: the window is this much taller than the pane it shows.
    static constexpr int kToolbarHeight = 78;
    static constexpr QSize kToolbarIconSize{32, 32};
    // The content of a new window, before a pane is shown.
    static constexpr QSize kInitialContentSize{400, 300};
    static constexpr std::chrono::milliseconds kResizeDuration{200};
    static constexpr char kToolbarIdentifier[] = "PreferenceToolbar";
    static constexpr char kTitleTable[] = "OBPreferences";
    static constexpr char kTitleKey[] = "_PREFERENCES";

    explicit OBPreferenceWindowController(QObject* parent = nullptr);
    ~OBPreferenceWindowController() override;

    // Makes a pane of the named class (a plain pane for an empty or unknown name), names
    // it, appends it and loads its nib; answers it (owned by the controller).
    virtual OBPreferencePane* addPreferencePaneFromNibFileNamed(const QString& nibName,
                                                                const QString& paneName, const QImage& icon,
                                                                const QString& customPaneClassName);
    // Appends the update settings pane; null while there is none.
    virtual OBPreferencePane* addAutoUpdatePrefPane();
    // Shows the window: updates the current pane of a window made before, else makes the
    // window and shows its first pane.
    virtual void open();
    // Shows the pane of that identifier in a window opened before, unless it is shown.
    virtual void selectOBPrefPaneWithIdentifier(const QString& identifier);

    // The first registered pane of that nib name; null when none.
    OBPreferencePane* paneForNibName(const QString& nibName) const;
    QList<OBPreferencePane*> panes() const;
    OBPreferencePane* currentPane() const { return m_currentPane; }
    // Null before the first open().
    QToolBar* toolbar() const { return m_toolbar; }
    QWidget* window() const { return m_window.get(); }
    // The area below the toolbar that holds the pane's view; null before the first open().
    QWidget* contentArea() const { return m_contentArea; }
    // The title bar's toolbar button has no counterpart here: always null.
    QWidget* hideToolbarWidget() const { return nullptr; }
    // Whether the window is being resized to a pane.
    bool isResizing() const;

    // The toolbar's items: an item for the pane of that identifier (its name, its icon),
    // null for an identifier no pane has; every list is the nib names in registration order.
    QAction* toolbarItemForItemIdentifier(const QString& identifier);
    QStringList toolbarAllowedItemIdentifiers() const;
    QStringList toolbarDefaultItemIdentifiers() const;
    QStringList toolbarSelectableItemIdentifiers() const;

    // Shows the pane of the item's identifier (nothing when no pane has it).
    void selectionChanged(QAction* item);

    // The window's client geometry for a pane's view of that size: as wide as the view,
    // as tall as the view and the toolbar (when visible), the top edge where it was and
    // the horizontal centre where the old content's was.
    static QRect windowGeometryForPane(const QRect& oldGeometry, int oldContentWidth, const QSize& viewSize,
                                       bool toolbarVisible);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    OBPreferencePane* appendPane(std::unique_ptr<OBPreferencePane> pane);
    void makeWindow();
    void addToolbarItem(const QString& identifier);
    void removeCurrentPane();
    void windowWillClose();
    QAction* selectedItem() const;

    std::vector<std::unique_ptr<OBPreferencePane>> m_panes;
    std::unique_ptr<QWidget> m_window;
    QPointer<QToolBar> m_toolbar;
    QPointer<QActionGroup> m_items;
    QPointer<QWidget> m_contentArea;
    QPointer<QPropertyAnimation> m_resize;
    QPointer<OBPreferencePane> m_currentPane;
};
