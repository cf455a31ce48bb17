/*
 * Lays out and draws a button's image and title inside a rectangle given by the caller, and keeps
 * the state that decides their look. The setters store a value and ask the control view for a
 * repaint. Drawing works out the image's rectangle first and the title's from it, so both have to
 * start from the same bounds. The cell size uses the same margins and gaps, which is how a cell
 * given its own size has room for its contents. A switch goes its own way throughout: the widget
 * style's check box takes the place of the image.
 */
#include "app/kit/cells/VTRLButtonCell.h"

#include <QApplication>
#include <QStyle>
#include <QStyleOptionButton>

#include <cmath>

namespace {

// The gap between an image and its title, and the margin the image keeps from the bounds.
constexpr qreal kImageTitleGap = 4.0;
constexpr qreal kImageMargin = 2.0;

// The view's own style comes first, then the application's. Under a plain QCoreApplication there
// is no widget style and the result is null, so each caller needs a fallback.
const QStyle* styleFor(const QWidget* view)
{
    if (view)
        return view->style();
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        return QApplication::style();
    return nullptr;
}

// A rectangle of the size centred on the point.
QRectF centredRect(const QPointF& centre, const QSizeF& size)
{
    return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

} // namespace

QFont VTRLButtonCell::defaultFont()
{
    return KitStyle::font(QString(), 13);
}

VTRLButtonCell::VTRLButtonCell(const QString& title) : m_title(title), m_font(defaultFont()) {}

VTRLButtonCell::~VTRLButtonCell() = default;

void VTRLButtonCell::setTitle(const QString& title)
{
    m_title = title;
    updateControlView();
}

void VTRLButtonCell::setFont(const QFont& font)
{
    m_font = font;
    updateControlView();
}

void VTRLButtonCell::setImage(const QImage& image)
{
    m_image = image;
    updateControlView();
}

void VTRLButtonCell::setImagePosition(ImagePosition position)
{
    m_imagePosition = position;
    updateControlView();
}

void VTRLButtonCell::setButtonType(ButtonType type)
{
    m_buttonType = type;
    updateControlView();
}

void VTRLButtonCell::setState(int state)
{
    // Any value other than off and mixed counts as on. This is settled before the comparison
    // below, so such a value on a cell that is already on causes no repaint.
    if (state != kOffState && state != kMixedState)
        state = kOnState;
    if (state == m_state)
        return;
    m_state = state;
    updateControlView();
}

void VTRLButtonCell::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    updateControlView();
}

void VTRLButtonCell::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    updateControlView();
}

void VTRLButtonCell::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    updateControlView();
}

void VTRLButtonCell::setLineBreakMode(KitStyle::LineBreakMode mode)
{
    m_lineBreakMode = mode;
    updateControlView();
}

// Tells whether a click should move the cell to nextState(). Neither method changes the state;
// that is left to setState().
bool VTRLButtonCell::changesStateOnClick() const
{
    switch (m_buttonType) {
    case ButtonType::PushOnPushOff:
    case ButtonType::Toggle:
    case ButtonType::Switch:
    case ButtonType::Radio:
    case ButtonType::OnOff:
        return true;
    default:
        return false;
    }
}

int VTRLButtonCell::nextState() const
{
    // The platform's cycle: on → off → (mixed, when allowed) → on.
    switch (m_state) {
    case kOnState:
        return kOffState;
    case kOffState:
        // A mixed state that was set directly still leads to on, even when the cycle does not
        // allow mixed.
        return m_allowsMixedState ? kMixedState : kOnState;
    default:
        return kOnState;
    }
}

VTRLAttributedTitle VTRLButtonCell::attributedTitle() const
{
    QColor color = KitStyle::textColor();
    // A disabled title keeps its colour but is drawn at a quarter of full opacity; this replaces
    // the text colour's own alpha.
    if (!m_enabled)
        color.setAlphaF(0.25f);
    return {m_title, m_font, color};
}

