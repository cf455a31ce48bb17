/*
 * Stacks one block per relic into a scrolling document, sizes the document to hold them and paints
 * the background and the lines between them. Adding a relic runs in a fixed order: sort,
 * updateContentViewSizes for the shared header height and m_requiredHeight, updateFrame to apply
 * that height, then layoutContentViews. Size changes from outside arrive through resizeEvent or
 * eventFilter and meet in frameDidChange, which holds the height at wantedHeight. m_settingFrame
 * keeps the view's own resizes from entering that path again.
 */
#include "app/panes/uninstall/VTRLRelicsContainerView.h"

#include "app/kit/views/VTRLBarHostingScrollView.h"
#include "app/panes/uninstall/VTRLRelicColumnHeaderView.h"
#include "app/panes/uninstall/VTRLRelicColumnView.h"
#include "app/panes/uninstall/VTRLRelicContentView.h"
#include "app/panes/uninstall/VTRLRelicEntryView.h"
#include "app/panes/uninstall/VTRLRelicsContainerViewDelegate.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kTintedWhite = 0.98;
constexpr int kSeparatorWhite = 178;
constexpr qreal kSeparatorAlpha = 0.25;

// The columns stand side by side, so the taller one decides: 80 and 116 make a block 116 high.
// They are measured as they stand, which is why updateContentViewSizes lays them out first.
qreal blockHeight(const VTRLRelicContentView* block)
{
    return std::max(block->leftColumnView()->requiredHeight(), block->rightColumnView()->requiredHeight());
}

// The title the blocks are sorted by: the last entry of the relic-file column.
QString sortTitle(const VTRLRelicContentView* block)
{
    const QList<VTRLRelicEntryView::Entry> entries = block->leftColumnView()->entryView()->entries();
    return entries.isEmpty() ? QString() : entries.last().title;
}

} // namespace

qreal VTRLRelicsContainerView::relicFileColumnWidth(qreal width)
{
    // Rounded up to a whole pixel: a width of 401 gives 201 here and leaves 200 for the
    // applications.
    return std::ceil(width * 0.5);
}

// Heights of 100 and 50 give frames from 0 to 100 and from 133 to 183.
QList<QRectF> VTRLRelicsContainerView::blockFrames(const QList<qreal>& heights, qreal width)
{
    QList<QRectF> frames;
    qreal y = 0;
    for (const qreal height : heights) {
        frames.append(QRectF(0, y, width, height));
        y += height + kBlockGap;
    }
    return frames;
}

QList<qreal> VTRLRelicsContainerView::separatorPositions(const QList<QRectF>& blockFrames)
{
    QList<qreal> positions;
    // For frames ending at 100 and 183 the one line lies at 116.5, halfway to the second frame at
    // 133. A single frame gets no line.
    for (qsizetype i = 0; i + 1 < blockFrames.size(); ++i)
        positions.append(blockFrames.at(i).bottom() + kSeparatorOffset);
    return positions;
}

// Has to add up the way blockFrames stacks: 100 and 50 over a bar of 40 need 100 + 33 + 50 + 40 =
// 223. Without blocks the bar's height remains.
qreal VTRLRelicsContainerView::requiredHeightFor(const QList<qreal>& heights, qreal barHeight)
{
    qreal required = 0;
    for (qsizetype i = 0; i < heights.size(); ++i)
        required += heights.at(i) + (i > 0 ? kBlockGap : 0);
    return std::ceil(required + barHeight);
}

VTRLRelicsContainerView::VTRLRelicsContainerView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus); // takes the first responder
    layoutContentViews();
}

VTRLRelicsContainerView::~VTRLRelicsContainerView()
{
    if (m_watchedSuperview)
        m_watchedSuperview->removeEventFilter(this);
}

VTRLRelicContentView*
VTRLRelicsContainerView::setupContentViewForRelic(const std::shared_ptr<VTRLRelic>& relic)
{
    // Made without a parent, so the caller has to take it in, as addRelic does.
    auto* block = new VTRLRelicContentView();
    block->leftColumnView()->entryView()->setContainsPropertyListFilename(true);
    block->leftColumnView()->entryView()->setDelegate(this);
    block->rightColumnView()->entryView()->setDelegate(this);
    block->setRelic(relic);
    return block;
}

