/*
 * Draws a pane's icon and title and turns mouse events into clicks. The mouse handlers keep two
 * flags, pressed and inside, which together with the state choose the icon's colour in
 * updateAppearance(). A click runs the action first and flips the state afterwards, so the action
 * sees the state from before the click and can change what the flip ends with.
 */
#include "app/shell/bar/VTRLPaneSelectionButton.h"

#include "app/kit/drawing/KitStyle.h"
#include "app/svg/SVGData.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

VTRLPaneSelectionButton::VTRLPaneSelectionButton(QWidget* parent) : SVGView(parent)
{
    setMouseTracking(true);
}

VTRLPaneSelectionButton::~VTRLPaneSelectionButton() = default;

void VTRLPaneSelectionButton::setPaneDescription(const VTRLPaneDescriptionPtr& description)
{
    m_paneDescription = description;
    // Clearing first means that a null description leaves no icon behind.
    setSvgData(nullptr);
    if (description) {
        setSvgData(SVGData::svgNamed(description->iconName()));
        updateAppearance();
    }
}

void VTRLPaneSelectionButton::setState(int state)
{
    m_state = state;
    updateAppearance();
}

void VTRLPaneSelectionButton::updateAppearance()
{
    if (svgData()) {
        QColor color;
        // The on state wins over a press, so a button that is on does not change colour while held
        // down. A state other than 0 and 1 gets the highlight colour.
        if (m_state == 1)
            color = onStateColor();
        else if ((m_mouseDown && m_mouseInside) || m_state != 0)
            color = highlightColor();
        else
            color = offStateColor();
        svgData()->setMainColor(color);
    }
    update();
}

QColor VTRLPaneSelectionButton::onStateColor()
{
    return QColor(13, 139, 248);
}

QColor VTRLPaneSelectionButton::offStateColor()
{
    return QColor::fromRgbF(0.25f, 0.25f, 0.25f);
}

QColor VTRLPaneSelectionButton::highlightColor()
{
    return QColor(99, 181, 251);
}

QFont VTRLPaneSelectionButton::titleFont()
{
    return KitStyle::font(QStringLiteral("Helvetica Light"), 12);
}

QColor VTRLPaneSelectionButton::titleColor()
{
    return QColor::fromRgbF(0.25f, 0.25f, 0.25f);
}

void VTRLPaneSelectionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF bounds = rect();
    const QString title = m_paneDescription ? m_paneDescription->title() : QString();
    const QFont font = titleFont();
    // The large box keeps the title from wrapping, so this is its natural size even when the
    // button is narrower.
    const QSizeF titleSize =
        QFontMetricsF(font)
            .boundingRect(QRectF(0, 0, 10000, 10000), Qt::AlignLeft | Qt::AlignTop, title)
            .size();
    const QRectF titleRect(bounds.x() + bounds.width() / 2 - titleSize.width() / 2,
                           bounds.height() - titleSize.height() - 2, titleSize.width(), titleSize.height());

    // The icon fills the part above the title, scaled about the top centre.
    if (bounds.height() > 0) {
        const qreal s = (bounds.height() - titleSize.height() - 2) / bounds.height();
        const qreal cx = bounds.x() + bounds.width() / 2;
        painter.save();
        // The shift cx * (1 - s) keeps the centre line in place while the top stays at 0. With a
        // height of 54 and a title 14 high, s is 38/54, so the icon's bottom edge lands at 38,
        // exactly where the title begins.
        painter.setTransform(QTransform(s, 0, 0, s, cx * (1 - s), 0), true);
        drawDocument(painter, svgData().get(), bounds, useViewPortScale());
        painter.restore();
    }

    painter.setFont(font);
    painter.setPen(titleColor());
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignTop, title);
}

void VTRLPaneSelectionButton::enterEvent(QEnterEvent* event)
{
    m_mouseInside = true;
    updateAppearance();
    SVGView::enterEvent(event);
}

void VTRLPaneSelectionButton::leaveEvent(QEvent* event)
{
    m_mouseInside = false;
    updateAppearance();
    SVGView::leaveEvent(event);
}

void VTRLPaneSelectionButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        SVGView::mousePressEvent(event);
        return;
    }
    // The press is inside; it is taken here, so it never reaches the bar that moves the
    // window.
    m_mouseDown = true;
    m_mouseInside = rect().contains(event->position().toPoint());
    updateAppearance();
    event->accept();
}

void VTRLPaneSelectionButton::mouseMoveEvent(QMouseEvent* event)
{
    // Mouse tracking also delivers moves with no button held; those leave the inside flag to the
    // enter and leave handlers. During a press Qt keeps sending moves from outside the button,
    // which is how dragging out and back is noticed.
    if (m_mouseDown) {
        m_mouseInside = rect().contains(event->position().toPoint());
        updateAppearance();
    }
    event->accept();
}

void VTRLPaneSelectionButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        SVGView::mouseReleaseEvent(event);
        return;
    }
    // The release position is tested afresh, and a release without a press taken here is no click.
    const bool click = m_mouseDown && rect().contains(event->position().toPoint());
    // Cleared before the action runs, so a repaint caused by the action no longer shows the press.
    m_mouseDown = false;
    if (click) {
        // The action may destroy this button, for instance by giving the bar new descriptions.
        // After that no member may be touched, hence the guarded pointer and the early return.
        QPointer<VTRLPaneSelectionButton> self(this);
        if (m_target && m_action)
            m_action(this);
        if (!self)
            return;
        // The state is read after the action, so a value set there is what gets flipped.
        setState(m_state == 1 ? 0 : 1);
    }
    updateAppearance();
    event->accept();
}
