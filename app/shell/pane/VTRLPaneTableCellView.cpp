/*
 * Shows one row of a pane list as an SVG icon and a one-line title. setObjectValue() turns the
 * row's value into a description and, only when it differs from the one kept in m_shown, loads the
 * icon and sets the title. setBackgroundStyle() recolours the loaded icon in place to match the
 * row's selection. layoutElements() places both, leaving the title's right end to the virtual
 * titleRight().
 */
#include "app/shell/pane/VTRLPaneTableCellView.h"

#include "app/kit/drawing/KitStyle.h"
#include "app/svg/SVGData.h"

VTRLPaneTableCellView::VTRLPaneTableCellView()
    : m_svgView(addSVGView(QStringLiteral("svgView"))),
      m_titleLabel(addTextField(QStringLiteral("titleLabel")))
{
    // The icons' view boxes are 64 units: scaled into the 32-point frame, which at their
    // own size they would overflow, row and all.
    m_svgView->setUseViewPortScale(true);
    VTRLTextCell* cell = m_titleLabel->textCell();
    cell->setFont(KitStyle::font(QStringLiteral("Helvetica Light"), kTitlePoints));
    cell->setTextColor(KitStyle::textGreyColor());
    cell->setLineBreakMode(KitStyle::LineBreakMode::TruncateTail);
}

VTRLPaneTableCellView::~VTRLPaneTableCellView() = default;

VTRLPaneDescriptionPtr VTRLPaneTableCellView::descriptionOfValue(const QVariant& value)
{
    if (value.metaType() != QMetaType::fromType<VTRLPaneDescriptionPtr>())
        return nullptr;
    return value.value<VTRLPaneDescriptionPtr>();
}

void VTRLPaneTableCellView::setObjectValue(const QVariant& value)
{
    const VTRLPaneDescriptionPtr description = descriptionOfValue(value);
    // The table hands the row's value at every paint; the icon is read once per member.
    if (description != m_shown) {
        m_shown = description;
        std::shared_ptr<SVGData> icon;
        if (description && !description->iconName().isEmpty())
            icon = SVGData::svgNamed(description->iconName());
        if (icon)
            icon->setMainColor(isRowSelected() ? QColor(Qt::white) : KitStyle::textGreyColor());
        // Set even when null, so that a reused cell does not keep the icon of the member it showed
        // before.
        m_svgView->setSvgData(icon);
        m_titleLabel->textCell()->setStringValue(description ? description->title() : QString());
    }
    VTRLTableCellView::setObjectValue(value);
}

void VTRLPaneTableCellView::setBackgroundStyle(BackgroundStyle style)
{
    if (const std::shared_ptr<SVGData>& icon = m_svgView->svgData()) {
        const QColor color = isRowSelected() ? QColor(Qt::white) : KitStyle::textGreyColor();
        // The colour changes inside the document, so the repaint is asked for here, and only when
        // the colour really differs.
        if (icon->mainColor() != color) {
            icon->setMainColor(color);
            setNeedsDisplay();
        }
    }
    VTRLTableCellView::setBackgroundStyle(style);
}

void VTRLPaneTableCellView::layoutElements(const QRectF& bounds)
{
    m_svgView->setFrame(QRectF(kIconX, bounds.y() + (bounds.height() - kIconSide) / 2, kIconSide, kIconSide));
    // One line, centred vertically.
    const qreal lineHeight =
        m_titleLabel->textCell()->cellSizeForBounds(QRectF(0, 0, 100000, 10000)).height();
    // In bounds 200 wide from x 0 the title ends at 192 and is 144 wide; in bounds 50 wide the
    // difference is -6, and the width stays 0.
    m_titleLabel->setFrame(QRectF(kTitleX, bounds.y() + (bounds.height() - lineHeight) / 2,
                                  std::max<qreal>(0, titleRight(bounds) - kTitleX), lineHeight));
}

qreal VTRLPaneTableCellView::titleRight(const QRectF& bounds) const
{
    return bounds.right() - kRightMargin;
}
