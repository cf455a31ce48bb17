#pragma once

#include "app/kit/cells/VTRLButtonCell.h"
#include "app/kit/cells/VTRLCellContext.h"
#include "app/kit/drawing/KitStyle.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QWidget>

// A text drawn with a painter: what a text cell holds (object value and its text, font,
// colours, alignment, line-break mode, enabled, highlighted, represented object) and its
// geometry. The text is inset by 2 on the left and right; a selected row draws it in the
// selection's text colour.
class VTRLTextCell
{
public:
    static constexpr qreal kHorizontalInset = 2.0;

    explicit VTRLTextCell(const QString& text = QString());
    virtual ~VTRLTextCell();
    VTRLTextCell(const VTRLTextCell&) = default;
    VTRLTextCell& operator=(const VTRLTextCell&) = default;

    QString stringValue() const { return m_text; }
    // The object value becomes the text as well.
    void setStringValue(const QString& text);
    // What the cell shows: a text, or an object that a subclass draws (a path). The text
    // becomes the value's text form (empty for an object without one).
    QVariant objectValue() const { return m_objectValue; }
    void setObjectValue(const QVariant& value);
    QFont font() const { return m_font; }
    virtual void setFont(const QFont& font);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool draws);
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    KitStyle::LineBreakMode lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(KitStyle::LineBreakMode mode);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    QVariant representedObject() const { return m_representedObject; }
    void setRepresentedObject(const QVariant& object) { m_representedObject = object; }
    QWidget* controlView() const { return m_controlView; }
    void setControlView(QWidget* view) { m_controlView = view; }

    // Whether the line-break mode wraps (words or characters) rather than keeping one line.
    bool wraps() const;

    // The text's rectangle: the bounds inset by 2 across, from the top.
    virtual QRectF titleRectForBounds(const QRectF& bounds) const;
    // The size the text needs in the bounds' width (a wrapping text breaks there), with the
    // insets, rounded up.
    virtual QSizeF cellSizeForBounds(const QRectF& bounds) const;
    QSizeF cellSize() const;

    // The colour the text is drawn in: the text colour, white in a selected row, at alpha
    // 0.5 of its own when disabled.
    QColor drawnTextColor(const VTRLCellContext& context) const;
    // The text with the face and colour it is drawn in where the context says.
    virtual VTRLAttributedTitle attributedStringValue(const VTRLCellContext& context = {}) const;

    // Where the whole of a one-line text would show when it does not fit the frame: the
    // frame widened to the text's width (a tool tip shows it there); empty when it fits.
    virtual QRectF expansionFrameWithFrame(const QRectF& frame) const;

    // The background, when drawn, then the interior.
    virtual void drawWithFrame(QPainter& painter, const QRectF& frame, const VTRLCellContext& context);
    virtual void drawInteriorWithFrame(QPainter& painter, const QRectF& frame,
                                       const VTRLCellContext& context);

protected:
    void updateControlView() const;

private:
    QVariant m_objectValue;
    QString m_text;
    QFont m_font;
    QColor m_textColor;
    QColor m_backgroundColor = Qt::white;
    bool m_drawsBackground = false;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    KitStyle::LineBreakMode m_lineBreakMode = KitStyle::LineBreakMode::TruncateTail;
    bool m_enabled = true;
    bool m_highlighted = false;
    QVariant m_representedObject;
    QPointer<QWidget> m_controlView;
};
