/*
 * Lets a document scroll beneath a bar while substitute scroll bars stop at the bar's top edge.
 * The scroll area's own bars stay switched off but still hold the true ranges and values; the
 * host's bars copy them and send user scrolling back. Resizing, a changed range and a new document
 * all lead to tile(), which reads the copied ranges to decide which bars show. A resized viewport
 * queues one more copy, and the overlay is placed separately, after tiling.
 */
#include "app/kit/views/VTRLBarHostingScrollView.h"

#include "app/kit/views/VTRLBarView.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTreeView>

// Pure arithmetic, so it can be checked without widgets. A 400 by 300 host with a bar of 50, a
// header of 24 and scroll bars 15 thick gives a document of 385 by 300, a vertical scroll bar at x
// 385 from y 24 to 250, a horizontal one 385 wide at y 235, and the bar at y 250 across the full
// width. The corner where both scroll bars meet belongs to the vertical one.
VTRLBarHostingScrollView::Tiles VTRLBarHostingScrollView::tile(int width, int height, int barHeight,
                                                               int headerHeight, int verticalScrollerWidth,
                                                               int horizontalScrollerHeight)
{
    Tiles tiles;
    tiles.document = QRect(0, 0, width - verticalScrollerWidth, height);
    tiles.verticalScroller = QRect(width - verticalScrollerWidth, headerHeight, verticalScrollerWidth,
                                   height - barHeight - headerHeight);
    tiles.horizontalScroller = QRect(0, height - barHeight - horizontalScrollerHeight,
                                     width - verticalScrollerWidth, horizontalScrollerHeight);
    tiles.bar = QRect(0, height - barHeight, width, barHeight);
    return tiles;
}

VTRLBarHostingScrollView::VTRLBarHostingScrollView(QWidget* parent)
    : QWidget(parent), m_barView(new VTRLBarView(this)),
      m_verticalScroller(new QScrollBar(Qt::Vertical, this)),
      m_horizontalScroller(new QScrollBar(Qt::Horizontal, this))
{
    m_verticalScroller->hide();
    m_horizontalScroller->hide();
    // An empty document from the start means there is a scroll area to tile and mirror before a
    // caller sets a real one. This has to come last, since it uses the bar view and both scroll
    // bars.
    setDocumentView(new QWidget);
}

VTRLBarHostingScrollView::~VTRLBarHostingScrollView()
{
    // The children go after this destructor; a scroll area half destroyed must not be
    // reached through the event filter or the mirrors.
    if (m_scrollArea) {
        m_scrollArea->viewport()->removeEventFilter(this);
        m_scrollArea->verticalScrollBar()->disconnect(this);
        m_scrollArea->horizontalScrollBar()->disconnect(this);
    }
    // tile() and the event filter test this pointer, so a late call to either leaves the area
    // alone.
    m_scrollArea = nullptr;
}

// Works in a fixed order: unhook the old area, destroy the old document, adopt the new one, then
// connect and tile. The hooks are put on whichever area ends up in m_scrollArea, so the rest of
// the class need not know which kind of document it has.
void VTRLBarHostingScrollView::setDocumentView(QWidget* document)
{
    if (m_scrollArea) {
        m_scrollArea->viewport()->removeEventFilter(this);
        m_scrollArea->verticalScrollBar()->disconnect(this);
        m_scrollArea->horizontalScrollBar()->disconnect(this);
    }
    // Cleared before anything is deleted, so that a tile() reached during the deletion returns at
    // once.
    m_scrollArea = nullptr;
    delete m_ownScrollArea; // deletes a previous plain document with it
    m_ownScrollArea = nullptr;
    // A plain document has just gone with its scroll area, which leaves the guarded pointer null;
    // what is still here to delete is a document that was itself a scroll area.
    if (m_document && m_document != document)
        delete m_document;
    m_document = document;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(document)) {
        document->setParent(this);
        m_scrollArea = area;
    } else {
        m_ownScrollArea = new QScrollArea(this);
        m_ownScrollArea->setFrameShape(QFrame::NoFrame);
        // Not resizable, so the scroll area leaves the document's height alone; tile() and the
        // event filter set only its width.
        m_ownScrollArea->setWidgetResizable(false);
        m_ownScrollArea->setWidget(document);
        m_scrollArea = m_ownScrollArea;
    }
    // A view sets its page step after its viewport changed size, without a signal: the
    // host copies the steps once the view has settled.
    m_scrollArea->viewport()->installEventFilter(this);
    // A bar that is always off still keeps its range, steps and value, which is what the mirrors
    // read.
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connectMirrors();
    // Document below the bar, the bar below the scroll bars.
    m_scrollArea->show();
    m_scrollArea->lower();
    m_barView->raise();
    m_verticalScroller->raise();
    m_horizontalScroller->raise();
    tile();
}

// Signals of the target are blocked because its valueChanged is wired back to the source, and a
// half-copied state would scroll the document. The range must go before the value: setting 500
// while the old range still ended at 100 would leave 100.
void VTRLBarHostingScrollView::mirror(QScrollBar* from, QScrollBar* to)
{
    const QSignalBlocker blocker(to);
    to->setRange(from->minimum(), from->maximum());
    to->setPageStep(from->pageStep());
    to->setSingleStep(from->singleStep());
    to->setValue(from->value());
}