void VTRLRelicsContainerView::addRelic(const std::shared_ptr<VTRLRelic>& relic)
{
    VTRLRelicContentView* block = setupContentViewForRelic(relic);
    m_contentViews.append(block);
    sortContentViewsAndEntries();
    block->setParent(this);
    block->show();
    block->didMoveToSuperview();
    updateContentViewSizes();
    updateFrame();
    // setFrame returns early when the geometry stays the same, for instance when the new required
    // height is exactly the 500 the view already filled, so the blocks are placed here in any
    // case.
    layoutContentViews();
    update();
    // The top of the document, as the visible area is high (the rectangle reaches above
    // the document when the document is higher than the visible area).
    const qreal visible = superviewHeight();
    // With 500 visible of 1200 the rectangle runs from -700 to 500. Its top lies above every
    // scroll position, and the scroll bar limits the value to its minimum.
    scrollRectToVisible(QRectF(0, visible - height(), width(), height()));
}

void VTRLRelicsContainerView::removeAllRelics()
{
    for (VTRLRelicContentView* block : std::as_const(m_contentViews)) {
        block->willRemoveFromSuperview();
        delete block;
    }
    // Emptied before the sizes are taken again, since updateContentViewSizes walks the list and
    // its pointers are dead by now.
    m_contentViews.clear();
    updateContentViewSizes();
    updateFrame();
    update();
}

void VTRLRelicsContainerView::sortContentViewsAndEntries()
{
    // Stable, so blocks with equal titles keep the order they were added in.
    std::stable_sort(m_contentViews.begin(), m_contentViews.end(),
                     [](const VTRLRelicContentView* a, const VTRLRelicContentView* b) {
                         return QString::compare(sortTitle(a), sortTitle(b), Qt::CaseSensitive) < 0;
                     });
}

void VTRLRelicsContainerView::updateContentViewSizes()
{
    m_sizedWidth = width();
    // Starting from 0 lets the shared height shrink once the tallest header has gone. The maximum
    // over all blocks has to be known before the second loop hands it out.
    m_headerViewHeight = 0;
    for (const VTRLRelicContentView* block : std::as_const(m_contentViews))
        m_headerViewHeight =
            std::max({m_headerViewHeight, block->leftColumnView()->headerView()->requiredHeight(),
                      block->rightColumnView()->headerView()->requiredHeight()});
    const qreal columnWidth = relicFileColumnWidth(width());
    QList<qreal> heights;
    for (VTRLRelicContentView* block : std::as_const(m_contentViews)) {
        block->leftColumnView()->setHeaderViewHeight(m_headerViewHeight);
        block->rightColumnView()->setHeaderViewHeight(m_headerViewHeight);
        block->setRelicFileColumnViewWidth(columnWidth);
        // Laid out before measuring, as the height the entries need depends on the column's width.
        block->layoutColumnViews();
        heights.append(blockHeight(block));
    }
    m_requiredHeight = requiredHeightFor(heights, barHeight());
}

int VTRLRelicsContainerView::superviewHeight() const
{
    return parentWidget() ? parentWidget()->height() : 0;
}

qreal VTRLRelicsContainerView::barHeight() const
{
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget())
        if (auto* host = qobject_cast<VTRLBarHostingScrollView*>(ancestor))
            return host->barHeight();
    return 0;
}

int VTRLRelicsContainerView::wantedHeight() const
{
    // With 223 required, a visible height of 500 gives 500 and one of 200 gives 223.
    return int(std::ceil(std::max<qreal>(m_requiredHeight, superviewHeight())));
}

void VTRLRelicsContainerView::updateFrame()
{
    QRect frame = geometry();
    // May be lower than the visible area; frameDidChange then raises it to wantedHeight.
    frame.setHeight(int(std::ceil(m_requiredHeight)));
    setFrame(frame);
}

