/*
 * Stacks up to two text labels, a hairline and a content view from the top of a pane downwards.
 * Setting the description or the content view ends in layoutSubviews(), which measures the labels
 * that show, works out the content's frame for the present size, hands both to the pure function
 * layout() and applies its result. Whether a label shows is recorded only by its parent. The
 * hairline's place is kept from that pass for paintEvent(), which measures nothing itself.
 */
#include "app/shell/pane/VTRLPaneDescriptionView.h"

#include "app/kit/drawing/KitGeometry.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/kit/views/VTRLTextField.h"
#include "app/shell/model/VTRLPaneDescription.h"

#include <QPaintEvent>
#include <QPainter>

namespace {

// High enough not to limit the text, so that a wrapping description is measured at its full
// height.
constexpr qreal kUnlimitedHeight = 10000.0;

std::unique_ptr<VTRLTextField> makeLabel(double points, const QColor& color, KitStyle::LineBreakMode mode)
{
    auto label = std::make_unique<VTRLTextField>();
    VTRLTextCell* cell = label->cell();
    cell->setFont(KitStyle::font(QStringLiteral("Helvetica Light"), points));
    cell->setTextColor(color);
    cell->setLineBreakMode(mode);
    cell->setDrawsBackground(false);
    return label;
}

} // namespace

// For example, with bounds of 600 × 400, a title 40 high, a description 20 high and the content on
// the bottom edge, the title starts at 20, the description at 68, the hairline lies at 108.5 and
// the content runs from 109 to 400.
VTRLPaneDescriptionView::Layout VTRLPaneDescriptionView::layout(const QSizeF& bounds, const QRectF& content,
                                                                bool showsTitle, bool showsDescription,
                                                                qreal titleHeight, qreal descriptionHeight)
{
    using KitGeometry::flipRect;
    // Laid out y up from the bottom edge, then turned into Qt's coordinates once.
    const qreal height = bounds.height();
    const qreal width = bounds.width() - 2 * kMargin;
    Layout result;
    std::optional<qreal> lowestLabelY;
    if (showsTitle) {
        const QRectF title(kMargin, height - kMargin - titleHeight, width, titleHeight);
        result.title = flipRect(title, height);
        lowestLabelY = title.y();
    }
    if (showsDescription) {
        // The gap is taken off without a title too, so a description alone starts at 28, not at
        // 20.
        qreal y = height - kMargin - descriptionHeight - kLabelGap;
        if (showsTitle)
            y -= titleHeight;
        const QRectF description(kMargin, y, width, descriptionHeight);
        result.description = flipRect(description, height);
        lowestLabelY = description.y();
    }
    // The content keeps its left edge, bottom and width.
    QRectF frame = flipRect(content, height);
    if (lowestLabelY) {
        // Its top edge 21 below the lowest text (a content resting on the bottom edge gets
        // the height of that y less 21).
        frame.setHeight(*lowestLabelY - kContentGap - frame.y());
        // Half a pixel above the content, so that with whole heights the one-pixel line fills just
        // the row above it.
        result.hairlineY = height - (frame.y() + frame.height()) - 0.5;
    } else {
        // No text: nothing is above the content, which reaches the top.
        frame.setHeight(height - frame.y());
    }
    result.content = flipRect(frame, height);
    return result;
}

VTRLPaneDescriptionView::VTRLPaneDescriptionView(QWidget* parent)
    : VTRLView(parent),
      m_titleLabel(makeLabel(kTitlePoints, KitStyle::textGreyColor(), KitStyle::LineBreakMode::TruncateTail)),
      m_descriptionLabel(
          makeLabel(kDescriptionPoints, KitStyle::secondaryGreyColor(), KitStyle::LineBreakMode::WordWrap))
{}

// Defined here because the unique_ptr members need the complete VTRLTextField. The labels go as
// members, before QWidget's destructor deletes the children still left, so neither is deleted
// twice.
VTRLPaneDescriptionView::~VTRLPaneDescriptionView() = default;

void VTRLPaneDescriptionView::setPaneDescription(const std::shared_ptr<VTRLPaneDescription>& description)
{
    m_paneDescription = description;
    showText(m_titleLabel.get(), description ? description->title() : QString());
    showText(m_descriptionLabel.get(), description ? description->paneDescription() : QString());
    layoutSubviews();
}

void VTRLPaneDescriptionView::setView(QWidget* view)
{
    m_view = view;
    // setParent() hides a widget, hence the show(); a view that is a child already keeps its
    // visibility.
    if (view && view->parentWidget() != this) {
        view->setParent(this);
        view->show();
    }
    // The view's frame is in the view's present bounds.
    m_laidOutSize = size();
    layoutSubviews();
}

void VTRLPaneDescriptionView::showText(VTRLTextField* label, const QString& text)
{
    label->setStringValue(text);
    if (text.isEmpty()) {
        if (label->parentWidget() == this)
            label->setParent(nullptr);
    } else if (label->parentWidget() != this) {
        label->setParent(this);
        label->show();
    }
}

bool VTRLPaneDescriptionView::shows(const VTRLTextField* label) const
{
    // The parent is asked rather than isVisible(), which is false while the pane itself is off
    // screen and would drop the label from the layout.
    return label->parentWidget() == this;
}

void VTRLPaneDescriptionView::layoutSubviews()
{
    const qreal width = size().width() - 2 * kMargin;
    const auto heightOf = [width](const VTRLTextField* label) {
        return label->cell()->cellSizeForBounds(QRectF(0, 0, width, kUnlimitedHeight)).height();
    };
    const bool showsTitle = shows(m_titleLabel.get());
    const bool showsDescription = shows(m_descriptionLabel.get());
    // The content keeps its margins to the left, right and bottom edges as the view's size
    // changes; then the layout moves its top edge.
    QRectF content(QPointF(0, 0), QSizeF(size()));
    if (m_view) {
        const QRect frame = m_view->geometry();
        // The margins come from the size of the last layout. A view at (0, 109, 600, 291) in 600 ×
        // 400 has none; at 700 × 500 it first becomes (0, 209, 700, 291), then layout() pulls its
        // top back up to 109.
        const int right = m_laidOutSize.width() - frame.x() - frame.width();
        const int bottom = m_laidOutSize.height() - frame.y() - frame.height();
        content = QRectF(frame.x(), size().height() - bottom - frame.height(),
                         size().width() - frame.x() - right, frame.height());
    }
    m_laidOutSize = size();
    const Layout placed =
        layout(size(), content, showsTitle, showsDescription, showsTitle ? heightOf(m_titleLabel.get()) : 0,
               showsDescription ? heightOf(m_descriptionLabel.get()) : 0);
    if (placed.title)
        m_titleLabel->setGeometry(placed.title->toAlignedRect());
    if (placed.description)
        m_descriptionLabel->setGeometry(placed.description->toAlignedRect());
    if (m_view)
        m_view->setGeometry(placed.content.toAlignedRect());
    m_hairlineY = placed.hairlineY;
    update();
}

void VTRLPaneDescriptionView::paintEvent(QPaintEvent*)
{
    if (!m_hairlineY)
        return;
    QPainter painter(this);
    QColor color = KitStyle::separatorColor();
    color.setAlphaF(0.5f);
    painter.setPen(QPen(color, 1.0));
    painter.drawLine(QPointF(0, *m_hairlineY), QPointF(size().width(), *m_hairlineY));
}
