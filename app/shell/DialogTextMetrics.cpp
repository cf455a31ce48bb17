/*
 * Measures label text with the font metrics of the label's own font and rounds up, so that a size
 * taken from the result is not a fraction of a pixel short.
 */
#include "app/shell/DialogTextMetrics.h"

#include <QFontMetricsF>
#include <QLabel>

#include <cmath>

namespace DialogTextMetrics {

qreal oneLineWidth(const QLabel* label)
{
    if (label->text().isEmpty())
        return 0;
    // The box is only generous room: no wrap flag is passed, so lines break just at newlines in
    // the text.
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

} // namespace DialogTextMetrics
