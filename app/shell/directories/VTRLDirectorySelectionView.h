#pragma once

#include "app/kit/cells/VTRLTableCellView.h"
#include "app/kit/tables/VTRLTableViewDelegate.h"
#include "app/kit/views/VTRLTabViewDelegate.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <functional>

class QAbstractButton;
class QPropertyAnimation;
class VTRLArrayController;
class VTRLBarHostingScrollView;
class VTRLButton;
class VTRLButtonBar;
class VTRLDirectoriesSelectionBackground;
class VTRLDirectoriesView;
class VTRLDirectoriesViewContainer;
class VTRLTabView;
class VTRLTableView;
class VTRLTextField;

// The folder chooser that a pane lays over its view: a white sheet with the pane's title,
// a short explanation and two tabs, the pane's default folders as ticked tiles and a list
// of the user's own folders (added by the Open panel or by dropping them on the list).
// Each tab's Start closes the sheet with a fade and hands the chosen folders to the
// pane's handler. The choice is remembered per pane in the configuration file named by
// the autosave name, as the dictionary {"customPaths": [paths, tilde-abbreviated, in the
// order the rows were added], "defaultPaths": [the ticked tiles' paths] or null when none
// is ticked}; the older form, a list of custom paths alone, is still read.
//
// The sheet is the container's topmost child and the selection is a child of the sheet:
// both go when the fade has ended, or with the container. A selection whose container has
// gone calls no handler. Sets of folders are sorted lists without repeats. Main thread.
class VTRLDirectorySelectionView : public QObject, public VTRLTabViewDelegate, public VTRLTableViewDelegate
{
    Q_OBJECT

public:
    using CompletionHandler = std::function<void(const QList<QUrl>& directories)>;

    static constexpr int kFadeDurationMs = 500;

    // Lays the sheet over the container (already shown when this returns) and answers the
    // selection, which the caller does not own; it may keep the pointer to close() it.
    static QPointer<VTRLDirectorySelectionView> showInContainer(QWidget* container, const QString& title,
                                                                const QList<QUrl>& defaultSearchDirectories,
                                                                const QString& autosaveName,
                                                                CompletionHandler completionHandler);

    ~VTRLDirectorySelectionView() override;

    // Reads the configuration file into the custom list and the tiles' ticks.
    void load();
    // Writes the custom list and the ticked tiles (nothing without an autosave name).
    void save();

    // The Open panel's filter: folders already listed, or inside a listed one, are refused.
    bool panelShouldEnableURL(const QUrl& url) const;
    // Asks for folders with the Open panel; each chosen folder replaces the listed ones
    // inside it. Saves.
    void add();
    // Removes the selected rows; saves.
    void remove();

    // Dropped folders: a copy when the list is empty or when at least one of them is not
    // listed and not inside a listed folder; refused otherwise.
    Qt::DropAction validateDrop(const QList<QUrl>& urls) const;
    // Takes every dropped path as it is (replacing the listed folders inside it); saves.
    bool acceptDrop(const QList<QUrl>& urls);

    // Cancels: fades out without calling the handler and without saving.
    void close();
    // Fades out, then hands the folders to the handler.
    void close(const QList<QUrl>& directories);
    // The default tab's Start: disables the sender, saves, closes with the ticked tiles.
    void selectDefaultDirectories(QAbstractButton* sender);
    // The custom tab's Start: disables the sender, closes with the listed folders.
    void selectCustomDirectories(QAbstractButton* sender);

    bool isClosing() const { return m_isClosing; }
    QString configName() const { return m_configName; }

    // The views, for the panes' tests.
    VTRLDirectoriesSelectionBackground* view() const { return m_view; }
    VTRLTextField* titleLabel() const { return m_titleLabel; }
    VTRLTextField* label() const { return m_label; }
    VTRLTabView* tabView() const { return m_tabView; }
    QWidget* contentContainer() const { return m_contentContainer; }
    QWidget* customDirectoriesContainer() const { return m_customDirectoriesContainer; }
    VTRLBarHostingScrollView* customDirectoriesScrollView() const { return m_customDirectoriesScrollView; }
    VTRLTableView* customDirectoriesTableView() const { return m_customDirectoriesTableView; }
    VTRLArrayController* customDirectoriesController() const { return m_customDirectoriesController; }
    VTRLButton* customDirectoriesButton() const { return m_customDirectoriesButton; }
    VTRLDirectoriesViewContainer* defaultDirectoriesContainer() const
    {
        return m_defaultDirectoriesContainer;
    }
    VTRLDirectoriesView* defaultDirectoriesView() const { return m_defaultDirectoriesView; }
    VTRLButton* defaultDirectoriesButton() const { return m_defaultDirectoriesButton; }
    VTRLButtonBar* buttonBar() const { return m_buttonBar; }
    // The "url" of every listed row, in the list's (sorted) order.
    QList<QUrl> customDirectories() const;

    // VTRLTabViewDelegate: 0 shows the default tab, any other index the custom one.
    void tabViewDidSelectTabAtIndex(VTRLTabView* view, int index) override;
    // VTRLTableViewDelegate.
    std::unique_ptr<VTRLTableCellView>
    tableViewViewForTableColumnRow(VTRLTableView* table, VTRLTableColumn* column, int row) override;
    Qt::DropAction tableViewValidateDrop(VTRLTableView* table, const QList<QUrl>& urls, int row,
                                         DropOperation operation) override;
    bool tableViewAcceptDrop(VTRLTableView* table, const QList<QUrl>& urls, int row,
                             DropOperation operation) override;

protected:
    // Keeps the sheet over the whole container and the tab's content over its container.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    VTRLDirectorySelectionView(QWidget* container, const QString& title,
                               const QList<QUrl>& defaultSearchDirectories, const QString& autosaveName,
                               CompletionHandler completionHandler);

    // Builds the views the nib "DirectorySelectionView" holds.
    void buildView();
    void addCustomRowsForPaths(const QVariantList& paths);
    // Removes the rows inside the folder, then lists it.
    void addReplacingInnerRows(const QUrl& url);
    bool isCovered(const QUrl& url) const;
    void updateCustomStartButton();
    void fadeOut(bool callHandler, const QList<QUrl>& directories);
    void finishClosing(bool callHandler, const QList<QUrl>& directories);

    QPointer<QWidget> m_container;
    VTRLDirectoriesSelectionBackground* m_view = nullptr;
    VTRLTextField* m_titleLabel = nullptr;
    VTRLTextField* m_label = nullptr;
    VTRLTabView* m_tabView = nullptr;
    QWidget* m_contentContainer = nullptr;
    VTRLBarHostingScrollView* m_customDirectoriesScrollView = nullptr;
    VTRLTableView* m_customDirectoriesTableView = nullptr;
    QWidget* m_customDirectoriesContainer = nullptr;
    VTRLButton* m_customDirectoriesButton = nullptr;
    VTRLArrayController* m_customDirectoriesController = nullptr;
    VTRLDirectoriesViewContainer* m_defaultDirectoriesContainer = nullptr;
    VTRLButton* m_defaultDirectoriesButton = nullptr;
    VTRLDirectoriesView* m_defaultDirectoriesView = nullptr;
    VTRLButtonBar* m_buttonBar = nullptr;
    CompletionHandler m_handler;
    bool m_isClosing = false;
    QString m_configName;
    QPropertyAnimation* m_fade = nullptr;
};
