/*
 * Keeps one element of a cell view in step with its row's object and paints it according to its
 * kind. The bind methods only store key paths, transformers and callbacks; applyBindings() later
 * reads the object through them into the text cell, the image or the button cell, which paint()
 * then draws. A click reads the object, stores the next state, runs the action and reads the
 * object again. Changes of look request a repaint through setNeedsDisplay(), which does nothing
 * until a cell view holds the element.
 */
#include "app/kit/cells/VTRLCellViewElement.h"

#include "app/kit/bindings/KeyValueCoding.h"
#include "app/kit/cells/VTRLTableCellView.h"
#include "app/kit/views/VTRLLoadingIndicator.h"
#include "app/svg/SVGData.h"
#include "app/svg/SVGView.h"

#include <QIcon>
#include <QPixmap>
#include <QTimer>

namespace {

// The loading indicator's bars reach 20 from the centre: a square of 40 holds them.
constexpr qreal kSpinnerSide = 40.0;

QVariant boundValue(const QVariant& object, const QString& keyPath,
                    const ValueTransformers::Transformer& transformer)
{
    // "self" binds to the row's object itself, as a column's image does.
    const QVariant value = keyPath == u"self" ? object : KeyValueCoding::valueForKeyPath(object, keyPath);
    // The transformer also receives an invalid value, so it must cope with one.
    return transformer ? transformer(value) : value;
}

QImage imageFromValue(const QVariant& value)
{
    if (value.canConvert<QImage>() && value.metaType() == QMetaType::fromType<QImage>())
        return value.value<QImage>();
    // The exact type is compared because QVariant can also convert between pixmaps and images;
    // each stored type gets its own branch, and anything else ends as a null image, which paint()
    // skips.
    if (value.metaType() == QMetaType::fromType<QPixmap>())
        return value.value<QPixmap>().toImage();
    if (value.metaType() == QMetaType::fromType<QIcon>()) {
        const QIcon icon = value.value<QIcon>();
        const QList<QSize> sizes = icon.availableSizes();
        // An icon may list no sizes, as a scalable one can; 32 × 32 is asked for then, otherwise
        // the last size listed.
        return icon.pixmap(sizes.isEmpty() ? QSize(32, 32) : sizes.last()).toImage();
    }
    return {};
}

} // namespace

VTRLCellViewElement::VTRLCellViewElement(Kind kind, QString identifier)
    : m_kind(kind), m_identifier(std::move(identifier))
{
    // A text field has a cell from the start and setTextCell() refuses null, so paint() can use
    // m_textCell untested. A button's cell arrives later and is tested wherever it is used.
    if (kind == Kind::TextField)
        m_textCell = std::make_unique<VTRLTextCell>();
}

// Defined here because the header only forward-declares QTimer, and the unique_ptr needs the
// complete type to delete it.
VTRLCellViewElement::~VTRLCellViewElement() = default;

void VTRLCellViewElement::setHidden(bool hidden)
{
    if (m_hidden == hidden)
        return;
    m_hidden = hidden;
    setNeedsDisplay();
}

void VTRLCellViewElement::setAlphaValue(qreal alpha)
{
    m_alpha = std::clamp(alpha, 0.0, 1.0);
    setNeedsDisplay();
}

void VTRLCellViewElement::setImage(const QImage& image)
{
    m_image = image;
    setNeedsDisplay();
}

void VTRLCellViewElement::setSvgData(const std::shared_ptr<SVGData>& data)
{
    m_svgData = data;
    setNeedsDisplay();
}

// ---- Bindings ------------------------------------------------------------------------------

void VTRLCellViewElement::bindValue(const QString& keyPath, ValueTransformers::Transformer transformer)
{
    m_valueKeyPath = keyPath;
    m_valueTransformer = std::move(transformer);
}

void VTRLCellViewElement::bindToolTip(const QString& keyPath, ValueTransformers::Transformer transformer)
{
    m_toolTipKeyPath = keyPath;
    m_toolTipTransformer = std::move(transformer);
}

void VTRLCellViewElement::bindState(StateGetter getter, StateSetter setter)
{
    m_stateGetter = std::move(getter);
    m_stateSetter = std::move(setter);
}

void VTRLCellViewElement::bindMixedState(MixedStateGetter getter, MixedStateSetter setter)
{
    m_mixedStateGetter = std::move(getter);
    m_mixedStateSetter = std::move(setter);
}

// A state bound both ways ends with the mixed getter's value, since that one is read last. The
// image is assigned directly, not through setImage(), so that reading a value while drawing does
// not request another repaint.
void VTRLCellViewElement::applyBindings(const QVariant& objectValue)
{
    if (!m_valueKeyPath.isEmpty()) {
        const QVariant value = boundValue(objectValue, m_valueKeyPath, m_valueTransformer);
        if (m_textCell)
            m_textCell->setObjectValue(value);
        else if (m_kind == Kind::ImageView)
            m_image = imageFromValue(value);
    }
    if (m_stateGetter && m_buttonCell)
        m_buttonCell->setState(m_stateGetter(objectValue) ? VTRLButtonCell::kOnState
                                                          : VTRLButtonCell::kOffState);
    if (m_mixedStateGetter && m_buttonCell)
        m_buttonCell->setState(m_mixedStateGetter(objectValue));
}

QString VTRLCellViewElement::boundToolTip(const QVariant& objectValue) const
{
    // A bound key path replaces the element's own tool tip even when its value turns out empty.
    if (m_toolTipKeyPath.isEmpty())
        return m_toolTip;
    return boundValue(objectValue, m_toolTipKeyPath, m_toolTipTransformer).toString();
}

