/*
 * Gives a button its bar cell and forwards the colour and title settings to it, so the cell holds
 * that state and the button only the group. The width a bar needs is worked out from the cell's
 * title.
 */
#include "app/kit/VTRLButtonBarButton.h"

#include <algorithm>

VTRLButtonBarButton::VTRLButtonBarButton(QWidget* parent)
    : VTRLButton(std::make_unique<VTRLSVGButtonBarButtonCell>(), parent)
{}

VTRLButtonBarButton::~VTRLButtonBarButton() = default;

// Null when the button's cell is of another class, so callers test the answer before using it.
VTRLSVGButtonBarButtonCell* VTRLButtonBarButton::barCell() const
{
    return dynamic_cast<VTRLSVGButtonBarButtonCell*>(cell());
}

bool VTRLButtonBarButton::useAlternateColor() const
{
    const VTRLSVGButtonBarButtonCell* cell = barCell();
    return cell && cell->useAlternateColor();
}

void VTRLButtonBarButton::setUseAlternateColor(bool alternate)
{
    if (VTRLSVGButtonBarButtonCell* cell = barCell())
        cell->setUseAlternateColor(alternate);
}

bool VTRLButtonBarButton::drawsTitle() const
{
    const VTRLSVGButtonBarButtonCell* cell = barCell();
    // Without a bar cell the title counts as drawn.
    return !cell || cell->drawsTitle();
}

void VTRLButtonBarButton::setDrawsTitle(bool draws)
{
    if (VTRLSVGButtonBarButtonCell* cell = barCell())
        cell->setDrawsTitle(draws);
    update();
}

qreal VTRLButtonBarButton::requiredWidthForHeight(qreal) const
{
    constexpr qreal kMinimumWidth = 30;
    if (cell()->title().isEmpty())
        return kMinimumWidth;
    // A title 40 wide needs 48; one 20 wide would need 28 and gets 30.
    return std::max(kMinimumWidth, cell()->titleSize().width() + 8);
}

void VTRLButtonBarButton::clean() {}
