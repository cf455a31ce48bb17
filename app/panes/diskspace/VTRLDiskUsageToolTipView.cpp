/*
 * Measures, places and paints the tooltip's icon and three text lines. The texts are measured
 * first; sizeThatFits turns their sizes into the size the view should have, and layout places
 * everything in the size it really has, which may be smaller. Both rules are static and work from
 * sizes alone, so they need no widget. Layout's y grows upward, and paintEvent flips each
 * rectangle into the widget's downward y before drawing. The text and icon setters only store
 * their values, so a caller changing a visible tooltip has to call update() itself.
 */
#include "app/panes/diskspace/VTRLDiskUsageToolTipView.h"

#include "app/kit/drawing/KitGeometry.h"
#include "app/kit/drawing/KitStyle.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr qreal kMargin = 4;
// The icon's left margin (4), its width (32) and a gap of 4 before the text.
constexpr qreal kTextX = 40;
constexpr qreal kCornerRadius = 7;
// Keeps the outline, stroked along the panel's edge, from being cut off at the widget's border.
constexpr qreal kPanelInset = 0.5;
const QSizeF kMeasuringBox(10000, 10000);

QSizeF textSize(const QString& text)
{
    return KitStyle::boundingSize(text, VTRLDiskUsageToolTipView::textFont(), kMeasuringBox,
                                  KitStyle::LineBreakMode::TruncateMiddle);
}

} // namespace

VTRLDiskUsageToolTipView::VTRLDiskUsageToolTipView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

VTRLDiskUsageToolTipView::~VTRLDiskUsageToolTipView() = default;

QFont VTRLDiskUsageToolTipView::textFont()
{
    return KitStyle::font(QStringLiteral("Helvetica Light"), 12);
}

QColor VTRLDiskUsageToolTipView::boldTextColor()
{
    return QColor::fromRgbF(0.25f, 0.25f, 0.25f);
}

QColor VTRLDiskUsageToolTipView::textColor()
{
    return QColor::fromRgbF(0.5f, 0.5f, 0.5f);
}

QSizeF VTRLDiskUsageToolTipView::sizeThatFits(const QSizeF& titleSize, const QSizeF& pathSize,
                                              const QSizeF& sizeSize)
{
    // The 44 is kTextX plus the right margin: 40 + 4. Text widths of 100, 180 and 60 give 224.
    const float width =
        std::max({float(sizeSize.width()), float(titleSize.width()), float(pathSize.width())}) + 44.0f;
    const float textHeight = float(sizeSize.height()) + float(titleSize.height()) + float(pathSize.height());
    // The icon's 32 is the least content height, and 8 is the margin above and below. Three lines
    // of 15 give 45 + 8 = 53.
    const float height = std::max(32.0f, textHeight) + 8.0f;
    return QSizeF(width, height);
}

QSizeF VTRLDiskUsageToolTipView::sizeThatFits() const
{
    return sizeThatFits(textSize(m_titleString), textSize(m_pathString), textSize(m_sizeString));
}

VTRLDiskUsageToolTipView::Layout VTRLDiskUsageToolTipView::layout(const QSizeF& viewSize,
                                                                  const QSizeF& titleSize,
                                                                  const QSizeF& pathSize,
                                                                  const QSizeF& sizeSize)
{
    const qreal w = viewSize.width();
    const qreal h = viewSize.height();
    // A window cut to the screen is narrower than sizeThatFits asked for; the title and path are
    // then held to this width and shortened in the middle when drawn.
    const qreal textWidth = w - kTextX - kMargin;
    Layout l;
    l.icon = QRectF(QPointF(kMargin, h / 2 - kRequiredIconImageSize.height() / 2), kRequiredIconImageSize);
    // The lines stack downward from the top margin. In a height of 53 with lines of 15, the title
    // is at y 34, the path at 19 and the size at 4, which leaves the bottom margin.
    l.title = QRectF(kTextX, h - kMargin - titleSize.height(), std::min(titleSize.width(), textWidth),
                     titleSize.height());
    l.path = QRectF(kTextX, l.title.y() - titleSize.height(), std::min(pathSize.width(), textWidth),
                    pathSize.height());
    l.size = QRectF(kTextX, l.path.y() - pathSize.height(), sizeSize.width(), sizeSize.height());
    return l;
}

void VTRLDiskUsageToolTipView::paintEvent(QPaintEvent*)
{
    // The translucent window starts each paint clear: outside the rounded panel stays so.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const qreal h = height();
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()).adjusted(kPanelInset, kPanelInset, -kPanelInset, -kPanelInset),
                         kCornerRadius, kCornerRadius);
    // Lighter at the bottom, darker at the top.
    QLinearGradient gradient(0, h, 0, 0);
    gradient.setColorAt(0, QColor::fromRgbF(230 / 255.0f, 230 / 255.0f, 230 / 255.0f, 0.95f));
    gradient.setColorAt(1, QColor::fromRgbF(220 / 255.0f, 220 / 255.0f, 220 / 255.0f, 0.95f));
    painter.fillPath(panel, gradient);
    painter.strokePath(panel, QPen(QColor::fromRgbF(150 / 255.0f, 150 / 255.0f, 150 / 255.0f, 0.75f), 0.5));

    // Measured again at each paint, so the places follow the current texts and the widget's
    // current size.
    const Layout l = layout(size(), textSize(m_titleString), textSize(m_pathString), textSize(m_sizeString));
    if (!m_iconImage.isNull())
        painter.drawImage(KitGeometry::flipRect(l.icon, h), m_iconImage);
    const QFont font = textFont();
    KitStyle::drawString(painter, m_titleString, KitGeometry::flipRect(l.title, h), font, boldTextColor(),
                         KitStyle::LineBreakMode::TruncateMiddle);
    KitStyle::drawString(painter, m_pathString, KitGeometry::flipRect(l.path, h), font, textColor(),
                         KitStyle::LineBreakMode::TruncateMiddle);
    KitStyle::drawString(painter, m_sizeString, KitGeometry::flipRect(l.size, h), font, textColor(),
                         KitStyle::LineBreakMode::TruncateMiddle);
}