QSizeF VTRLButtonCell::titleSize() const
{
    // The area is large enough to be no limit in practice, so this is the natural size of the
    // title. The caller narrows it to the room there is.
    const VTRLAttributedTitle title = attributedTitle();
    return KitStyle::boundingSize(title.text, title.font, QSizeF(1e6, 1e6), KitStyle::LineBreakMode::Clip);
}

QSizeF VTRLButtonCell::imageSize() const
{
    if (m_image.isNull())
        return QSizeF();
    // Pixels are turned into logical units: an image of 64 pixels with a device pixel ratio of 2
    // is 32 wide.
    return QSizeF(m_image.size()) / m_image.devicePixelRatio();
}

QSizeF VTRLButtonCell::checkBoxIndicatorSize(const QWidget* view)
{
    const QStyle* style = styleFor(view);
    if (!style)
        return QSizeF(16, 16);
    return QSizeF(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, view),
                  style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, view));
}

qreal VTRLButtonCell::checkBoxLabelSpacing(const QWidget* view)
{
    const QStyle* style = styleFor(view);
    return style ? style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, view) : kImageTitleGap;
}

// The image's place follows from the title's width as well, because image, gap and title are
// aligned as one block when they stand side by side.
QRectF VTRLButtonCell::imageRectForBounds(const QRectF& bounds) const
{
    if (m_buttonType == ButtonType::Switch) {
        // The check box sits at the left edge without a margin, centred vertically, and neither
        // the image nor its position matters.
        const QSizeF box = checkBoxIndicatorSize(m_controlView);
        return QRectF(bounds.x(), bounds.center().y() - box.height() / 2, box.width(), box.height());
    }
    if (m_imagePosition == ImagePosition::NoImage || m_image.isNull())
        return QRectF();

    const QRectF inner = bounds.adjusted(kImageMargin, kImageMargin, -kImageMargin, -kImageMargin);
    // The image is shrunk to fit with its proportions kept, but not enlarged: 32 x 16 becomes 16 x
    // 8 in an inner area of 16 x 16 and stays 32 x 16 in one of 100 x 100. Bounds smaller than the
    // margins would give a negative area, so it is raised to 0 first.
    const QSizeF own =
        imageSize().scaled(inner.size().expandedTo(QSizeF(0, 0)), Qt::KeepAspectRatio).boundedTo(imageSize());
    const QSizeF title = m_title.isEmpty() ? QSizeF() : titleSize();
    switch (m_imagePosition) {
    case ImagePosition::ImageLeft: {
        // With an inner area from 2 to 102, an image 16 wide and a title 30 wide, the block is 50
        // wide and, when centred, starts at 52 - 25 = 27.
        const qreal width = own.width() + kImageTitleGap + title.width();
        const qreal x = (m_alignment & Qt::AlignLeft)    ? inner.left()
                        : (m_alignment & Qt::AlignRight) ? inner.right() - width
                                                         : inner.center().x() - width / 2;
        // A block too wide for the area would start left of it when centred or right-aligned. The
        // image is held at the left edge then, and the title gets what remains.
        return QRectF(std::max(x, inner.left()), inner.center().y() - own.height() / 2, own.width(),
                      own.height());
    }
    case ImagePosition::ImageRight: {
        const qreal width = own.width() + kImageTitleGap + title.width();
        // This mirrors the case above, with x as the left edge of the image at the block's right
        // end. The same numbers give 52 + 25 - 16 = 61 when centred.
        const qreal x = (m_alignment & Qt::AlignLeft)    ? inner.left() + width - own.width()
                        : (m_alignment & Qt::AlignRight) ? inner.right() - own.width()
                                                         : inner.center().x() + width / 2 - own.width();
        // Here the image is held inside the right edge when the block is too wide.
        return QRectF(std::min(x, inner.right() - own.width()), inner.center().y() - own.height() / 2,
                      own.width(), own.height());
    }
    case ImagePosition::ImageAbove:
        return QRectF(inner.center().x() - own.width() / 2, inner.top(), own.width(), own.height());
    case ImagePosition::ImageBelow:
        return QRectF(inner.center().x() - own.width() / 2, inner.bottom() - own.height(), own.width(),
                      own.height());
    default: // only the image, or image and title over each other
        return centredRect(inner.center(), own);
    }
}

