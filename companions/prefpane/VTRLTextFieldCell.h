#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QStyledItemDelegate>

class QPainter;

namespace prefpane {

// Draws a row of the excluded list: the entry's icon in the square at the row's left end
// (its side the row's height) over a soft shadow one pixel below, and its name two points
// right of the square, centred vertically. The pane's own painter, apart from the main
// application's cell of the same name.
class VTRLTextFieldCell : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // The item's role that holds its icon (a QImage); the name is its display text.
    static constexpr int kIconRole = Qt::UserRole + 1;
    // The gap between the icon's square and the name.
    static constexpr qreal kTextGap = 2;
    // The shadow: black at this opacity, this far down, blurred by one pixel.
    static constexpr qreal kShadowAlpha = 0.5;
    static constexpr int kShadowOffset = 1;

    explicit VTRLTextFieldCell(QObject* parent = nullptr);

    // How the name is drawn in a row of this state.
    struct TextAttributes
    {
        QFont font;
        QColor color;
        Qt::TextElideMode elideMode = Qt::ElideRight;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        Qt::Alignment alignment = Qt::AlignLeft;
    };
    // The row's font, line-break mode and writing direction, left-aligned; the colour of
    // highlighted text when the row is selected in an active window, else the text colour.
    static TextAttributes textAttributes(const QStyleOptionViewItem& option);

    // The icon's square and the name's rectangle for a row's frame and the name's height.
    static QRectF iconRect(const QRectF& frame);
    static QRectF textRect(const QRectF& frame, qreal textHeight);
    // No name is ever shown whole in a tip beside a cut-off row.
    static QRectF expansionFrameWithFrame(const QRectF& frame);

    // The icon's shadow: its alpha as black at kShadowAlpha, blurred by one pixel, one
    // pixel wider on every side than the image.
    static QImage shadowOf(const QImage& icon);

    // Draws the row into the frame.
    static void drawWithFrame(QPainter& painter, const QRectF& frame, const QImage& icon, const QString& name,
                              const QStyleOptionViewItem& option);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace prefpane
