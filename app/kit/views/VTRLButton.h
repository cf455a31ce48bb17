#pragma once

#include "app/kit/cells/VTRLButtonCell.h"

#include <QAbstractButton>

#include <memory>

// A button that draws through its cell: it highlights the cell while pressed, and a
// release inside moves a switch or toggle cell to its next state before clicked() is
// emitted. Its size hint is the cell's size; its tool tip is the widget's own.
class VTRLButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit VTRLButton(QWidget* parent = nullptr);
    // The button takes the cell (a plain button cell when null).
    explicit VTRLButton(std::unique_ptr<VTRLButtonCell> cell, QWidget* parent = nullptr);
    ~VTRLButton() override;

    VTRLButtonCell* cell() const { return m_cell.get(); }
    // Replaces the cell; the old one is destroyed.
    void setCell(std::unique_ptr<VTRLButtonCell> cell);

    // The cell's state (1 on, 0 off, -1 mixed).
    int state() const { return m_cell->state(); }
    void setState(int state) { m_cell->setState(state); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

    // What the cell is told about where it is drawn.
    virtual VTRLCellContext cellContext() const;

private:
    std::unique_ptr<VTRLButtonCell> m_cell;
    bool m_hovered = false;
};
