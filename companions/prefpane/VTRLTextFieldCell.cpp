/*
 * Paints one row of a list as an icon with a blurred shadow and a name beside it. The view calls
 * sizeHint for the height and paint for the drawing; paint lets the style draw the background
 * first and then passes the index's icon and name to drawWithFrame. That method places both
 * through iconRect and textRect, takes the colours and font from textAttributes and builds the
 * shadow with shadowOf. The helpers are static and keep nothing between calls, so the shadow is
 * computed anew at every painting.
 */
#include "companions/prefpane/VTRLTextFieldCell.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace prefpane {

namespace {

// The height of a row: room for a legible icon.
constexpr int kRowHeight = 20;

// One pass of the blur along a line of alpha values: weights 1, 2, 1.
void blurLine(const std::vector<int>& in, std::vector<int>& out)
{
    const int n = int(in.size());
    for (int i = 0; i < n; ++i) {
        const int before = i > 0 ? in[i - 1] : 0;
        const int after = i + 1 < n ? in[i + 1] : 0;
        out[i] = (before + 2 * in[i] + after + 2) / 4;
    }
}

} // namespace

VTRLTextFieldCell::VTRLTextFieldCell(QObject* parent) : QStyledItemDelegate(parent) {}

VTRLTextFieldCell::TextAttributes VTRLTextFieldCell::textAttributes(const QStyleOptionViewItem& option)
{
    TextAttributes attributes;
    attributes.font = option.font;
    // A selected row in an inactive window keeps the ordinary text colour, because both flags are
    // needed.
    const bool highlighted =
        option.state.testFlag(QStyle::State_Selected) && option.state.testFlag(QStyle::State_Active);
    attributes.color = option.palette.color(highlighted ? QPalette::HighlightedText : QPalette::Text);
    attributes.elideMode = option.textElideMode;
    attributes.direction = option.direction;
    return attributes;
}

QRectF VTRLTextFieldCell::iconRect(const QRectF& frame)
{
    return {frame.topLeft(), QSizeF(frame.height(), frame.height())};
}

// For a frame 200 wide and 20 high at the origin and a text height of 14, the name starts at x 20
// + 2 = 22 and y 10 - 7 = 3 and is 178 wide. In a frame too narrow for the icon the width stops at
// 0 instead of turning negative.
QRectF VTRLTextFieldCell::textRect(const QRectF& frame, qreal textHeight)
{
    const qreal left = frame.x() + frame.height() + kTextGap;
    return {left, frame.y() + frame.height() / 2 - textHeight / 2, std::max<qreal>(frame.right() - left, 0),
            textHeight};
}

QRectF VTRLTextFieldCell::expansionFrameWithFrame(const QRectF&)
{
    return {};
}

QImage VTRLTextFieldCell::shadowOf(const QImage& icon)
{
    // This format has four bytes to a pixel, which the cast to QRgb below relies on; an image
    // without an alpha channel becomes fully opaque.
    const QImage source = icon.convertToFormat(QImage::Format_ARGB32);
    // The blur reaches one pixel outwards, so a border of one empty pixel on each side holds all
    // of it.
    const int width = source.width() + 2;
    const int height = source.height() + 2;
    std::vector<int> alpha(size_t(width) * size_t(height), 0);
    for (int y = 0; y < source.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < source.width(); ++x)
            alpha[size_t(y + 1) * width + size_t(x + 1)] = int(std::lround(qAlpha(line[x]) * kShadowAlpha));
    }
    // Blurring the rows and then the columns gives the same spread as a 3 by 3 kernel. A single
    // opaque pixel starts at 255 * 0.5, rounded to 128, and ends as 32 in the centre, 16 beside it
    // and 8 at the corners.
    std::vector<int> in, out;
    for (int y = 0; y < height; ++y) {
        in.assign(alpha.begin() + y * width, alpha.begin() + (y + 1) * width);
        out.resize(in.size());
        blurLine(in, out);
        std::copy(out.begin(), out.end(), alpha.begin() + y * width);
    }
    for (int x = 0; x < width; ++x) {
        in.resize(size_t(height));
        for (int y = 0; y < height; ++y)
            in[size_t(y)] = alpha[size_t(y) * width + size_t(x)];
        out.resize(in.size());
        blurLine(in, out);
        for (int y = 0; y < height; ++y)
            alpha[size_t(y) * width + size_t(x)] = out[size_t(y)];
    }
    // Black has zero colour channels at any alpha, so the pixels are already premultiplied as
    // written.
    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgba(0, 0, 0, alpha[size_t(y) * width + size_t(x)]);
    }
    return shadow;
}

void VTRLTextFieldCell::drawWithFrame(QPainter& painter, const QRectF& frame, const QImage& icon,
                                      const QString& name, const QStyleOptionViewItem& option)
{
    const QRectF square = iconRect(frame);
    if (!icon.isNull() && !square.isEmpty()) {
        // The icon at the square's size, so that its shadow follows the drawn pixels.
        const QSize side = square.size().toSize();
        const QImage scaled = icon.scaled(side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The aspect ratio is kept, so one side may fall short of the square: a 32 by 16 icon in a
        // square of 20 becomes 20 by 10 and sits 5 down.
        const QPointF origin(square.x() + (square.width() - scaled.width()) / 2,
                             square.y() + (square.height() - scaled.height()) / 2);
        painter.save();
        // The -1 makes up for the shadow's one-pixel border; the offset then moves it down. Drawn
        // before the icon so that it lies beneath.
        painter.drawImage(origin + QPointF(-1, -1 + kShadowOffset), shadowOf(scaled));
        painter.restore();
        painter.save();
        // This mode draws only where the target already has pixels and leaves the target's alpha
        // unchanged.
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.setOpacity(1.0);
        painter.drawImage(origin, scaled);
        painter.restore();
    }
    const TextAttributes attributes = textAttributes(option);
    const QFontMetricsF metrics(attributes.font);
    const QRectF textFrame = textRect(frame, metrics.height());
    painter.save();
    painter.setFont(attributes.font);
    painter.setPen(attributes.color);
    painter.setLayoutDirection(attributes.direction);
    // Shortened beforehand to the width of the rectangle, as drawText doesn't elide by itself.
    const QString shown = metrics.elidedText(name, attributes.elideMode, textFrame.width());
    painter.drawText(textFrame, int(attributes.alignment | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
    painter.restore();
}

void VTRLTextFieldCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The selection's background as the style draws it; the row draws the rest.
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The name is drawn by drawWithFrame alone, which receives the view's own option rather than
    // this altered copy.
    opt.text.clear();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    drawWithFrame(*painter, QRectF(option.rect), index.data(kIconRole).value<QImage>(),
                  index.data(Qt::DisplayRole).toString(), option);
}

QSize VTRLTextFieldCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // A larger font may make the row taller, but it never gets lower than kRowHeight.
    size.setHeight(std::max(size.height(), kRowHeight));
    return size;
}

} // namespace prefpane
