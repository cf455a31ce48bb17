#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QString>

// The look every pane shares: the palette, the faces and the text drawing of the kit.
// Colours are exact (components in 0..1 where the interface gives fractions); fonts are
// sized in pixels, one interface point to one logical pixel. Needs a QGuiApplication
// for fonts and text.
namespace KitStyle {

// ---- Palette ------------------------------------------------------------------------------

// The accent blue, (13, 139, 248)/255: selected rows, bar buttons, links.
QColor accentColor();
// The accent blue of a pressed button, (99, 181, 251)/255.
QColor pressedAccentColor();
// The red of destructive actions, (189, 0, 0)/255, and pressed, (250, 0, 0)/255.
QColor redColor();
QColor pressedRedColor();
// The blue of the selected tab, (0, 108, 251)/255.
QColor tabBlueColor();
// Grey text, white 0.25; secondary text, white 0.5.
QColor textGreyColor();
QColor secondaryGreyColor();
// Separator lines, white 178/255; the header's lines, white 0.75.
QColor separatorColor();
QColor headerLineColor();

// The platform's named colours, fixed so every desktop theme draws the same: dark grey is
// white 1/3; the highlight and the text on the selection blue are white; text is black.
QColor darkGrayColor();
QColor controlHighlightColor();
QColor alternateSelectedControlTextColor();
QColor textColor();

// ---- Faces --------------------------------------------------------------------------------

// The face of that name at that size (platform::fontNamed), else the system font at the
// size.
QFont font(const QString& name, double points);

// ---- Text -------------------------------------------------------------------------------

// How a text that does not fit its rectangle breaks: wrapped at words or at any
// character, clipped at the edge, or shortened with an ellipsis at the start, the end or
// the middle of each line.
enum class LineBreakMode
{
    WordWrap,
    CharWrap,
    Clip,
    TruncateHead,
    TruncateTail,
    TruncateMiddle,
};

// The size the text takes when laid out from the top left of a rectangle of the bounding
// size: wrapping modes break lines at the bounding width (the height may exceed the
// bounding height); the others keep each line whole, truncating ones no wider than the
// bounding width. An empty text measures 0 × 0.
QSizeF boundingSize(const QString& text, const QFont& font, const QSizeF& bounds,
                    LineBreakMode mode = LineBreakMode::WordWrap);

// The text as it is drawn in a width: truncating modes shorten each line that does not
// fit with an ellipsis; other modes answer the text unchanged.
QString displayedText(const QString& text, const QFont& font, qreal width, LineBreakMode mode);

// Draws the text in the rectangle with the font, colour, line-break mode and alignment;
// nothing is drawn outside the rectangle. The painter's state is left as it was.
void drawString(QPainter& painter, const QString& text, const QRectF& rect, const QFont& font,
                const QColor& color, LineBreakMode mode = LineBreakMode::TruncateTail,
                Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop);

} // namespace KitStyle
