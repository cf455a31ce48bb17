#pragma once

#include "app/kit/views/VTRLTextField.h"
#include "app/kit/views/VTRLView.h"
#include "app/operations/VTRLRatingIndicator.h"

#include <QPointer>
#include <QRectF>
#include <QSizeF>

// The legend of the ratings in the Applications pane: a sample gauge at 0.75 beside a
// wrapped explanation. It takes the width of its parent and as much height as the
// explanation needs there, with 20 points above and below.
class VTRLApplicationRatingDescriptionView : public VTRLView
{
    Q_OBJECT

public:
    // The layout's margins: around the whole, and between the gauge and the text.
    static constexpr qreal kMargin = 20;
    static constexpr qreal kGap = 8;
    // The sample rating and the explanation's key.
    static constexpr double kSampleRating = 0.75;
    static constexpr char kDescriptionKey[] = "_APPLICATIONS_PANE_RATING_DESCRIPTION_LABEL_";

    // The label's width beside a gauge of that width in a parent of that width (never
    // below 0).
    static qreal labelWidthForWidth(qreal superviewWidth, qreal indicatorWidth);
    // The frames a layout gives for a parent of that width: the view's own (in its parent),
    // the label's (in the view). The label's height for a width comes from labelHeight.
    struct Layout
    {
        QRectF frame;
        QRectF labelFrame;
    };
    static Layout layoutForWidth(qreal superviewWidth, const QRectF& indicatorFrame, qreal labelHeight);

    // Builds the gauge and the label as the legend's nib places them, then awakeFromNib().
    explicit VTRLApplicationRatingDescriptionView(QWidget* parent = nullptr);
    ~VTRLApplicationRatingDescriptionView() override;

    // Outlets; owned as children.
    VTRLRatingIndicator* indicator() const { return m_indicator; }
    VTRLTextField* label() const { return m_label; }
    // Set while a layout runs: the frame set from inside does not lay out again.
    bool disableLayout() const { return m_disableLayout; }

    // The sample rating and the localised explanation.
    void awakeFromNib();
    // Takes the parent's width and the height the explanation needs; places the label
    // beside the gauge, centred vertically. Nothing without a parent.
    void layoutSubviews() override;

private:
    QPointer<VTRLRatingIndicator> m_indicator;
    QPointer<VTRLTextField> m_label;
    bool m_disableLayout = false;
};
