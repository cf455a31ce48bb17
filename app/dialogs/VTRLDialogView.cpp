/*
 * Lays out and paints the panel around a dialog's content. The constructor takes the content as a
 * child, sizes the panel from the content's size at that moment and places the content once;
 * nothing here lays it out again later. Painting draws the panel and then the icon, where
 * appIconRect() puts it.
 */
#include "app/dialogs/VTRLDialogView.h"

#include "app/kit/drawing/KitGeometry.h"
#include "app/kit/drawing/KitImages.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal kMargin = 20;
constexpr qreal kMaximumIconSide = 128;
constexpr qreal kCornerRadius = 6;

} // namespace

qreal VTRLDialogView::iconSide(qreal contentHeight)
{
    return std::min(kMaximumIconSide, contentHeight);
}

// With an icon there are three margins across: left, between icon and content, and right. Content
// of 420 by 180 gets an icon of 128, so the panel is 420 + 128 + 60 = 608 wide and 180 + 40 = 220
// high; without the icon it is 460 wide.
QSizeF VTRLDialogView::requiredSize(const QSizeF& contentSize, bool drawAppIcon, bool hasContent)
{
    const QSizeF content = hasContent ? contentSize : QSizeF(0, 0);
    const qreal width = drawAppIcon ? content.width() + iconSide(content.height()) + 3 * kMargin
                                    : content.width() + 2 * kMargin;
    return QSizeF(width, content.height() + 2 * kMargin);
}

VTRLDialogView::VTRLDialogView(QWidget* contentView, bool drawAppIcon)
    : m_contentView(contentView), m_drawAppIcon(drawAppIcon)
{
    setObjectName(QStringLiteral("VTRLDialogView"));
    // Virtual calls in a constructor stop at this class, so a subclass with its own requiredSize()
    // must size itself in its own constructor.
    const QSizeF required = requiredSize();
    resize(qRound(required.width()), qRound(required.height()));
    if (m_contentView) {
        m_contentView->setParent(this);
        // Past the icon and two margins: 128 + 40 = 168 for a full-size icon.
        const qreal x = m_drawAppIcon ? iconSize().width() + 2 * kMargin : kMargin;
        // The content sits 20 points above the bottom edge, y up; flipped into this view.
        const QRectF frame =
            KitGeometry::flipRect(QRectF(QPointF(x, kMargin), contentSize()), required.height());
        m_contentView->move(frame.topLeft().toPoint());
        m_contentView->show();
    }
}

QSizeF VTRLDialogView::contentSize() const
{
    return m_contentView ? QSizeF(m_contentView->size()) : QSizeF(0, 0);
}

QSizeF VTRLDialogView::iconSize() const
{
    const qreal side = iconSide(contentSize().height());
    return QSizeF(side, side);
}

QSizeF VTRLDialogView::requiredSize() const
{
    return requiredSize(contentSize(), m_drawAppIcon, m_contentView != nullptr);
}

QRectF VTRLDialogView::appIconRect() const
{
    const qreal side = iconSize().width();
    const qreal top = height();
    // In a panel 220 high the icon's lower edge is at 220 - 128 - 20 = 72, y up, which leaves the
    // margin of 20 above it.
    return KitGeometry::flipRect(QRectF(kMargin, top - side - kMargin, side, side), top);
}

void VTRLDialogView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    // The half-point inset keeps the one-point outline wholly inside the widget, where it would
    // otherwise be cut at the edges.
    panel.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    painter.fillPath(panel, QColor::fromRgbF(0.9, 0.9, 0.9, 1.0));
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.4), 1.0));
    painter.drawPath(panel);
    if (m_drawAppIcon) {
        const QRectF iconRect = appIconRect();
        // Asked for in device pixels, so the icon stays sharp on a scaled screen; a move to a
        // screen of another scale changes the size and loads it anew.
        const QSize pixels = iconRect.size().toSize() * devicePixelRatio();
        if (m_appIconPixels != pixels) {
            m_appIcon = KitImages::imageNamed(QString::fromLatin1(KitImages::kApplicationIconName), pixels);
            m_appIconPixels = pixels;
        }
        if (!m_appIcon.isNull())
            painter.drawImage(iconRect, m_appIcon);
    }
}
