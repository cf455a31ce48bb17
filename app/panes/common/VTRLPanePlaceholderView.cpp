/*
 * Fills an empty list's place with an icon, a text and an optional button. The constructor
 * prepares the icon and an unparented button; layoutSubviews() then attaches or detaches that
 * button according to the flag, so a change of the flag shows at the next layout.
 */
#include "app/panes/common/VTRLPanePlaceholderView.h"

#include "app/kit/cells/VTRLLightButtonCell.h"
#include "app/kit/drawing/KitGeometry.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/kit/views/VTRLButton.h"
#include "app/shell/model/VTRLPaneDescription.h"
#include "app/svg/SVGData.h"

#include <cmath>

QRectF VTRLPanePlaceholderView::buttonFrame(const QSizeF& bounds, const QSizeF& buttonSize)
{
    // Centred, its bottom edge 20 above the view's, laid out y up.
    const QRectF frame(std::round(bounds.width() / 2 - buttonSize.width() / 2), kButtonBottom,
                       buttonSize.width(), buttonSize.height());
    // In bounds of 400 by 300 a button of 100 by 40 sits at x 150, y 20 counted upwards, which
    // becomes y 240 counted downwards.
    return KitGeometry::flipRect(frame, bounds.height());
}

VTRLPanePlaceholderView::VTRLPanePlaceholderView(const QRect& frame,
                                                 const std::shared_ptr<VTRLPaneDescription>& description,
                                                 QWidget* parent)
    : VTRLPlaceholderView(parent), m_paneDescription(description)
{
    auto cell = std::make_unique<VTRLLightButtonCell>(QString());
    cell->setFont(KitStyle::font(QStringLiteral("Helvetica Bold"), kButtonPoints));
    m_button = std::make_unique<VTRLButton>(std::move(cell));
    if (description && !description->iconName().isEmpty())
        m_image = SVGData::svgNamed(description->iconName());
    setFrame(frame);
}

VTRLPanePlaceholderView::~VTRLPanePlaceholderView() = default;

std::shared_ptr<SVGData> VTRLPanePlaceholderView::image() const
{
    return m_image;
}

QString VTRLPanePlaceholderView::info() const
{
    const QString info = infoString();
    // Tests for null, not for empty: an empty string that was set still replaces the description's
    // text.
    if (!info.isNull())
        return info;
    return m_paneDescription ? m_paneDescription->paneDescription() : QString();
}

void VTRLPanePlaceholderView::layoutSubviews()
{
    VTRLPlaceholderView::layoutSubviews();
    if (m_showButton) {
        if (m_button->parentWidget() != this) {
            m_button->setParent(this);
            // A widget that gets a new parent is hidden by Qt, so it has to be shown again.
            m_button->show();
        }
        m_button->setGeometry(buttonFrame(size(), m_button->cell()->cellSize()).toAlignedRect());
    } else if (m_button->parentWidget() == this) {
        // Detached but not deleted: m_button still owns it, with its title and action.
        m_button->setParent(nullptr);
    }
}

QString VTRLPanePlaceholderView::infoString() const
{
    std::lock_guard lock(m_infoMutex);
    return m_infoString;
}

void VTRLPanePlaceholderView::setInfoString(const QString& info)
{
    std::lock_guard lock(m_infoMutex);
    m_infoString = info;
}
