/*
 * Supplies fixed colours and fonts, and measures and draws text under one set of line-break rules.
 * Two private mappings turn a mode into Qt's terms: wrapFlags gives the wrapping flag, and
 * elideMode tells whether lines are shortened and on which side. boundingSize and drawString both
 * pass their text through displayedText and then give Qt the same wrapping flags, so measuring and
 * drawing break and shorten lines alike for the same font, width and mode. Nothing is kept between
 * calls.
 */
#include "app/kit/drawing/KitStyle.h"

#include "platform/system/Fonts.h"

#include <QFontMetricsF>

#include <QStringList>

#include <algorithm>
#include <optional>

namespace KitStyle {

namespace {

// Takes components from 0 to 255 and divides in single precision, the type fromRgbF takes: 99
// becomes 99/255, about 0.388.
QColor rgb255(int r, int g, int b)
{
    return QColor::fromRgbF(float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f);
}

QColor white(float w)
{
    return QColor::fromRgbF(w, w, w);
}

// Qt's flags for a mode: wrapping ones break lines, the others only at line feeds.
int wrapFlags(LineBreakMode mode)
{
    switch (mode) {
    case LineBreakMode::WordWrap:
        return Qt::TextWordWrap;
    case LineBreakMode::CharWrap:
        return Qt::TextWrapAnywhere;
    default:
        return 0;
    }
}

// An empty result means the mode shortens nothing; callers test for that before eliding or capping
// a width.
std::optional<Qt::TextElideMode> elideMode(LineBreakMode mode)
{
    switch (mode) {
    case LineBreakMode::TruncateHead:
        return Qt::ElideLeft;
    case LineBreakMode::TruncateTail:
        return Qt::ElideRight;
    case LineBreakMode::TruncateMiddle:
        return Qt::ElideMiddle;
    default:
        return std::nullopt;
    }
}

} // namespace

QColor accentColor()
{
    return rgb255(13, 139, 248);
}

QColor pressedAccentColor()
{
    return rgb255(99, 181, 251);
}

QColor redColor()
{
    return rgb255(189, 0, 0);
}

QColor pressedRedColor()
{
    return rgb255(250, 0, 0);
}

QColor tabBlueColor()
{
    return rgb255(0, 108, 251);
}

QColor textGreyColor()
{
    return white(0.25f);
}

QColor secondaryGreyColor()
{
    return white(0.5f);
}

QColor separatorColor()
{
    return white(178.0f / 255.0f);
}

QColor headerLineColor()
{
    return white(0.75f);
}

QColor darkGrayColor()
{
    return white(1.0f / 3.0f);
}

QColor controlHighlightColor()
{
    return white(1.0f);
}

QColor alternateSelectedControlTextColor()
{
    return white(1.0f);
}

QColor textColor()
{
    return white(0.0f);
}

QFont font(const QString& name, double points)
{
    if (auto named = platform::fontNamed(name, points))
        return *named;
    return platform::systemFont(points);
}

QString displayedText(const QString& text, const QFont& font, qreal width, LineBreakMode mode)
{
    const auto elide = elideMode(mode);
    if (!elide)
        return text;
    const QFontMetricsF metrics(font);
    // elidedText works on a single line, so each line is shortened on its own and the line feeds
    // are put back afterwards. A negative width counts as 0.
    QStringList lines = text.split(u'\n');
    for (QString& line : lines)
        line = metrics.elidedText(line, *elide, std::max<qreal>(width, 0));
    return lines.join(u'\n');
}

QSizeF boundingSize(const QString& text, const QFont& font, const QSizeF& bounds, LineBreakMode mode)
{
    if (text.isEmpty())
        return {0, 0};
    const QFontMetricsF metrics(font);
    const QString shown = displayedText(text, font, bounds.width(), mode);
    const QRectF area(0, 0, std::max<qreal>(bounds.width(), 0), std::max<qreal>(bounds.height(), 0));
    // The area sets where lines wrap but does not cap the result, so text with more lines than fit
    // reports its full height.
    const QRectF used = metrics.boundingRect(area, Qt::AlignLeft | Qt::AlignTop | wrapFlags(mode), shown);
    qreal width = used.width();
    // Truncated lines never pass the bounding width; clipped ones are measured whole.
    if (elideMode(mode))
        width = std::min(width, bounds.width());
    return {width, used.height()};
}

void drawString(QPainter& painter, const QString& text, const QRectF& rect, const QFont& font,
                const QColor& color, LineBreakMode mode, Qt::Alignment alignment)
{
    if (text.isEmpty() || rect.isEmpty())
        return;
    // The early return comes before save, so each save meets its restore. Intersecting keeps a
    // clip the caller has already set, where replacing it could let text show outside that clip.
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, int(alignment) | wrapFlags(mode), displayedText(text, font, rect.width(), mode));
    painter.restore();
}

} // namespace KitStyle
