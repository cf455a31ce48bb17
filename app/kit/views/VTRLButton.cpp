/*
 * Passes the widget's state to a cell and lets the cell measure and draw itself. The enabled state
 * is pushed when it changes, the pressed state just before painting, and the hover and window
 * state in a context built for each paint.
 */
#include "app/kit/views/VTRLButton.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

VTRLButton::VTRLButton(QWidget* parent) : VTRLButton(nullptr, parent) {}

VTRLButton::VTRLButton(std::unique_ptr<VTRLButtonCell> cell, QWidget* parent) : QAbstractButton(parent)
{
    setCell(std::move(cell));
}

VTRLButton::~VTRLButton() = default;

void VTRLButton::setCell(std::unique_ptr<VTRLButtonCell> cell)
{
    // A null argument becomes a plain cell, so the other methods use m_cell without testing it.
    m_cell = cell ? std::move(cell) : std::make_unique<VTRLButtonCell>();
    m_cell->setControlView(this);
    // The cell keeps its own enabled flag, so a new one must be given the widget's current state;
    // later changes arrive through changeEvent().
    m_cell->setEnabled(isEnabled());
    updateGeometry();
    update();
}

QSize VTRLButton::sizeHint() const
{
    const QSizeF size = m_cell->cellSize();
    // Rounded up so that a fractional cell still fits: 30.2 becomes 31.
    return QSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
}

QSize VTRLButton::minimumSizeHint() const
{
    return sizeHint();
}

// Called on every click before clicked() is emitted; the cell's type decides whether the
// state moves on (the button itself is never checkable).
void VTRLButton::nextCheckState()
{
    if (!m_cell->changesStateOnClick())
        return;
    m_cell->setState(m_cell->nextState());
}

void VTRLButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        m_cell->setEnabled(isEnabled());
    QAbstractButton::changeEvent(event);
}

void VTRLButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void VTRLButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

VTRLCellContext VTRLButton::cellContext() const
{
    VTRLCellContext context;
    context.windowActive = isActiveWindow();
    context.hovered = m_hovered;
    return context;
}

void VTRLButton::paintEvent(QPaintEvent*)
{
    // Highlighting while painting must not ask for another paint.
    m_cell->setControlView(nullptr);
    m_cell->setHighlighted(isDown());
    m_cell->setControlView(this);
    QPainter painter(this);
    m_cell->drawWithFrame(painter, QRectF(rect()), cellContext());
}
