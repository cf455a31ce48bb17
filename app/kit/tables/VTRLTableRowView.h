#pragma once

#include <QPainter>
#include <QRectF>

#include <functional>
#include <memory>

// What a table draws under the cells of one row: white, the accent blue while the row is
// selected, and a blue frame while the row's context menu is open. A painter, not a
// widget: the table keeps one for each row it has drawn since its last reload.
class VTRLTableRowView
{
public:
    // Makes a row view; a table's rowViewClass() answers one.
    using Factory = std::function<std::unique_ptr<VTRLTableRowView>()>;

    static constexpr qreal kMenuHighlightWidth = 3.0;

    VTRLTableRowView() = default;
    virtual ~VTRLTableRowView() = default;
    VTRLTableRowView(const VTRLTableRowView&) = delete;
    VTRLTableRowView& operator=(const VTRLTableRowView&) = delete;

    // The row's context menu is open. False when made.
    bool displayMenuHighlight() const { return m_displayMenuHighlight; }
    void setDisplayMenuHighlight(bool highlight) { m_displayMenuHighlight = highlight; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }

    // Fills the rectangle with the accent blue.
    virtual void drawSelectionInRect(QPainter& painter, const QRectF& rect);
    // Fills the dirty rectangle white, then the selection when selected; on an unselected
    // row with the menu highlight, strokes the bounds inset by 1.5 with a 3-pixel line in
    // the accent blue.
    virtual void drawRect(QPainter& painter, const QRectF& bounds, const QRectF& dirty);

private:
    bool m_displayMenuHighlight = false;
    bool m_selected = false;
};
