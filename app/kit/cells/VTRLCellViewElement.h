#pragma once

#include "app/kit/cells/VTRLButtonCell.h"
#include "app/kit/cells/VTRLCellContext.h"
#include "app/kit/cells/VTRLTextCell.h"
#include "app/kit/drawing/ValueTransformers.h"

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QTimer;
class SVGData;
class VTRLTableCellView;

// One thing a cell view shows, where a view would hold a subview: a text field, an image
// view, an SVG view, a button, a small spinner, or drawing of its own (a subclass's
// paint()). Its frame is in the cell view's coordinates. Bindings read the cell view's
// object value each time the element is drawn or asked, so a row shows its object as it
// is now.
class VTRLCellViewElement
{
public:
    enum class Kind
    {
        TextField,
        ImageView,
        SVGView,
        Button,
        Spinner,
        Custom,
    };
    // What a click on a button runs, after a bound check box has set its flag.
    using Action = std::function<void(VTRLCellViewElement& element)>;
    // A check box's state from its row's object, and how a click stores the new state.
    using StateGetter = std::function<bool(const QVariant& object)>;
    using StateSetter = std::function<void(const QVariant& object, bool on)>;
    // A three-state box's state (1 on, 0 off, -1 mixed) from its row's object, and how a
    // click stores the state the box moves to.
    using MixedStateGetter = std::function<int(const QVariant& object)>;
    using MixedStateSetter = std::function<void(const QVariant& object, int state)>;

    static constexpr std::chrono::milliseconds kSpinnerInterval{50};

    explicit VTRLCellViewElement(Kind kind, QString identifier = QString());
    virtual ~VTRLCellViewElement();
    VTRLCellViewElement(const VTRLCellViewElement&) = delete;
    VTRLCellViewElement& operator=(const VTRLCellViewElement&) = delete;

    Kind kind() const { return m_kind; }
    QString identifier() const { return m_identifier; }
    // The cell view holding the element; null before it is added.
    VTRLTableCellView* cellView() const { return m_cellView; }

    QRectF frame() const { return m_frame; }
    void setFrame(const QRectF& frame) { m_frame = frame; }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    qreal alphaValue() const { return m_alpha; }
    void setAlphaValue(qreal alpha);
    QString toolTip() const { return m_toolTip; }
    void setToolTip(const QString& toolTip) { m_toolTip = toolTip; }

    // The cell of a text field (made with the element) or of a button (given); null for
    // the other kinds.
    VTRLTextCell* textCell() const { return m_textCell.get(); }
    VTRLButtonCell* buttonCell() const { return m_buttonCell.get(); }
    // A text field of a cell kind of its own (a file name cell); the element takes it.
    void setTextCell(std::unique_ptr<VTRLTextCell> cell)
    {
        if (m_kind == Kind::TextField && cell)
            m_textCell = std::move(cell);
    }
    void setButtonCell(std::unique_ptr<VTRLButtonCell> cell) { m_buttonCell = std::move(cell); }
    // An image view's image, drawn scaled proportionally into the frame, centred.
    QImage image() const { return m_image; }
    void setImage(const QImage& image);
    // An SVG view's document; useViewPortScale is off unless the builder turns it on.
    std::shared_ptr<SVGData> svgData() const { return m_svgData; }
    void setSvgData(const std::shared_ptr<SVGData>& data);
    bool useViewPortScale() const { return m_useViewPortScale; }
    void setUseViewPortScale(bool use) { m_useViewPortScale = use; }
    void setAction(Action action) { m_action = std::move(action); }

    // ---- Bindings to the cell view's object value ----------------------------------
    // A text field's text or an image view's image: the value at the key path, through
    // the transformer when there is one; "self" is the object itself.
    void bindValue(const QString& keyPath, ValueTransformers::Transformer transformer = {});
    void bindToolTip(const QString& keyPath, ValueTransformers::Transformer transformer = {});
    // A check box's state.
    void bindState(StateGetter getter, StateSetter setter);
    // A three-state box's state: read as it is drawn and before a click, which hands the
    // box's next state to the setter.
    void bindMixedState(MixedStateGetter getter, MixedStateSetter setter);
    // Reads the bound value and state from the object into the element.
    void applyBindings(const QVariant& objectValue);
    // The bound tool tip when there is one, else the element's own.
    QString boundToolTip(const QVariant& objectValue) const;

    // Whether a press on the element starts a click: a shown, enabled button.
    bool acceptsClicks() const;
    // A click that was released inside: a bound check box sets its object's flag to the
    // next state through the setter, another state-changing button moves to its next
    // state; then the action runs.
    void performClick(const QVariant& objectValue);

    // ---- The spinner ------------------------------------------------------------------
    bool isAnimating() const;
    void startAnimation();
    void stopAnimation();
    // The spinner's step, 0 to 9.
    int spinnerStep() const { return m_spinnerStep; }

    // Draws the element into its frame (the painter in the cell view's coordinates, at
    // the element's opacity); a custom element draws itself here.
    virtual void paint(QPainter& painter, const VTRLCellContext& context);

private:
    friend class VTRLTableCellView;
    void setNeedsDisplay() const;
    void drawSpinner(QPainter& painter) const;

    Kind m_kind;
    QString m_identifier;
    VTRLTableCellView* m_cellView = nullptr;
    QRectF m_frame;
    bool m_hidden = false;
    qreal m_alpha = 1.0;
    QString m_toolTip;
    std::unique_ptr<VTRLTextCell> m_textCell;
    std::unique_ptr<VTRLButtonCell> m_buttonCell;
    QImage m_image;
    std::shared_ptr<SVGData> m_svgData;
    bool m_useViewPortScale = false;
    Action m_action;
    QString m_valueKeyPath;
    ValueTransformers::Transformer m_valueTransformer;
    QString m_toolTipKeyPath;
    ValueTransformers::Transformer m_toolTipTransformer;
    StateGetter m_stateGetter;
    StateSetter m_stateSetter;
    MixedStateGetter m_mixedStateGetter;
    MixedStateSetter m_mixedStateSetter;
    std::unique_ptr<QTimer> m_spinnerTimer;
    int m_spinnerStep = 0;
};
