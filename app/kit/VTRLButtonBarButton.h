#pragma once

#include "app/kit/VTRLButton.h"
#include "app/kit/VTRLSVGButtonBarButtonCell.h"

// A button of a button bar: an SVG icon with its title under it, in one of the bar's three
// groups (-1 left, 0 centre, 1 right; left by default).
class VTRLButtonBarButton : public VTRLButton
{
    Q_OBJECT

public:
    explicit VTRLButtonBarButton(QWidget* parent = nullptr);
    ~VTRLButtonBarButton() override;

    VTRLSVGButtonBarButtonCell* barCell() const;

    bool useAlternateColor() const;
    void setUseAlternateColor(bool alternate);
    bool drawsTitle() const;
    void setDrawsTitle(bool draws);

    // 30 without a title, else the larger of 30 and the title's width plus 8; the height
    // does not matter.
    qreal requiredWidthForHeight(qreal height) const;

    int buttonAlignment() const { return m_alignment; }
    // Stores the group; the bar places the button there on its next layout (an add, a set,
    // a removal or a size change).
    void setButtonAlignment(int alignment) { m_alignment = alignment; }

    // Drops the button's enabling bindings.
    virtual void clean();

private:
    int m_alignment = -1;
};