void VTRLBarHostingScrollView::connectMirrors()
{
    const std::pair<QScrollBar*, QScrollBar*> pairs[] = {
        {m_scrollArea->verticalScrollBar(), m_verticalScroller},
        {m_scrollArea->horizontalScrollBar(), m_horizontalScroller},
    };
    for (const auto& [own, host] : pairs) {
        // The copy comes before tile(), which looks at the host bar's range to decide whether to
        // show it. During a tiling pass the inner tile() returns at once, but the copy is still
        // made.
        connect(own, &QScrollBar::rangeChanged, this, [this, own, host] {
            mirror(own, host);
            tile();
        });
        // Values are linked both ways without a loop, since setting a scroll bar to the value it
        // already has emits nothing.
        connect(own, &QScrollBar::valueChanged, host, &QScrollBar::setValue);
        connect(host, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
        // The signals report later changes only, so the present state is copied once by hand.
        mirror(own, host);
    }
}

QHeaderView* VTRLBarHostingScrollView::tableHeaderClipView() const
{
    if (auto* tree = qobject_cast<QTreeView*>(m_scrollArea))
        return tree->header();
    if (auto* table = qobject_cast<QTableView*>(m_scrollArea))
        return table->horizontalHeader();
    return nullptr;
}

void VTRLBarHostingScrollView::tile()
{
    // Showing a scroll bar changes the width the document gets, which can change the
    // ranges and so ask for tiling again; one pass at a time.
    if (m_tiling || !m_scrollArea)
        return;
    m_tiling = true;
    const QHeaderView* header = tableHeaderClipView();
    // A hidden header takes no room, so the vertical scroll bar then starts at the top.
    const int headerHeight = header && !header->isHidden() ? header->height() : 0;
    // The first pass may change the ranges through the new document size; the second decides again
    // from the ranges copied at the end of the first. With a 15-pixel scroll bar, a 400-wide
    // document that turns out too tall is narrowed to 385 in the second pass.
    for (int pass = 0; pass < 2; ++pass) {
        const bool vertical = m_verticalScroller->maximum() > m_verticalScroller->minimum();
        const bool horizontal = m_horizontalScroller->maximum() > m_horizontalScroller->minimum();
        const Tiles tiles = tile(width(), height(), kBarHeight, headerHeight,
                                 vertical ? m_verticalScroller->sizeHint().width() : 0,
                                 horizontal ? m_horizontalScroller->sizeHint().height() : 0);
        m_scrollArea->setGeometry(tiles.document);
        if (m_ownScrollArea && m_document)
            m_document->resize(m_ownScrollArea->viewport()->width(), m_document->height());
        m_verticalScroller->setGeometry(tiles.verticalScroller);
        m_verticalScroller->setVisible(vertical);
        m_horizontalScroller->setGeometry(tiles.horizontalScroller);
        m_horizontalScroller->setVisible(horizontal);
        m_barView->setGeometry(tiles.bar);
        mirror(m_scrollArea->verticalScrollBar(), m_verticalScroller);
        mirror(m_scrollArea->horizontalScrollBar(), m_horizontalScroller);
    }
    m_tiling = false;
}

bool VTRLBarHostingScrollView::eventFilter(QObject* watched, QEvent* event)
{
    if (m_scrollArea && watched == m_scrollArea->viewport() && event->type() == QEvent::Resize) {
        // A viewport laid out after the last tiling (a host sized while hidden gets its
        // viewport's size only when shown) still gives a plain document its width.
        if (m_ownScrollArea && m_document && m_document->width() != m_ownScrollArea->viewport()->width())
            m_document->resize(m_ownScrollArea->viewport()->width(), m_document->height());
        // The filter sees the resize before the viewport handles it, so copying now would read old
        // page steps. The queued call reads the members when it runs, so after a change of
        // document it copies from the new area.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_scrollArea)
                    return;
                mirror(m_scrollArea->verticalScrollBar(), m_verticalScroller);
                mirror(m_scrollArea->horizontalScrollBar(), m_horizontalScroller);
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// Only remembers the overlay, without reparenting or placing it; it moves at the next
// layoutOverlay().
void VTRLBarHostingScrollView::setOverlay(QWidget* overlay)
{
    m_overlay = overlay;
}

// For a 400 by 300 host at (20, 30) in the overlay's parent, the overlay gets (20, 30) and 400 by
// 250.
void VTRLBarHostingScrollView::layoutOverlay()
{
    if (!m_overlay || !m_barView)
        return;
    const QRect area(0, 0, width(), height() - m_barView->height());
    QWidget* parent = m_overlay->parentWidget();
    QPoint origin = area.topLeft();
    // mapTo() accepts only an ancestor of the host; any other parent is reached through global
    // coordinates.
    if (parent && parent->isAncestorOf(this))
        origin = mapTo(parent, origin);
    else if (parent)
        origin = parent->mapFromGlobal(mapToGlobal(origin));
    m_overlay->setGeometry(QRect(origin, area.size()));
}

void VTRLBarHostingScrollView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Tiling first gives the bar its height, which layoutOverlay() subtracts.
    tile();
    layoutOverlay();
}

void VTRLBarHostingScrollView::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // A move leaves the host's children where they are, but the overlay is placed in its own
    // parent's coordinates and has to follow.
    layoutOverlay();
}
