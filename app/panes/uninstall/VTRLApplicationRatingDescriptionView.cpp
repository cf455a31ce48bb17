/*
 * Sizes a gauge and a wrapped label to the width of the parent widget. The arithmetic sits in
 * static functions that need no widget, while layoutSubviews() measures the text, passes the
 * height in and applies the resulting frames. The label's width must be known first, because it
 * decides how the text wraps and so how tall the view becomes. The constructor sets font and text
 * before its first layout, as both feed that measurement.
 */
#include "app/panes/uninstall/VTRLApplicationRatingDescriptionView.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/drawing/KitGeometry.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/kit/views/VTRLTextField.h"
#include "app/operations/VTRLRatingIndicator.h"

#include <algorithm>
#include <cmath>

namespace {

// The nib: the view, the gauge at the left, centred vertically, and the label.
constexpr QRect kNibFrame(0, 0, 400, 72);
constexpr int kIndicatorSide = 32;
constexpr int kIndicatorX = 20;
constexpr qreal kLabelPoints = 12;
// The label cell's measuring height: tall enough for any explanation.
constexpr qreal kMeasuringHeight = 10000;

} // namespace

qreal VTRLApplicationRatingDescriptionView::labelWidthForWidth(qreal superviewWidth, qreal indicatorWidth)
{
    // A parent 400 wide with a gauge of 32 leaves 400 - 40 - 8 - 32 = 320; a parent narrower than
    // 80 would give a negative width, hence the floor of 0.
    return std::max<qreal>(superviewWidth - kMargin * 2 - kGap - indicatorWidth, 0);
}

VTRLApplicationRatingDescriptionView::Layout
VTRLApplicationRatingDescriptionView::layoutForWidth(qreal superviewWidth, const QRectF& indicatorFrame,
                                                     qreal labelHeight)
{
    const qreal labelWidth = labelWidthForWidth(superviewWidth, indicatorFrame.width());
    // The taller of gauge and label decides: with a gauge of 32, a label of 14.4 gives 72 and one
    // of 42.3 gives 82.3, rounded up to 83. Going through float drops tiny double errors that
    // would otherwise push a whole height up by one.
    const qreal ownHeight =
        std::ceil(float(std::max(indicatorFrame.height() + kMargin * 2, labelHeight + kMargin * 2)));
    Layout layout;
    layout.frame = QRectF(0, 0, superviewWidth, ownHeight);
    // The label's y is measured from the bottom (y up), rounded up there.
    const qreal labelY = std::ceil(ownHeight * 0.5 - labelHeight * 0.5);
    // For a height of 83 and a label of 42.3, labelY is 20.35 rounded up to 21; after the flip the
    // label's top is at 83 - 21 - 42.3 = 19.7.
    layout.labelFrame = KitGeometry::flipRect(
        QRectF(indicatorFrame.x() + indicatorFrame.width() + kGap, labelY, labelWidth, labelHeight),
        ownHeight);
    return layout;
}

VTRLApplicationRatingDescriptionView::VTRLApplicationRatingDescriptionView(QWidget* parent) : VTRLView(parent)
{
    setObjectName(QStringLiteral("ApplicationRatingDescriptionView"));
    setGeometry(kNibFrame);
    m_indicator = new VTRLRatingIndicator(this);
    m_indicator->setObjectName(QStringLiteral("indicator"));
    m_indicator->setGeometry(kIndicatorX, (kNibFrame.height() - kIndicatorSide) / 2, kIndicatorSide,
                             kIndicatorSide);
    m_label = new VTRLTextField(QString(), this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->cell()->setFont(KitStyle::font(QStringLiteral("Helvetica Light"), kLabelPoints));
    m_label->cell()->setTextColor(KitStyle::textGreyColor());
    m_label->cell()->setLineBreakMode(KitStyle::LineBreakMode::WordWrap);
    awakeFromNib();
    // Made inside its parent: laid out as a view that enters one, now that it is whole.
    if (parent)
        layoutSubviews();
}

VTRLApplicationRatingDescriptionView::~VTRLApplicationRatingDescriptionView() = default;

void VTRLApplicationRatingDescriptionView::awakeFromNib()
{
    m_disableLayout = false;
    m_indicator->setRating(kSampleRating);
    m_label->setStringValue(KitStrings::localizedString(QString::fromLatin1(kDescriptionKey)));
}

void VTRLApplicationRatingDescriptionView::layoutSubviews()
{
    if (m_disableLayout || !parentWidget() || !m_indicator || !m_label)
        return;
    m_disableLayout = true;
    const QRectF indicatorFrame(m_indicator->geometry());
    const qreal superviewWidth = parentWidget()->width();
    const qreal labelWidth = labelWidthForWidth(superviewWidth, indicatorFrame.width());
    // The text is measured at the exact width it will get; another width would wrap it differently
    // and give the wrong height.
    const qreal labelHeight =
        m_label->cell()->cellSizeForBounds(QRectF(0, 0, labelWidth, kMeasuringHeight)).height();
    const Layout layout = layoutForWidth(superviewWidth, indicatorFrame, labelHeight);
    // Must come before the gauge is moved, since height() below has to be the new one.
    setFrame(layout.frame.toAlignedRect());
    // The gauge keeps its place: centred vertically.
    m_indicator->move(m_indicator->x(), int(std::floor((height() - m_indicator->height()) / 2.0)));
    // The aligned rectangle encloses the computed one, so a fractional height does not cut off the
    // last line.
    m_label->setGeometry(layout.labelFrame.toAlignedRect());
    m_disableLayout = false;
}
