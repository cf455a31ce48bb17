/*
 * Supplies the placeholder's picture and text through overrides and adds one child button, which
 * each layout pass places after the base class has done its own layout.
 */
#include "app/panes/lists/VTRLLipoPalceholderView.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/cells/VTRLLightButtonCell.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/kit/views/VTRLButton.h"
#include "app/svg/SVGData.h"

#include <cmath>

QRectF VTRLLipoPalceholderView::buttonFrame(const QSizeF& bounds, const QSizeF& buttonSize)
{
    // Only x is rounded: bounds 801 wide with a button 120 wide give 340.5, hence 341, while y
    // keeps any fraction it has.
    return QRectF(std::round(bounds.width() / 2 - buttonSize.width() / 2),
                  bounds.height() - kButtonBottom - buttonSize.height(), buttonSize.width(),
                  buttonSize.height());
}

VTRLLipoPalceholderView::VTRLLipoPalceholderView(QWidget* parent)
    : VTRLPlaceholderView(parent), m_image(SVGData::svgNamed(QStringLiteral("Warning.svg")))
{
    auto cell = std::make_unique<VTRLLightButtonCell>(QString());
    cell->setFont(KitStyle::font(QStringLiteral("Helvetica Bold"), kButtonPoints));
    m_button = new VTRLButton(std::move(cell), this);
    m_button->setObjectName(QStringLiteral("installButton"));
    m_button->show();
}

VTRLLipoPalceholderView::~VTRLLipoPalceholderView() = default;

std::shared_ptr<SVGData> VTRLLipoPalceholderView::image() const
{
    return m_image;
}

QString VTRLLipoPalceholderView::info() const
{
    return KitStrings::localizedString(QStringLiteral("_UNIVERSAL_BINARIES_PANE_LIPO_MESSAGE_"));
}

void VTRLLipoPalceholderView::layoutSubviews()
{
    VTRLPlaceholderView::layoutSubviews();
    // toAlignedRect grows a fractional frame outward to whole pixels, so rounding does not make
    // the button smaller than its cell's size.
    m_button->setGeometry(buttonFrame(size(), m_button->cell()->cellSize()).toAlignedRect());
}
