#pragma once

#include "app/kit/cells/VTRLTableCellView.h"
#include "app/kit/tables/VTRLTableRowView.h"
#include "app/kit/tables/VTRLTypeSelect.h"
#include "app/kit/views/VTRLPreviewPanelController.h"
#include "app/kit/views/VTRLPreviewPanelDataSource.h"
#include "app/kit/views/VTRLPreviewPanelDelegate.h"

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QTreeView>

#include <functional>

#include <map>
#include <memory>
#include <optional>

class QHelpEvent;
class QMouseEvent;
class VTRLBarHostingScrollView;
class VTRLTableColumn;

// What tables and outlines share (both are QTreeViews): columns with the kit's header
// cells, rows numbered as they are shown (top to bottom, visible rows only), row heights
// and selection vetoes from the delegate, the context menu of a row, the space bar's
// preview panel, type select, and, inside a bar-hosting scroll view, a scroll range
// taller by the bar so that the last rows can be scrolled out from under it.
//
// Points and rectangles of rows are in the viewport's coordinates. Delegates, data sources
// and the preview data source are held weakly and reached through dynamic_cast; each
// optional operation answers its default when the object does not implement it.
class VTRLTableViewBase : public QTreeView,
                          public VTRLPreviewPanelDataSource,
                          public VTRLPreviewPanelDelegate,
                          public VTRLPreviewPanelController
{
    Q_OBJECT

public:
    static constexpr int kDefaultRowHeight = 20;

    ~VTRLTableViewBase() override;

    // ---- Columns --------------------------------------------------------------------
    // The view takes the column and gives it a new header cell made from its title. With
    // a model of the view's own (a data source's) the column adds a section; with another
    // model the columns describe the model's columns in order.
    virtual void addTableColumn(VTRLTableColumn* column);
    QList<VTRLTableColumn*> tableColumns() const { return m_columns; }
    VTRLTableColumn* tableColumnWithIdentifier(const QString& identifier) const;
    int columnWithIdentifier(const QString& identifier) const;
    // The column shown in a header section; null for none.
    VTRLTableColumn* tableColumnAtSection(int section) const;
    // The title of a section's column, as a data source's model answers headerData();
    // an invalid QVariant for none.
    QVariant titleOfSection(int section) const;
    // What a data source's model answers for a cell's object value: the value itself for
    // the object role, its text for the display role.
    static QVariant cellData(const QVariant& objectValue, int role, int objectValueRole);

    // A model not made by the view (an array controller's): columns are made for the
    // model's columns that have none yet.
    void setModel(QAbstractItemModel* model) override;

    // ---- Rows -------------------------------------------------------------------------
    virtual int numberOfRows() const = 0;
    // Where the row is, in the viewport; null outside the rows.
    QRect rectOfRow(int row) const;
    // The row at a point of the viewport; −1 below the last row (and above the first).
    int rowAtPoint(const QPoint& point) const;
    // The last selected row; −1 for none.
    int selectedRow() const;
    QList<int> selectedRowIndexes() const;
    // Selects the rows (others stay selected when extending); rows out of range are
    // dropped. The delegate is not asked: only the user's selection is vetoed.
    virtual void selectRowIndexes(const QList<int>& rows, bool extend);
    void deselectAll();
    virtual void reloadData();
    virtual void reloadDataForRowIndexes(const QList<int>& rows, const QList<int>& columns);
    // The model index of a row's column; invalid outside.
    virtual QModelIndex indexAtRow(int row, int column = 0) const = 0;
    // The row of an index; −1 when it is not shown.
    virtual int rowForIndex(const QModelIndex& index) const = 0;

    // The height of a row the delegate says nothing about.
    int rowHeight() const { return m_rowHeight; }
    void setRowHeight(int height);
    // The height of the row of an index, as the delegate or the row height says.
    virtual int heightOfRowAtIndex(const QModelIndex& index) const;

    QObject* delegate() const { return m_delegate; }
    virtual void setDelegate(QObject* delegate);
    // The menu of rows the delegate gives none for; not owned.
    QMenu* menu() const { return m_menu; }
    void setMenu(QMenu* menu) { m_menu = menu; }

    // ---- Preview panel ------------------------------------------------------------------
    // A VTRLQuickLookPreviewDataSource (a QObject); null: no preview.
    QObject* quickLookPreviewDataSource() const { return m_quickLookDataSource; }
    void setQuickLookPreviewDataSource(QObject* dataSource) { m_quickLookDataSource = dataSource; }
    // Nothing without a data source; else the view takes the focus and the shared panel
    // opens, made key, and asks the view for control. An index among the data source's
    // items becomes the panel's current item.
    void showQuickLookPreviewItemWithIndex(int index);
    bool isQuickLookPreviewPanelOpen() const;
    void closeQuickLookPreviewPanel();
    void reloadQuickLookPreviewPanel();

    int numberOfPreviewItemsInPreviewPanel(VTRLPreviewPanel* panel) override;
    std::shared_ptr<VTRLQuickLookPreviewItem> previewPanelPreviewItemAtIndex(VTRLPreviewPanel* panel,
                                                                             int index) override;
    // A key press the panel received goes to keyDown(): arrows move the selection, the
    // space bar closes the panel.
    bool previewPanelHandleEvent(VTRLPreviewPanel* panel, QEvent* event) override;
    QRect previewPanelSourceFrameOnScreenForPreviewItem(
        VTRLPreviewPanel* panel, const std::shared_ptr<VTRLQuickLookPreviewItem>& item) override;
    bool acceptsPreviewPanelControl(VTRLPreviewPanel* panel) override;
    void beginPreviewPanelControl(VTRLPreviewPanel* panel) override;
    void endPreviewPanelControl(VTRLPreviewPanel* panel) override;

    // A key press: the space bar (any modifiers) with a selection and a preview data
    // source opens or closes the panel; every other key goes to QTreeView.
    virtual void keyDown(QKeyEvent* event);
    // Type select: the typed text (kept while keys follow within the keyboard-search
    // interval) matched case-insensitively against the start of each selectable row's
    // type-select text (the delegate's, else the first column's), from the row after the
    // current one and wrapping; a longer text searches from the current row on.
    void keyboardSearch(const QString& search) override;
    // The type select keyboardSearch() feeds (tests give it a clock of theirs).
    VTRLTypeSelect& typeSelect() { return m_typeSelect; }

    // The bar-hosting scroll view the view is the document of; null for none.
    VTRLBarHostingScrollView* enclosingBarHostingScrollView() const;
    // The height the scroll range grows by: the bar's inside a bar-hosting scroll view.
    int scrollRangeExtension() const;

    // The row view of a row, made when asked to; null for none. Row views are kept for
    // the rows drawn since the last reload.
    VTRLTableRowView* rowViewAtRow(int row, bool makeIfNecessary) const;

    // ---- Cell views -------------------------------------------------------------------------
    // What makes the cell views of an identifier (the stand-in for a registered nib).
    void registerCellViewFactory(const QString& identifier, VTRLTableCellView::Factory factory);
    // A new cell view of the identifier, awoken (its text colours recorded), for the
    // delegate to fill in and hand back; null for an identifier nothing was registered for.
    std::unique_ptr<VTRLTableCellView> makeViewWithIdentifier(const QString& identifier) const;
    // The cell view of a row's column, made (through the delegate) when asked to; null
    // for none. Cell views are kept until reloadData(), until reloadDataForRowIndexes()
    // names their row, until the rows change, or until their row scrolls out of sight.
    VTRLTableCellView* viewAtColumnRow(int column, int row, bool makeIfNecessary) const;
    // A cell's object value: the data source's value, or the array controller's arranged
    // object of the row.
    QVariant objectValueAtColumnRow(int column, int row) const;
    // The tool tip a cell view answers at a point of the viewport: its element's, else
    // its own, else the row's, else the whole of a text cut short there (unless its cell
    // answers no expansion frame); empty for none. Nothing without a cell view there.
    std::optional<QString> cellViewToolTipAtPoint(const QPoint& point) const;

protected:
    VTRLTableViewBase(QWidget* parent, bool flat);

    // The delegate's decisions.
    virtual bool shouldOpenMenuAtRow(int row) = 0;
    virtual QMenu* menuForRowFromDelegate(int row) = 0;
    virtual bool shouldSelectRow(int row) const = 0;
    virtual std::optional<QString> typeSelectStringForRow(int row) const;
    virtual void selectionDidChange() = 0;
    // The row under the event, asked and answered: the delegate's menu or the view's own;
    // null for none. A menu the view owns is deleted once it has closed.
    virtual QMenu* menuForEvent(QContextMenuEvent* event);
    // A new row view; a subclass makes its own kind.
    virtual std::unique_ptr<VTRLTableRowView> makeRowViewForRow(int row) const;
    // Forget the kept row views (their rows changed).
    void discardRowViews();
    // The delegate's cell view for a row's column; none by default.
    virtual std::unique_ptr<VTRLTableCellView> makeCellViewForColumnRow(int column, int row) const;
    // Forget the kept cell views: all, or those of some rows.
    void discardCellViews();
    void discardCellViewsOfRows(const QList<int>& rows);
    // A scroll bar of the view or of its bar-hosting scroll view was used.
    virtual void scrollBarActionTriggered(int action);

    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

    // Keeps the selection's change from reaching the delegate while the view restores it.
    bool m_restoringSelection = false;

private:
    void setup(bool flat);
    void syncColumnsWithModel();
    void extendScrollRangeForBar();
    int contentHeight() const;
    void connectScrollBars();
    void selectTypeSelectRow(int row);
    // The cell views: the one under a point (with the point in its coordinates), the
    // pointer crossing rows, clicks on elements, tool tips, scrolling.
    VTRLTableCellView* cellViewAtPoint(const QPoint& point, int* column, int* row) const;
    // moved: the pointer itself moved (not the rows under it), which the row under it hears.
    void trackPointer(const QPoint& point, bool moved = true);
    bool cellViewMousePress(QMouseEvent* event);
    bool cellViewMouseMove(QMouseEvent* event);
    bool cellViewMouseRelease(QMouseEvent* event);
    bool cellViewToolTip(QHelpEvent* event);
    void tableDidScroll();
    void forEachCellView(const std::function<void(VTRLTableCellView*)>& function) const;

    QList<VTRLTableColumn*> m_columns;
    QPointer<QObject> m_delegate;
    QPointer<QMenu> m_menu;
    QPointer<QObject> m_quickLookDataSource;
    int m_rowHeight = kDefaultRowHeight;
    mutable std::map<int, std::unique_ptr<VTRLTableRowView>> m_rowViews;
    VTRLTypeSelect m_typeSelect;
    bool m_extendingRange = false;
    QMetaObject::Connection m_hostScrollerConnection;

    std::map<QString, VTRLTableCellView::Factory> m_cellViewFactories;
    // Keyed by row and column; a null entry: the delegate gave no cell view.
    mutable std::map<std::pair<int, int>, std::unique_ptr<VTRLTableCellView>> m_cellViews;
    // Counts discards, so that a press outlives no cell view it was made on.
    quint64 m_cellViewGeneration = 0;
    int m_pointerRow = -1;
    struct PressedElement
    {
        int row = -1;
        int column = -1;
        VTRLCellViewElement* element = nullptr;
        quint64 generation = 0;
    };
    std::optional<PressedElement> m_pressed;
    QList<QMetaObject::Connection> m_modelConnections;
};
