#pragma once

#include "app/kit/cells/VTRLTableCellView.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/tables/VTRLTableViewDelegate.h"
#include "app/preferences/VTRLExclusionTabController.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

class VTRLArrayController;
class VTRLLanguagesSearchController;
class VTRLTableColumn;

// The exclusions pane's tab of languages: the system's languages with a check box each,
// ticked for those the localizations pane preselects for removal. The list and its marks
// are the shared languages search's; a tick is stored by the search at once. No row can be
// selected. Main thread only.
class VTRLLanguagesPreferencePaneController : public VTRLExclusionTabController, public VTRLTableViewDelegate
{
    Q_OBJECT

public:
    static constexpr char kMarkedColumn[] = "marked";
    static constexpr char kLanguageColumn[] = "name";
    static constexpr char kLanguageCodeColumn[] = "languageCode";

    explicit VTRLLanguagesPreferencePaneController(QObject* parent = nullptr);
    ~VTRLLanguagesPreferencePaneController() override;

    QWidget* view() const override { return m_view; }
    // The texts, and the list bound to the shared search's languages, sorted by name.
    void update() override;
    // Ends the binding.
    void willbeRemoved() override;

    // The reset button: every language but the user's own marked.
    void reset();
    // The unmark-all button: no language marked.
    void deselectAll();

    bool tableViewShouldSelectRow(VTRLTableView* table, int row) override;
    std::unique_ptr<VTRLTableCellView>
    tableViewViewForTableColumnRow(VTRLTableView* table, VTRLTableColumn* column, int row) override;

    // The outlets.
    VTRLTableView* languagesTable() const { return m_languagesTable; }
    VTRLArrayController* preferedLanguagesController() const { return m_preferedLanguagesController; }
    QLabel* descriptionLabel() const { return m_descriptionLabel; }
    VTRLTableColumn* languageTableColumn() const { return m_languageTableColumn; }
    VTRLTableColumn* languageCodeTableColumn() const { return m_languageCodeTableColumn; }
    QPushButton* resetButton() const { return m_resetButton; }
    QPushButton* deselectAllButton() const { return m_deselectAllButton; }

private:
    void buildView();
    static VTRLLanguagesSearchController* languagesSearch();

    QPointer<QWidget> m_view;
    QPointer<QLabel> m_descriptionLabel;
    QPointer<VTRLTableView> m_languagesTable;
    VTRLTableColumn* m_markedTableColumn = nullptr;
    VTRLTableColumn* m_languageTableColumn = nullptr;
    VTRLTableColumn* m_languageCodeTableColumn = nullptr;
    QPointer<QPushButton> m_resetButton;
    QPointer<QPushButton> m_deselectAllButton;
    VTRLArrayController* m_preferedLanguagesController = nullptr;
    QMetaObject::Connection m_marksConnection;
};
