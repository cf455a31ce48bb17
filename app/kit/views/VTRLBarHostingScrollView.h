#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class QAbstractScrollArea;
class QHeaderView;
class QScrollArea;
class QScrollBar;
class VTRLBarView;

// A scrolling list with a 50-pixel bar along its bottom edge: the content runs under the
// translucent bar to the bottom edge while the scroll bars stop at it. The document is a
// scroll area (a table or an outline), whose own scroll bars are switched off and mirrored
// by two of the host's, or any other widget, which the host puts in a scroll area of its
// own: it keeps the height it gives itself and follows the visible width. An optional
// overlay, a sibling the pane places over the host, is kept over the area above the bar.
class VTRLBarHostingScrollView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kBarHeight = 50;

    // Where each part goes in a host of width W and height Ht with a bar of height B, a
    // header of height Hh, a vertical scroll bar of width V and a horizontal one of height
    // Hs (0 for one not shown): the document fills all but the vertical scroll bar's
    // column down to the bottom edge, its header at the top; the scroll bars run between
    // the header and the bar.
    struct Tiles
    {
        QRect document;
        QRect verticalScroller;
        QRect horizontalScroller;
        QRect bar;
    };
    static Tiles tile(int width, int height, int barHeight, int headerHeight, int verticalScrollerWidth,
                      int horizontalScrollerHeight);

    explicit VTRLBarHostingScrollView(QWidget* parent = nullptr);
    ~VTRLBarHostingScrollView() override;

    // The host takes the document; a previous one is destroyed.
    void setDocumentView(QWidget* document);
    QWidget* documentView() const { return m_document; }
    // The scroll area that scrolls the document: the document itself, or the host's own.
    QAbstractScrollArea* scrollArea() const { return m_scrollArea; }

    VTRLBarView* barView() const { return m_barView; }
    int barHeight() const { return kBarHeight; }
    QScrollBar* verticalScroller() const { return m_verticalScroller; }
    QScrollBar* horizontalScroller() const { return m_horizontalScroller; }

    QWidget* overlay() const { return m_overlay; }
    void setOverlay(QWidget* overlay);
    // Puts the overlay over the host's rectangle less the bar, in its parent's coordinates;
    // nothing without an overlay.
    void layoutOverlay();

    // The document's header, or none.
    QHeaderView* tableHeaderClipView() const;
    QString blurFilterName() const { return QStringLiteral("blurFilter"); }
    double blurFilterInputRadius() const { return 10.0; }

    // Places the document, the scroll bars and the bar for the current size.
    void tile();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Copies range, steps and value of the document's scroll bar to the host's.
    static void mirror(QScrollBar* from, QScrollBar* to);
    void connectMirrors();

    QPointer<QWidget> m_document;
    QAbstractScrollArea* m_scrollArea = nullptr;
    QScrollArea* m_ownScrollArea = nullptr; // for a document that is not a scroll area
    VTRLBarView* m_barView = nullptr;
    QScrollBar* m_verticalScroller = nullptr;
    QScrollBar* m_horizontalScroller = nullptr;
    QPointer<QWidget> m_overlay;
    bool m_tiling = false;
};