QRectF VTRLButtonCell::titleRectForBounds(const QRectF& bounds) const
{
    if (m_title.isEmpty() || m_imagePosition == ImagePosition::ImageOnly)
        return QRectF();
    QRectF area = bounds.adjusted(kImageMargin, 0, -kImageMargin, 0);
    if (m_buttonType == ButtonType::Switch) {
        // The check box's title runs to the edge: its cell size leaves no margin.
        area = bounds;
        area.setLeft(bounds.left() + checkBoxIndicatorSize(m_controlView).width() +
                     checkBoxLabelSpacing(m_controlView));
    } else if (m_imagePosition != ImagePosition::NoImage && !m_image.isNull()) {
        // The title's area begins where the image ends, so the alignment of the block is already
        // contained in it. An image from 27 to 43 puts the title's left edge at 47.
        const QRectF image = imageRectForBounds(bounds);
        switch (m_imagePosition) {
        case ImagePosition::ImageLeft:
            area.setLeft(image.right() + kImageTitleGap);
            break;
        case ImagePosition::ImageRight:
            area.setRight(image.left() - kImageTitleGap);
            break;
        case ImagePosition::ImageAbove:
            area.setTop(image.bottom());
            break;
        case ImagePosition::ImageBelow:
            area.setBottom(image.top());
            break;
        // Image and title lie over each other here, so the title keeps the whole area.
        default:
            break;
        }
    }
    const QSizeF size = titleSize();
    // The title may be narrower than its area but not wider. An area turned negative by a large
    // image counts as 0.
    const qreal width = std::min(size.width(), std::max<qreal>(area.width(), 0));
    qreal x = area.center().x() - width / 2;
    // Beside an image the title stays next to it whatever the alignment says; the image's
    // rectangle has already taken that into account.
    if (m_buttonType == ButtonType::Switch || m_imagePosition == ImagePosition::ImageLeft ||
        (m_alignment & Qt::AlignLeft))
        x = area.left();
    else if (m_imagePosition == ImagePosition::ImageRight || (m_alignment & Qt::AlignRight))
        x = area.right() - width;
    return QRectF(x, area.center().y() - size.height() / 2, width, size.height());
}

QSizeF VTRLButtonCell::cellSize() const
{
    return cellSizeForBounds(QRectF(0, 0, 1e6, 1e6));
}

// The bounds limit the title's measurement alone. The result is the size wanted and may be larger
// than the bounds.
QSizeF VTRLButtonCell::cellSizeForBounds(const QRectF& bounds) const
{
    const VTRLAttributedTitle attributed = attributedTitle();
    const QSizeF title =
        m_title.isEmpty() || m_imagePosition == ImagePosition::ImageOnly
            ? QSizeF()
            : KitStyle::boundingSize(
                  attributed.text, attributed.font,
                  QSizeF(std::max<qreal>(bounds.width() - 2 * kImageMargin, 0), bounds.height()),
                  m_lineBreakMode);
    if (m_buttonType == ButtonType::Switch) {
        const QSizeF box = checkBoxIndicatorSize(m_controlView);
        const qreal spacing = title.isEmpty() ? 0 : checkBoxLabelSpacing(m_controlView);
        // No margins are added, in keeping with the title's rectangle, which runs to the edge.
        // Rounding up keeps a fraction of the title from being cut: 16 + 4 + 30.5 gives 51.
        return QSizeF(std::ceil(box.width() + spacing + title.width()),
                      std::ceil(std::max(box.height(), title.height())));
    }
    const QSizeF image = m_imagePosition == ImagePosition::NoImage ? QSizeF() : imageSize();
    QSizeF size;
    switch (m_imagePosition) {
    case ImagePosition::ImageLeft:
    case ImagePosition::ImageRight:
        size = QSizeF(image.width() + (title.isEmpty() ? 0 : kImageTitleGap) + title.width(),
                      std::max(image.height(), title.height()));
        break;
    case ImagePosition::ImageAbove:
    case ImagePosition::ImageBelow:
        size = QSizeF(std::max(image.width(), title.width()), image.height() + title.height());
        break;
    default:
        // Contents that overlap, or a title alone, need the larger extent in each direction and
        // not the sum.
        size = QSizeF(std::max(image.width(), title.width()), std::max(image.height(), title.height()));
        break;
    }
    // An image 16 wide beside a title 30 wide gives 16 + 4 + 30 = 50, and 54 with both margins.
    // Laying out in that width leaves an inner area of exactly 50.
    return QSizeF(std::ceil(size.width() + 2 * kImageMargin), std::ceil(size.height() + 2 * kImageMargin));
}

