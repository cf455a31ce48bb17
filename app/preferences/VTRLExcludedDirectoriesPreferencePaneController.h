#pragma once

#include "app/kit/cells/VTRLTableCellView.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/tables/VTRLTableViewDelegate.h"
#include "app/preferences/VTRLExclusionTabController.h"

#include <QCheckBox>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVariant>

class VTRLArrayController;
class VTRLTableColumn;

// The exclusions pane's tab of excluded folders: the folders whose contents no search
// offers for removal. The list is read from the configuration file "ExcludedDirectories"
// as the start-up reads it, every time the pane is shown, and each change is saved there
// and handed to the protection revisor's exclusion manager (ExcludedDirectoryRules).
// Main thread only.
class VTRLExcludedDirectoriesPreferencePaneController : public VTRLExclusionTabController,
                                                        public VTRLTableViewDelegate
{
    Q_OBJECT

public:
    static constexpr char kHideRelatedFilesKey[] = "HideRelatedFilesInExcludedDirectories";
    static constexpr char kHideRelatedFilesDidChangeNotification[] =
        "HideRelatedFilesInExcludedDirectoriesDidChange";
    static constexpr char kAnySelectedDirectoryExistsKey[] = "anySelectedDirectoryExists";

    explicit VTRLExcludedDirectoriesPreferencePaneController(QObject* parent = nullptr);
    ~VTRLExcludedDirectoriesPreferencePaneController() override;

    QWidget* view() const override { return m_view; }
    // The rows anew from the stored list.
    void update() override;
    // Empties the list.
    void willbeRemoved() override;

    // "anySelectedDirectoryExists": a selected row's folder exists; other keys: invalid.
    QVariant valueForUndefinedKey(const QString& key) const override;

    // Whether the folder may join the list; see ExcludedDirectoryRules::canAddDirectory.
    bool canAddDirectory(const QUrl& url, QList<QUrl>* replacing) const;

    Qt::DropAction tableViewValidateDrop(VTRLTableView* table, const QList<QUrl>& urls, int row,
                                         DropOperation operation) override;
    bool tableViewAcceptDrop(VTRLTableView* table, const QList<QUrl>& urls, int row,
                             DropOperation operation) override;
    std::unique_ptr<VTRLTableCellView>
    tableViewViewForTableColumnRow(VTRLTableView* table, VTRLTableColumn* column, int row) override;

    // The chooser's filter: folders that are not packages and not listed.
    bool panelShouldEnableURL(const QUrl& url) const;
    // The add button: the chooser as a sheet on the view's window; the chosen folders join
    // (ExcludedDirectoryRules::addChosenDirectories) and the list is saved, also when none
    // joined.
    void addExcludedDirectory();
    // The remove button: with a selection, removes the selected rows and saves.
    void removeExcludedDirectory();
    // Shows each selected folder that exists in the file manager.
    void revealInFileManager();
    // The check box: stores the negation of the stored value, then announces it with this
    // controller as the object.
    void hide();
    // The stored "HideRelatedFilesInExcludedDirectories"; NO when absent.
    static bool areRelatedFilesHiddenInExcludedDirectories();

    // The folders listed, in display order.
    QList<QUrl> listedURLs() const;

    // The outlets.
    VTRLArrayController* excludedDirectoriesController() const { return m_excludedDirectoriesController; }
    VTRLTableView* excludedDirectoriesTableView() const { return m_excludedDirectoriesTableView; }
    VTRLTableColumn* directoryTableColumn() const { return m_directoryTableColumn; }
    QWidget* container() const { return m_container; }
    QLabel* labelTextField() const { return m_labelTextField; }
    QPushButton* addExcludedDirectoryButton() const { return m_addExcludedDirectoryButton; }
    QPushButton* removeExcludedDirectoryButton() const { return m_removeExcludedDirectoryButton; }
    QPushButton* revealButton() const { return m_revealButton; }
    QCheckBox* hideCheckBox() const { return m_hideCheckBox; }

private:
    void buildView();
    void setListedURLs(const QList<QUrl>& urls);
    void save();
    void selectionDidChange();

    QPointer<QWidget> m_view;
    QPointer<QWidget> m_container;
    QPointer<QLabel> m_labelTextField;
    QPointer<VTRLTableView> m_excludedDirectoriesTableView;
    VTRLTableColumn* m_directoryTableColumn = nullptr;
    QPointer<QPushButton> m_addExcludedDirectoryButton;
    QPointer<QPushButton> m_removeExcludedDirectoryButton;
    QPointer<QPushButton> m_revealButton;
    QPointer<QCheckBox> m_hideCheckBox;
    VTRLArrayController* m_excludedDirectoriesController = nullptr;
};
