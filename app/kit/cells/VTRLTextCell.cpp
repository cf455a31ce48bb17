/*
 * Holds a text with its look, measures it and draws it. The setters store a value and ask the
 * control view to repaint. Drawing runs from drawWithFrame() to drawInteriorWithFrame(), which
 * takes the text, font and colour from attributedStringValue() and the place from
 * titleRectForBounds(). These are virtual, so a subclass can change one step and keep the others.
 */
#include "app/kit/cells/VTRLTextCell.h"

#include <cmath>

VTRLTextCell::VTRLTextCell(const QString& text)
    : m_objectValue(text), m_text(text), m_font(VTRLButtonCell::defaultFont()),
      m_textColor(KitStyle::textColor())
{}

VTRLTextCell::~VTRLTextCell() = default;

// Object value and text are set together, so neither can go stale against the other.
void VTRLTextCell::setStringValue(const QString& text)
{
    m_objectValue = text;
    m_text = text;
    updateControlView();
}

void VTRLTextCell::setObjectValue(const QVariant& value)
{
    m_objectValue = value;
    m_text = value.toString();
    updateControlView();
}

void VTRLTextCell::setFont(const QFont& font)
{
    m_font = font;
    updateControlView();
}

void VTRLTextCell::setTextColor(const QColor& color)
{
    m_textColor = color;
    updateControlView();
}

void VTRLTextCell::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    updateControlView();
}

void VTRLTextCell::setDrawsBackground(bool draws)
{
    m_drawsBackground = draws;
    updateControlView();
}

void VTRLTextCell::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    updateControlView();
}

void VTRLTextCell::setLineBreakMode(KitStyle::LineBreakMode mode)
{
    m_lineBreakMode = mode;
    updateControlView();
}

void VTRLTextCell::setEnabled(bool enabled)
{
    m_enabled = enabled;
    updateControlView();
}

void VTRLTextCell::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    updateControlView();
}

bool VTRLTextCell::wraps() const
{
    return m_lineBreakMode == KitStyle::LineBreakMode::WordWrap ||
           m_lineBreakMode == KitStyle::LineBreakMode::CharWrap;
}

QRectF VTRLTextCell::titleRectForBounds(const QRectF& bounds) const
{
    // Bounds narrower than 4 give a negative width: 3 wide becomes -1. Callers that measure have
    // to allow for that.
    return bounds.adjusted(kHorizontalInset, 0, -kHorizontalInset, 0);
}

QSizeF VTRLTextCell::cellSizeForBounds(const QRectF& bounds) const
{
    const QRectF title = titleRectForBounds(bounds);
    // The width is kept from going below 0, and 1e6 stands for an unlimited height. A text that
    // does not wrap is measured with Clip, so the result is for the whole text and not a truncated
    // one.
    const QSizeF text = KitStyle::boundingSize(m_text, m_font, QSizeF(std::max<qreal>(title.width(), 0), 1e6),
                                               wraps() ? m_lineBreakMode : KitStyle::LineBreakMode::Clip);
    // A text of 30.2 by 14.1 gives 34.2 by 14.1 with the insets, rounded up to 35 by 15.
    return QSizeF(std::ceil(text.width() + 2 * kHorizontalInset), std::ceil(text.height()));
}

QSizeF VTRLTextCell::cellSize() const
{
    return cellSizeForBounds(QRectF(0, 0, 1e6, 1e6));
}

QColor VTRLTextCell::drawnTextColor(const VTRLCellContext& context) const
{
    // The row's selection picks the colour first and the disabled state then halves its alpha, so
    // both can apply: alpha 0.8 becomes 0.4.
    QColor color = context.rowSelected ? KitStyle::alternateSelectedControlTextColor() : m_textColor;
    if (!m_enabled)
        color.setAlphaF(color.alphaF() * 0.5f);
    return color;
}

VTRLAttributedTitle VTRLTextCell::attributedStringValue(const VTRLCellContext& context) const
{
    return {m_text, m_font, drawnTextColor(context)};
}

QRectF VTRLTextCell::expansionFrameWithFrame(const QRectF& frame) const
{
    if (wraps() || m_text.isEmpty())
        return {};
    const qreal width =
        KitStyle::boundingSize(m_text, m_font, QSizeF(1e6, 1e6), KitStyle::LineBreakMode::Clip).width();
    // The text has to fit between the insets, not just in the frame. A frame 50 wide leaves 46: a
    // text 46 wide fits, while one 60.3 wide gives a rectangle of 64.3 rounded up to 65.
    if (width <= titleRectForBounds(frame).width())
        return {};
    return QRectF(frame.x(), frame.y(), std::ceil(width + 2 * kHorizontalInset), frame.height());
}

void VTRLTextCell::drawWithFrame(QPainter& painter, const QRectF& frame, const VTRLCellContext& context)
{
    if (m_drawsBackground)
        painter.fillRect(frame, m_backgroundColor);
    drawInteriorWithFrame(painter, frame, context);
}

void VTRLTextCell::drawInteriorWithFrame(QPainter& painter, const QRectF& frame,
                                         const VTRLCellContext& context)
{
    const VTRLAttributedTitle text = attributedStringValue(context);
    // Only the horizontal part of the alignment is used; the text hangs from the top of its
    // rectangle, so a subclass moves it vertically by passing another frame.
    KitStyle::drawString(painter, text.text, titleRectForBounds(frame), text.font, text.color,
                         m_lineBreakMode, (m_alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
}

// Repaints the whole widget, as the cell does not know its own frame. Without a control view, or
// once that is destroyed, nothing happens.
void VTRLTextCell::updateControlView() const
{
    if (m_controlView)
        m_controlView->update();
}