// ---- Clicks --------------------------------------------------------------------------------

bool VTRLCellViewElement::acceptsClicks() const
{
    // Ask this before performClick(), which itself checks only that there is a button cell.
    return m_kind == Kind::Button && m_buttonCell && !m_hidden && m_buttonCell->isEnabled();
}

void VTRLCellViewElement::performClick(const QVariant& objectValue)
{
    if (!m_buttonCell)
        return;
    // The box may show a flag that changed since the row was drawn: the click moves on
    // from what the object holds now.
    applyBindings(objectValue);
    // With a VTRLCheckBoxCell and a flag that is off, next is 1: the setter gets true and the box
    // shows on while the action runs. If the action turns the flag off again, the last
    // applyBindings() brings the box back to 0. A two-state setter takes precedence over a mixed
    // one.
    if (m_stateSetter) {
        // The object's flag changes first, so that the action sees it (and may set it back);
        // the box then shows what the object holds.
        const int next = m_buttonCell->nextState();
        m_stateSetter(objectValue, next == VTRLButtonCell::kOnState);
        m_buttonCell->setState(next);
    } else if (m_mixedStateSetter) {
        const int next = m_buttonCell->nextState();
        m_mixedStateSetter(objectValue, next);
        m_buttonCell->setState(next);
    } else if (m_buttonCell->changesStateOnClick()) {
        m_buttonCell->setState(m_buttonCell->nextState());
    }
    if (m_action)
        m_action(*this);
    // Without a getter there is nothing to read back, and the box keeps the state set above.
    if (m_stateGetter || m_mixedStateGetter)
        applyBindings(objectValue);
    setNeedsDisplay();
}

// ---- The spinner ---------------------------------------------------------------------------

bool VTRLCellViewElement::isAnimating() const
{
    return m_spinnerTimer && m_spinnerTimer->isActive();
}

void VTRLCellViewElement::startAnimation()
{
    if (m_kind != Kind::Spinner || isAnimating())
        return;
    // The timer is made at the first start and kept, so a restarted spinner goes on from the step
    // it stopped at. The lambda may hold this because the element owns the timer and cannot be
    // copied.
    if (!m_spinnerTimer) {
        m_spinnerTimer = std::make_unique<QTimer>();
        m_spinnerTimer->setInterval(kSpinnerInterval);
        QObject::connect(m_spinnerTimer.get(), &QTimer::timeout, [this] {
            // The remainder wraps the step from 9 to 0; at 50 ms a step, one cycle takes about
            // half a second.
            m_spinnerStep = (m_spinnerStep + 1) % VTRLLoadingIndicator::kNumberOfSteps;
            setNeedsDisplay();
        });
    }
    m_spinnerTimer->start();
    setNeedsDisplay();
}

void VTRLCellViewElement::stopAnimation()
{
    if (!isAnimating())
        return;
    m_spinnerTimer->stop();
    // paint() draws a spinner only while it is animating, so this repaint makes it disappear.
    setNeedsDisplay();
}

void VTRLCellViewElement::drawSpinner(QPainter& painter) const
{
    const qreal side = std::min(m_frame.width(), m_frame.height());
    if (side <= 0)
        return;
    painter.save();
    painter.translate(m_frame.center());
    // The bars are drawn in a 40-unit square around the origin, and the painter is scaled to fit:
    // in a 16 × 20 frame the side is 16, the scale 0.4, and a reach of 20 becomes 8.
    painter.scale(side / kSpinnerSide, side / kSpinnerSide);
    const QRectF square(-kSpinnerSide / 2, -kSpinnerSide / 2, kSpinnerSide, kSpinnerSide);
    VTRLLoadingIndicator::drawBars(painter, square, m_spinnerStep);
    painter.restore();
}

// ---- Drawing -------------------------------------------------------------------------------

void VTRLCellViewElement::setNeedsDisplay() const
{
    if (m_cellView)
        m_cellView->setNeedsDisplay();
}

// Neither the hidden flag nor the opacity is applied here; the caller deals with both before
// painting.
void VTRLCellViewElement::paint(QPainter& painter, const VTRLCellContext& context)
{
    switch (m_kind) {
    case Kind::TextField: {
        // A text field keeps the colour it is given: the cell view turns the recorded
        // fields white on a selected row, and only those.
        VTRLCellContext own = context;
        own.rowSelected = false;
        m_textCell->drawWithFrame(painter, m_frame, own);
        break;
    }
    case Kind::ImageView:
        if (!m_image.isNull()) {
            // The image grows or shrinks until it meets the frame: a 200 × 200 image in a 100 × 50
            // frame becomes 50 × 50, with 25 left free on either side.
            const QSizeF size = m_image.deviceIndependentSize().scaled(m_frame.size(), Qt::KeepAspectRatio);
            const QRectF target(m_frame.center() - QPointF(size.width() / 2, size.height() / 2), size);
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, m_image);
            painter.restore();
        }
        break;
    case Kind::SVGView:
        if (m_svgData)
            SVGView::drawDocument(painter, m_svgData.get(), m_frame, m_useViewPortScale);
        break;
    case Kind::Button:
        if (m_buttonCell)
            m_buttonCell->drawWithFrame(painter, m_frame, context);
        break;
    case Kind::Spinner:
        if (isAnimating())
            drawSpinner(painter);
        break;
    // Nothing is drawn for a custom element unless a subclass overrides paint().
    case Kind::Custom:
        break;
    }
}
