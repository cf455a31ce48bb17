#pragma once

#include <QColor>
#include <QFrame>

// A box of the panes' layouts. A horizontal separator (a horizontal line no taller than
// wide) draws a 1-pixel line across its middle that fades in from the left: the border
// colour from alpha 0 at x 2 to full at the right edge. Every other box is a plain QFrame.
class VTRLBox : public QFrame
{
    Q_OBJECT

public:
    explicit VTRLBox(QWidget* parent = nullptr);

    // The colour of the separator's line; the separator grey by default.
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor& color);

    // Whether the box draws the gradient line (a horizontal separator no taller than wide).
    bool drawsGradientSeparator() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_borderColor;
};