void VTRLButtonCell::drawWithFrame(QPainter& painter, const QRectF& frame, const VTRLCellContext& context)
{
    // The image goes first so that a title placed over it stays visible.
    drawImage(painter, frame, context);
    if (!m_title.isEmpty() && m_imagePosition != ImagePosition::ImageOnly)
        drawTitle(painter, attributedTitle(), frame);
}

void VTRLButtonCell::drawImage(QPainter& painter, const QRectF& frame, const VTRLCellContext& context)
{
    const QRectF rect = imageRectForBounds(frame);
    if (rect.isEmpty())
        return;
    // The opacity and the render hint set below must not reach the title, which is drawn next with
    // the same painter.
    painter.save();
    if (m_buttonType == ButtonType::Switch) {
        QStyleOptionButton option;
        // Style options take whole pixels, so the rectangle is widened to the smallest whole one
        // that contains it.
        option.rect = rect.toAlignedRect();
        option.state = m_enabled ? QStyle::State_Enabled : QStyle::State_None;
        option.state |= m_state == kOnState      ? QStyle::State_On
                        : m_state == kMixedState ? QStyle::State_NoChange
                                                 : QStyle::State_Off;
        if (m_highlighted)
            option.state |= QStyle::State_Sunken;
        if (context.hovered)
            option.state |= QStyle::State_MouseOver;
        if (context.windowActive)
            option.state |= QStyle::State_Active;
        option.palette = m_controlView ? m_controlView->palette() : QApplication::palette();
        // Styles take their colours from the palette's current group, so the enabled flag alone
        // may not dim the box.
        if (!m_enabled)
            option.palette.setCurrentColorGroup(QPalette::Disabled);
        if (const QStyle* style = styleFor(m_controlView))
            style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, m_controlView);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The painter's opacity is multiplied, not replaced, so a caller that already draws
        // translucently keeps its effect.
        if (!m_enabled)
            painter.setOpacity(painter.opacity() * 0.5);
        painter.drawImage(rect, m_image);
    }
    painter.restore();
}

QRectF VTRLButtonCell::drawTitle(QPainter& painter, const VTRLAttributedTitle& title, const QRectF& frame)
{
    // The rectangle is measured from the cell's own title and font. Another title passed in is
    // drawn into that same room, so a longer one is subject to the line break mode.
    const QRectF rect = titleRectForBounds(frame);
    // The rectangle already reflects the alignment, so the text simply starts at its top left
    // corner.
    KitStyle::drawString(painter, title.text, rect, title.font, title.color, m_lineBreakMode,
                         Qt::AlignLeft | Qt::AlignTop);
    return rect;
}

void VTRLButtonCell::updateControlView() const
{
    // A cell without a view can still be set up and measured; there is just nothing to repaint.
    // QWidget's update() schedules the painting, so several setters in a row normally cost one
    // repaint.
    if (m_controlView)
        m_controlView->update();
}
