#pragma once

#include "app/kit/cells/VTRLCellContext.h"
#include "app/kit/cells/VTRLCellViewElement.h"

#include <QColor>
#include <QList>
#include <QPainter>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

// What a table shows in one cell: a painter object, not a widget, that the table keeps
// for the rows it has drawn so that it keeps its state between paints as a view would.
// It has an object value (the row's object), a frame in the table's viewport, the
// background style of its row, a tool tip, and elements in its own coordinates (what a
// nib would lay out as subviews; a subclass places them in layoutElements()).
//
// It remembers the colours its text fields had when it was made (awakeFromNib(), which
// the table calls on every cell view it makes) and turns those fields white while its
// row is selected, back afterwards. Fields added later keep whatever colour they have.
class VTRLTableCellView
{
public:
    enum class BackgroundStyle
    {
        Light = 0,
        Dark = 1,
    };
    // Makes a cell view; a table's registered factories answer one by identifier.
    using Factory = std::function<std::unique_ptr<VTRLTableCellView>()>;

    VTRLTableCellView();
    virtual ~VTRLTableCellView();
    VTRLTableCellView(const VTRLTableCellView&) = delete;
    VTRLTableCellView& operator=(const VTRLTableCellView&) = delete;

    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString& identifier) { m_identifier = identifier; }

    QVariant objectValue() const { return m_objectValue; }
    virtual void setObjectValue(const QVariant& value);

    // Where the cell is in its table's viewport; a new size lays the elements out again. A
    // cell view of a fixed size may keep its own.
    QRectF frame() const { return m_frame; }
    virtual void setFrame(const QRectF& frame);
    QRectF bounds() const { return QRectF(QPointF(0, 0), m_frame.size()); }
    // Places the elements for the bounds; nothing by default.
    virtual void layoutElements(const QRectF& bounds);

    bool isRowSelected() const { return m_rowSelected; }
    void setRowSelected(bool selected) { m_rowSelected = selected; }
    BackgroundStyle backgroundStyle() const { return m_backgroundStyle; }
    // The style is always dark, whatever is passed; the recorded text fields are white
    // while the row is selected and have their recorded colours otherwise.
    virtual void setBackgroundStyle(BackgroundStyle style);

    virtual QString toolTip() const { return m_toolTip; }
    void setToolTip(const QString& toolTip) { m_toolTip = toolTip; }

    // ---- Elements -----------------------------------------------------------------------
    // The cell view takes the element; elements are drawn in the order they were added.
    VTRLCellViewElement* addElement(std::unique_ptr<VTRLCellViewElement> element);
    VTRLCellViewElement* addTextField(const QString& identifier, const QString& text = QString());
    VTRLCellViewElement* addImageView(const QString& identifier);
    VTRLCellViewElement* addSVGView(const QString& identifier,
                                    const std::shared_ptr<SVGData>& data = nullptr);
    VTRLCellViewElement* addButton(const QString& identifier, std::unique_ptr<VTRLButtonCell> cell);
    VTRLCellViewElement* addSpinner(const QString& identifier);
    QList<VTRLCellViewElement*> elements() const;
    VTRLCellViewElement* elementWithIdentifier(const QString& identifier) const;
    // The topmost shown element whose frame holds the point (cell view coordinates).
    VTRLCellViewElement* elementAtPoint(const QPointF& point) const;

    // ---- Text colours ---------------------------------------------------------------------
    // Records the text fields there are now with their colours; only the first call counts.
    void mapTextFieldColors();
    // The recorded text fields.
    QList<VTRLCellViewElement*> textFields() const;
    // The cell view and its elements exist: records the text field colours.
    virtual void awakeFromNib();

    // ---- Drawing ---------------------------------------------------------------------------
    // Reads the bindings, then draws every shown element into the frame, each at its
    // opacity. The painter is in the viewport's coordinates and is left as it was.
    virtual void paint(QPainter& painter, const VTRLCellContext& context);
    // The widget the cell view is shown in (the table's viewport); repainted when an
    // element changes what it shows.
    QWidget* controlView() const { return m_controlView; }
    void setControlView(QWidget* view) { m_controlView = view; }
    void setNeedsDisplay() const;

    // ---- The pointer and the window --------------------------------------------------------
    // The pointer entered, moved over or left the cell view's row (points in cell view
    // coordinates); the table scrolled; the window lost the focus. Nothing by default.
    virtual void mouseEntered(const QPointF& point);
    virtual void mouseMoved(const QPointF& point);
    virtual void mouseExited();
    virtual void viewBoundsDidChange();
    virtual void windowDidResignKey();

private:
    QString m_identifier;
    QVariant m_objectValue;
    QRectF m_frame;
    bool m_rowSelected = false;
    BackgroundStyle m_backgroundStyle = BackgroundStyle::Light;
    QString m_toolTip;
    std::vector<std::unique_ptr<VTRLCellViewElement>> m_elements;
    bool m_textFieldsMapped = false;
    std::vector<std::pair<VTRLCellViewElement*, QColor>> m_textFieldColors;
    QPointer<QWidget> m_controlView;
};
