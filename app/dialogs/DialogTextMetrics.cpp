/*
 * Measures and makes the labels of the dialogs. Both measurements lay the text out with the
 * label's own font and round up, so that a frame of whole points is not a fraction too small for
 * the text; empty text measures 0.
 */
#include "app/dialogs/DialogTextMetrics.h"

#include "app/kit/drawing/KitStyle.h"

#include <QFontMetricsF>
#include <QLabel>

#include <cmath>

namespace DialogTextMetrics {

qreal oneLineWidth(const QLabel* label)
{
    if (label->text().isEmpty())
        return 0;
    // The box is far larger than a title needs. Without TextWordWrap only line breaks in the text
    // start a new line, and the widest line counts.
    constexpr qreal kBounds = 10000;
    const QFontMetricsF metrics(label->font());
    return std::ceil(
        metrics.boundingRect(QRectF(0, 0, kBounds, kBounds), Qt::AlignLeft | Qt::AlignTop, label->text())
            .width());
}

qreal heightForWidth(const QLabel* label, qreal width, qreal limit)
{
    if (label->text().isEmpty())
        return 0;
    const QFontMetricsF metrics(label->font());
    return std::ceil(metrics
                         .boundingRect(QRectF(0, 0, width, limit),
                                       Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, label->text())
                         .height());
}

QLabel* makeLabel(QWidget* parent, double points, bool wraps)
{
    auto* label = new QLabel(parent);
    label->setFont(KitStyle::font(QStringLiteral("Helvetica Light"), points));
    QPalette palette = label->palette();
    // Only the text colour changes; the rest of the palette stays as the label had it.
    palette.setColor(QPalette::WindowText, KitStyle::textGreyColor());
    label->setPalette(palette);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(wraps);
    return label;
}

} // namespace DialogTextMetrics
