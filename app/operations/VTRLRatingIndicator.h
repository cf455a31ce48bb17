#pragma once

#include "app/operations/VTRLRatingIndicatorCell.h"

#include <QWidget>

// A rating gauge as a control of its own: its cell draws the rating into the whole of the
// widget.
class VTRLRatingIndicator : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double rating READ rating WRITE setRating)

public:
    explicit VTRLRatingIndicator(QWidget* parent = nullptr);
    ~VTRLRatingIndicator() override;

    // The cell that draws the gauge; owned.
    VTRLRatingIndicatorCell& cell() { return m_cell; }
    const VTRLRatingIndicatorCell& cell() const { return m_cell; }

    // The cell's object value as a number (0 when it is none).
    double rating() const;
    // Sets the cell's object value and repaints.
    void setRating(double rating);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VTRLRatingIndicatorCell m_cell;
};
