#pragma once

#include <QHeaderView>

class VTRLTableHeaderCell;
class VTRLTableViewBase;

// The column headers of a table or outline: each section drawn by its column's header
// cell (a cell made from the model's title for a section without a column), the strip
// right of the last section white with the same lines, never the style's bezel.
class VTRLTableHeaderView : public QHeaderView
{
    Q_OBJECT

public:
    static constexpr int kHeight = 24;

    explicit VTRLTableHeaderView(VTRLTableViewBase* table);

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;

private:
    VTRLTableViewBase* m_table;
};
