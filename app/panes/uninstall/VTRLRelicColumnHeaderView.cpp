/*
 * Paints a column's title in one line, centred. The text is measured unbounded, then fitted to the
 * widget when painted, so the required height depends on title and font but not on the present
 * width.
 */
#include "app/panes/uninstall/VTRLRelicColumnHeaderView.h"

#include "app/kit/drawing/KitStyle.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

// A text of 120 × 20 in bounds of 100 × 24 is cut to 92 wide and placed at x 4, y 2. Bounds
// narrower than the inset give width 0.
QRectF VTRLRelicColumnHeaderView::titleRect(const QSizeF& bounds, const QSizeF& textSize)
{
    const qreal width = std::max<qreal>(0, std::min(textSize.width(), bounds.width() - kHorizontalInset));
    return QRectF((bounds.width() - width) / 2, (bounds.height() - textSize.height()) / 2, width,
                  textSize.height());
}

VTRLRelicColumnHeaderView::VTRLRelicColumnHeaderView(QWidget* parent)
    : QWidget(parent), m_font(KitStyle::font(QStringLiteral("Helvetica Light"), kFontPoints))
{}

void VTRLRelicColumnHeaderView::setTitle(const QString& title)
{
    m_title = title;
    update();
}

QSizeF VTRLRelicColumnHeaderView::titleSize() const
{
    return KitStyle::boundingSize(m_title, m_font, QSizeF(1e6, 1e6), KitStyle::LineBreakMode::Clip);
}

qreal VTRLRelicColumnHeaderView::requiredHeight() const
{
    return std::ceil(titleSize().height() + kHeightExtra);
}

void VTRLRelicColumnHeaderView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    // The measured width may exceed the rectangle, and the title then ends in an ellipsis.
    KitStyle::drawString(painter, m_title, titleRect(size(), titleSize()), m_font,
                         KitStyle::secondaryGreyColor(), KitStyle::LineBreakMode::TruncateTail);
}