void VTRLRelicsContainerView::setFrame(const QRect& frame)
{
    if (frame == geometry())
        return;
    // The flag makes resizeEvent leave the work to the single frameDidChange call below, which
    // also covers a frame that only moved.
    m_settingFrame = true;
    setGeometry(frame);
    m_settingFrame = false;
    frameDidChange();
}

void VTRLRelicsContainerView::frameDidChange()
{
    // The width comes first, because a new column width can change m_requiredHeight, which
    // wantedHeight reads.
    if (width() != m_sizedWidth)
        updateContentViewSizes();
    if (height() != wantedHeight()) {
        m_settingFrame = true;
        resize(width(), wantedHeight());
        m_settingFrame = false;
    }
    layoutContentViews();
    update();
}

void VTRLRelicsContainerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A size given from outside (the scroll view follows the visible width) keeps the rule.
    if (!m_settingFrame)
        frameDidChange();
}

bool VTRLRelicsContainerView::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange) {
        // The filter moves from the old parent to the new one, so resizes of a former parent no
        // longer count.
        if (m_watchedSuperview)
            m_watchedSuperview->removeEventFilter(this);
        m_watchedSuperview = parentWidget();
        if (m_watchedSuperview)
            m_watchedSuperview->installEventFilter(this);
        layoutContentViews();
    }
    return QWidget::event(event);
}

// Also covers a visible area that gets lower: the document shrinks with it, but not below
// m_requiredHeight. The event itself is passed on.
bool VTRLRelicsContainerView::eventFilter(QObject* watched, QEvent* event)
{
    // A taller visible area makes the document taller.
    if (watched == m_watchedSuperview && event->type() == QEvent::Resize && height() != wantedHeight())
        frameDidChange();
    return QWidget::eventFilter(watched, event);
}

void VTRLRelicsContainerView::layoutContentViews()
{
    QList<qreal> heights;
    for (const VTRLRelicContentView* block : std::as_const(m_contentViews))
        heights.append(blockHeight(block));
    const QList<QRectF> frames = blockFrames(heights, width());
    for (qsizetype i = 0; i < m_contentViews.size(); ++i)
        m_contentViews.at(i)->setFrame(frames.at(i));
}

void VTRLRelicsContainerView::scrollRectToVisible(const QRectF& rect)
{
    auto* area =
        parentWidget() ? qobject_cast<QAbstractScrollArea*>(parentWidget()->parentWidget()) : nullptr;
    if (!area)
        return;
    QScrollBar* bar = area->verticalScrollBar();
    const int top = bar->value();
    const int visible = area->viewport()->height();
    // A rectangle beginning above the visible part is brought to the top, whatever its bottom; one
    // ending below it is scrolled up just far enough to show its end.
    if (rect.top() < top)
        bar->setValue(int(std::floor(rect.top())));
    else if (rect.bottom() > top + visible)
        bar->setValue(int(std::ceil(rect.bottom() - visible)));
}

void VTRLRelicsContainerView::relicEntryViewInspectEntry(VTRLRelicEntryView* entryView,
                                                         const VTRLModelObjectPtr& object)
{
    Q_UNUSED(entryView)
    if (m_delegate)
        m_delegate->relicContainerViewInspectEntry(this, object);
}

void VTRLRelicsContainerView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    if (m_contentViews.isEmpty())
        return;
    const qreal columnWidth = relicFileColumnWidth(width());
    // Starts one pixel right of the relic-file column, which leaves a white line between the
    // halves: at width 401 the tint runs from 202 to 401.
    painter.fillRect(QRectF(columnWidth + 1, 0, width() - columnWidth - 1, height()),
                     QColor::fromRgbF(kTintedWhite, kTintedWhite, kTintedWhite));
    QList<QRectF> frames;
    for (const VTRLRelicContentView* block : std::as_const(m_contentViews))
        frames.append(block->frame());
    QColor line(kSeparatorWhite, kSeparatorWhite, kSeparatorWhite);
    line.setAlphaF(kSeparatorAlpha);
    painter.setPen(QPen(line, 1.0));
    for (const qreal y : separatorPositions(frames))
        painter.drawLine(QPointF(0, y), QPointF(width(), y));
}
