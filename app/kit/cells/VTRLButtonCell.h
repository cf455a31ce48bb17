#pragma once

#include "app/kit/cells/VTRLCellContext.h"
#include "app/kit/drawing/KitStyle.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QWidget>

// The text of a cell's title as it is drawn: the string, its face and its colour.
struct VTRLAttributedTitle
{
    QString text;
    QFont font;
    QColor color;
};

// A button drawn with a painter: what a button holds (title, font, image and where it sits,
// type, state, enabled, highlighted, alignment, line-break mode, represented object) and the
// geometry and drawing every button shares. Widgets and table delegates draw through it, so
// its rectangles are plain functions of the bounds. A switch-type cell draws the style's
// check box with its title beside it; the other types draw their image and title without a
// bezel. The control view, when set, is repainted when something shown changes.
class VTRLButtonCell
{
public:
    enum class ButtonType
    {
        MomentaryPushIn,
        PushOnPushOff,
        Toggle,
        Switch,
        Radio,
        MomentaryChange,
        OnOff,
        MomentaryLight,
    };

    enum class ImagePosition
    {
        NoImage,
        ImageOnly,
        ImageLeft,
        ImageRight,
        ImageBelow,
        ImageAbove,
        ImageOverlaps,
    };

    // The three states; mixed is reached by a click only when the cell allows it.
    static constexpr int kOffState = 0;
    static constexpr int kOnState = 1;
    static constexpr int kMixedState = -1;

    // The face a cell draws with until its builder sets one: the system font at 13.
    static QFont defaultFont();

    explicit VTRLButtonCell(const QString& title = QString());
    virtual ~VTRLButtonCell();
    VTRLButtonCell(const VTRLButtonCell&) = default;
    VTRLButtonCell& operator=(const VTRLButtonCell&) = default;

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QFont font() const { return m_font; }
    void setFont(const QFont& font);
    QImage image() const { return m_image; }
    void setImage(const QImage& image);
    ImagePosition imagePosition() const { return m_imagePosition; }
    void setImagePosition(ImagePosition position);
    ButtonType buttonType() const { return m_buttonType; }
    void setButtonType(ButtonType type);
    // 1 on, 0 off, -1 mixed; any other value counts as on.
    int state() const { return m_state; }
    void setState(int state);
    bool allowsMixedState() const { return m_allowsMixedState; }
    void setAllowsMixedState(bool allows) { m_allowsMixedState = allows; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    // The horizontal alignment of the title (vertically it is centred).
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    KitStyle::LineBreakMode lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(KitStyle::LineBreakMode mode);
    QVariant representedObject() const { return m_representedObject; }
    void setRepresentedObject(const QVariant& object) { m_representedObject = object; }
    QWidget* controlView() const { return m_controlView; }
    void setControlView(QWidget* view) { m_controlView = view; }

    // Whether a click moves the state on (switch, toggle, push-on-push-off, on-off, radio).
    bool changesStateOnClick() const;
    // The state a click leads to: off → on, on → off, or, when the cell allows mixed,
    // off → on, on → mixed... as the platform cycles: mixed → on → off → mixed.
    virtual int nextState() const;

    // The title with the face and colour it is drawn in.
    virtual VTRLAttributedTitle attributedTitle() const;
    // The size of the attributed title, unbounded (0 × 0 for an empty title).
    QSizeF titleSize() const;

    virtual QRectF titleRectForBounds(const QRectF& bounds) const;
    virtual QRectF imageRectForBounds(const QRectF& bounds) const;
    // The size the cell needs to show its image and title whole.
    virtual QSizeF cellSize() const;
    // The same within the bounds: a wrapping title breaks at the bounds' width.
    virtual QSizeF cellSizeForBounds(const QRectF& bounds) const;

    // Draws the cell into the frame; the painter's state is left as it was.
    virtual void drawWithFrame(QPainter& painter, const QRectF& frame, const VTRLCellContext& context);

protected:
    // Repaints the control view, if there is one.
    void updateControlView() const;

    // The image, or the style's check box for a switch, into its rectangle.
    virtual void drawImage(QPainter& painter, const QRectF& frame, const VTRLCellContext& context);
    // The attributed title into titleRectForBounds() of the frame; answers that rectangle.
    virtual QRectF drawTitle(QPainter& painter, const VTRLAttributedTitle& title, const QRectF& frame);

    // The size of the style's check-box indicator and the gap before its title.
    static QSizeF checkBoxIndicatorSize(const QWidget* view);
    static qreal checkBoxLabelSpacing(const QWidget* view);

    // The size the image is drawn at: its own size (logical pixels), or none.
    QSizeF imageSize() const;

private:
    QString m_title;
    QFont m_font;
    QImage m_image;
    ImagePosition m_imagePosition = ImagePosition::NoImage;
    ButtonType m_buttonType = ButtonType::MomentaryPushIn;
    int m_state = kOffState;
    bool m_allowsMixedState = false;
    bool m_enabled = true;
    bool m_highlighted = false;
    Qt::Alignment m_alignment = Qt::AlignHCenter;
    KitStyle::LineBreakMode m_lineBreakMode = KitStyle::LineBreakMode::TruncateTail;
    QVariant m_representedObject;
    QPointer<QWidget> m_controlView;
};
