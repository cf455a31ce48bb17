/*
 * Leaves measuring and painting to a text cell; both constructors go through setCell(), so the
 * other methods can use m_cell without a null check.
 */
#include "app/kit/views/VTRLTextField.h"

#include <QPainter>

VTRLTextField::VTRLTextField(const QString& text, QWidget* parent)
    : VTRLTextField(std::make_unique<VTRLTextCell>(text), parent)
{}

VTRLTextField::VTRLTextField(std::unique_ptr<VTRLTextCell> cell, QWidget* parent) : QWidget(parent)
{
    setCell(std::move(cell));
}

VTRLTextField::~VTRLTextField() = default;

void VTRLTextField::setCell(std::unique_ptr<VTRLTextCell> cell)
{
    // A null argument gives a default cell, never an empty m_cell.
    m_cell = cell ? std::move(cell) : std::make_unique<VTRLTextCell>();
    m_cell->setControlView(this);
    updateGeometry();
    update();
}

void VTRLTextField::setStringValue(const QString& text)
{
    m_cell->setStringValue(text);
    updateGeometry();
}

QSize VTRLTextField::sizeHint() const
{
    return m_cell->cellSize().toSize();
}

bool VTRLTextField::hasHeightForWidth() const
{
    return m_cell->wraps();
}

int VTRLTextField::heightForWidth(int width) const
{
    // The height of 1e6 is in effect no limit, so the width alone decides how the text wraps.
    return static_cast<int>(m_cell->cellSizeForBounds(QRectF(0, 0, width, 1e6)).height());
}

void VTRLTextField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_cell->drawWithFrame(painter, QRectF(rect()), VTRLCellContext());
}
