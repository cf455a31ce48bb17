/*
 * Shows a content widget in a rounded popup window beside an anchor. showRelativeToRect() fetches
 * the content if there is none yet, sizes the window to it, places it with frameRelativeToRect()
 * and shows it. Showing and hiding both pass through setVisible(), the one place where the
 * controller is told.
 */
#include "app/kit/views/VTRLPopover.h"

#include "app/kit/drawing/KitStyle.h"

#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The popover keeps this far from its anchor and from the screen's edges.
constexpr int kGap = 2;
constexpr qreal kCornerRadius = 6.0;

} // namespace

VTRLPopover::VTRLPopover(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    // Keeps the corners outside the rounded outline see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
}

VTRLPopover::~VTRLPopover()
{
    m_contentViewController = nullptr;
}

void VTRLPopover::setVisible(bool visible)
{
    // Told once per showing and once per closing: a show while shown or a hide while
    // hidden tells nothing.
    if (visible && !m_appeared) {
        // Set before the controller is called, so a show() from inside its callback doesn't tell
        // it again.
        m_appeared = true;
        if (m_contentViewController)
            m_contentViewController->viewWillAppear();
    } else if (!visible && m_appeared) {
        m_appeared = false;
        if (m_contentViewController)
            m_contentViewController->viewWillDisappear();
    }
    QWidget::setVisible(visible);
}

void VTRLPopover::setContentView(QWidget* content)
{
    // Without this, setting the same widget again would delete it and then add it.
    if (m_content == content)
        return;
    delete m_content;
    m_content = content;
    if (content)
        layout()->addWidget(content);
    adjustSize();
}

QRect VTRLPopover::frameRelativeToRect(const QSize& size, const QRect& anchor, const QRect& screen, Edge edge)
{
    // The upper limit is raised to the lower one if need be, since std::clamp requires them in
    // order; a popover wider than the screen then starts at the left gap.
    const int x = std::clamp(anchor.x() + anchor.width() / 2 - size.width() / 2, screen.left() + kGap,
                             std::max(screen.left() + kGap, screen.right() + 1 - kGap - size.width()));
    const int above = anchor.top() - kGap - size.height();
    // QRect's bottom() is one less than the real edge, hence the 1. An anchor from y 100, 20 high,
    // gives 122 below, and 18 above for a height of 80.
    const int below = anchor.bottom() + 1 + kGap;
    const bool roomAbove = above >= screen.top();
    const bool roomBelow = below + size.height() <= screen.bottom() + 1;
    int y = 0;
    // The other edge is taken only if it has room and the preferred one has not; with room on
    // neither, the preferred one stays.
    if (edge == Edge::MinY)
        y = roomAbove || !roomBelow ? above : below;
    else
        y = roomBelow || !roomAbove ? below : above;
    return QRect(QPoint(x, y), size);
}

void VTRLPopover::showRelativeToRect(const QRect& rect, QWidget* anchor, Edge edge)
{
    if (!anchor)
        return;
    // Comes before the sizing, which depends on the content.
    if (m_contentViewController && !m_content) {
        if (QWidget* content = m_contentViewController->popoverContentView())
            setContentView(content);
    }
    adjustSize();
    const QRect global(anchor->mapToGlobal(rect.topLeft()), rect.size());
    const QScreen* screen = anchor->screen();
    // With no screen known, an area of 4000 × 4000 around the anchor stands in for it.
    const QRect area = screen ? screen->availableGeometry()
                              : QRect(global.topLeft() - QPoint(2000, 2000), QSize(4000, 4000));
    setGeometry(frameRelativeToRect(sizeHint(), global, area, edge));
    show();
    raise();
    activateWindow();
}

void VTRLPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
    painter.setBrush(QColor(248, 248, 248));
    // Drawn half a pixel in, so the 1-pixel outline falls on whole pixels inside the window.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
}
