/*
 * Shows the tooltip for one or more nodes beside the pointer. showForDiskUsageNodes first fills
 * the content view, then asks it for the size its texts need, has frameForPointer fit that size to
 * the screen, and fades the window in at the result. The window is meant to be reused: each
 * showing replaces the texts, the frame and any fade still running. It does not own the nodes it
 * is given.
 */
#include "app/panes/diskspace/VTRLDiskUsageToolTipWindow.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLTooltipAuxiliaries.h"
#include "app/panes/diskspace/VTRLDiskUsageNode.h"
#include "app/panes/diskspace/VTRLDiskUsageToolTipView.h"
#include "core/files/VTRLFileManager.h"
#include "core/support/VTRLLanguageAuxiliaries.h"

#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScreen>

#include <cmath>

namespace {

// Leaves a little room to the screen's edge.
constexpr qreal kEdgeGap = 2;

} // namespace

QRect VTRLDiskUsageToolTipWindow::frameForPointer(const QPointF& p, const QSizeF& size, const QRect& screen)
{
    // The rules run with y growing upward from the screen's bottom edge, in the screen's own
    // coordinates, so a screen that does not start at the origin places alike.
    const qreal s = screen.isEmpty() ? 0 : screen.width();
    const qreal screenHeight = screen.isEmpty() ? 0 : screen.height();
    const qreal px = p.x() - screen.x();
    // With no screen y is merely negated here, and the conversion at the end negates it back.
    const qreal py = screen.isEmpty() ? -p.y() : screen.y() + screenHeight - p.y();
    QRectF f(px, py, size.width(), size.height());
    // A pointer left of the screen is counted from the right edge for the fit tests: -10 on a
    // screen 1000 wide is tested as 990. The frame itself keeps its own x.
    const qreal e = f.x() < 0 ? f.x() + s : f.x();
    if (e + f.width() - kEdgeGap > s) {
        if (e + f.width() > s / 2) {
            // On a screen 1000 wide, a window of 200 at 900 does not fit, so it moves to 700 and
            // ends at the pointer.
            f.moveLeft(f.x() - f.width());
            if (e - f.width() < 0) {
                f.moveLeft(kEdgeGap);
                f.setWidth(e + kEdgeGap);
            }
        } else {
            f.setWidth(s - e - kEdgeGap);
        }
    }
    // The frame starts out above the pointer and drops below it when there is room. On a screen
    // 800 high with the pointer 100 from the top, y is 700; a height of 53 moves the frame to 647,
    // so its top edge meets the pointer. At y 20 it stays above.
    if (f.y() - f.height() > 0)
        f.moveTop(f.y() - f.height());
    // Whole pixels, growing outwards.
    const qreal left = std::floor(f.x());
    const qreal bottom = std::floor(f.y());
    // Rounding the edges rather than the size keeps the content covered: x 100.3 with a width of
    // 199.4 becomes 100 to 300.
    const qreal right = std::ceil(f.x() + f.width());
    const qreal top = std::ceil(f.y() + f.height());
    return QRect(int(left + screen.x()), int(screen.y() + screenHeight - top), int(right - left),
                 int(top - bottom));
}

QString VTRLDiskUsageToolTipWindow::sizeString(quint64 size, quint64 apparentSize)
{
    const QString used = VTRLLanguageAuxiliaries::localizedSizeString(size);
    const QString apparent = VTRLLanguageAuxiliaries::localizedSizeString(apparentSize);
    // The texts are compared, not the numbers, so a difference too small for the format to show
    // gives a single size.
    if (apparent == used)
        return used;
    return KitStrings::localizedFormat(QStringLiteral("_DISK_USAGE_PANE_SIZE_ON_DISK_AND_APPARENT_SIZE_"),
                                       {used, apparent});
}

VTRLDiskUsageToolTipWindow::VTRLDiskUsageToolTipWindow(const QSizeF& contentSize, QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Has to exist before any resize event arrives, since resizeEvent uses it unchecked.
    m_contentView = new VTRLDiskUsageToolTipView(this);
    // Where the window system gives the window the pointer after all, its motion reaches the
    // window itself (and whoever filters its events), not the content.
    m_contentView->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Motion without a pressed button is reported only with tracking on; VTRLDiskUsageView's event
    // filter relies on it.
    setMouseTracking(true);
    resize(contentSize.toSize());
}

VTRLDiskUsageToolTipWindow::~VTRLDiskUsageToolTipWindow() = default;

void VTRLDiskUsageToolTipWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_contentView->setGeometry(rect());
}

void VTRLDiskUsageToolTipWindow::setDiskUsageNodes(const std::vector<VTRLDiskUsageNode*>& nodes)
{
    m_diskUsageNodes = nodes;
    VTRLFileManager* fileManager = VTRLFileManager::sharedInstance();
    if (nodes.size() == 1) {
        const std::optional<QUrl> url = diskUsageNodeURL(nodes.front());
        const QString tooltip = url ? VTRLTooltipAuxiliaries::tooltipStringForURL(*url) : QString();
        // Splits at the last slash: "/usr/share/doc" gives the title "doc" and the path
        // "/usr/share", "/etc" gives "etc" and "/". Text without a slash becomes the title, with
        // no path.
        const qsizetype slash = tooltip.lastIndexOf(u'/');
        m_contentView->setTitleString(slash < 0 ? tooltip : tooltip.mid(slash + 1));
        m_contentView->setPathString(slash < 0    ? QString()
                                     : slash == 0 ? QStringLiteral("/")
                                                  : tooltip.left(slash));
        m_contentView->setIconImage(url ? fileManager->iconForFileAtURL(*url) : QImage());
        m_contentView->setSizeString(sizeString(nodes.front()->size, nodes.front()->apparentSize));
    } else {
        quint64 total = 0;
        quint64 apparentTotal = 0;
        QList<QUrl> urls;
        // A node without a URL still counts in the totals and in the number shown; it only adds
        // nothing to the icon.
        for (const VTRLDiskUsageNode* node : nodes) {
            total += node->size;
            apparentTotal += node->apparentSize;
            if (const std::optional<QUrl> url = diskUsageNodeURL(node))
                urls.append(*url);
        }
        m_contentView->setTitleString(KitStrings::localizedFormat(
            QStringLiteral("_DISK_USAGE_PANE_SUMMARIZED_FILES"), {QString::number(nodes.size())}));
        m_contentView->setPathString(QString());
        m_contentView->setIconImage(
            fileManager->iconForFilesAtURLs(urls, VTRLDiskUsageToolTipView::kRequiredIconImageSize));
        m_contentView->setSizeString(sizeString(total, apparentTotal));
    }
    m_contentView->update();
}

void VTRLDiskUsageToolTipWindow::showForDiskUsageNodes(const std::vector<VTRLDiskUsageNode*>& nodes,
                                                       const QPointF& location)
{
    setDiskUsageNodes(nodes);
    QRect screen;
    if (m_screenGeometry) {
        screen = *m_screenGeometry;
    } else if (QScreen* pointerScreen = QGuiApplication::screenAt(location.toPoint())) {
        screen = pointerScreen->geometry();
    }
    // Needs the new texts in place, as the size is measured from them.
    const QRect frame = frameForPointer(location, m_contentView->sizeThatFits(), screen);
    // A fade left running would go on writing the opacity against the new one.
    if (m_fadeIn)
        m_fadeIn->stop();
    // Transparent before show(), so the window does not flash at full opacity before the fade
    // begins.
    setWindowOpacity(0);
    setGeometry(frame);
    show();
    auto* fadeIn = new QPropertyAnimation(this, "windowOpacity", this);
    fadeIn->setDuration(int(kFadeInDuration.count()));
    fadeIn->setStartValue(0.0);
    fadeIn->setEndValue(1.0);
    m_fadeIn = fadeIn;
    // The animation deletes itself once stopped or finished, and the QPointer m_fadeIn then reads
    // as null.
    fadeIn->start(QAbstractAnimation::DeleteWhenStopped);
}
