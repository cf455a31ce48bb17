#pragma once

#include "app/panes/uninstall/VTRLRelicEntryViewDelegate.h"
#include "core/model/VTRLRelic.h"

#include <QList>
#include <QRect>
#include <QRectF>
#include <QWidget>

#include <memory>

class VTRLRelicContentView;
class VTRLRelicsContainerViewDelegate;

// The document of the Relics pane's scroll view: one block per relic, stacked from the top
// 33 apart in the order of their files' names, the relic file on the left half, its
// applications on the tinted right half, a faint line in the middle of each gap. It is
// at least as high as the visible area, and high enough for the last block to scroll out
// from under the bar. Main thread only.
class VTRLRelicsContainerView : public QWidget, public VTRLRelicEntryViewDelegate
{
    Q_OBJECT

public:
    static constexpr qreal kBlockGap = 33.0;
    static constexpr qreal kSeparatorOffset = 16.5; // the middle of a gap

    // ---- The layout as pure functions ----------------------------------------------------
    // The relic-file column's width in a container that wide.
    static qreal relicFileColumnWidth(qreal width);
    // The blocks' frames for blocks of those heights, the first at the top.
    static QList<QRectF> blockFrames(const QList<qreal>& heights, qreal width);
    // Where the lines between blocks run (a y for every block but the last).
    static QList<qreal> separatorPositions(const QList<QRectF>& blockFrames);
    // The blocks' heights with the gaps between them and the bar under them, rounded up.
    static qreal requiredHeightFor(const QList<qreal>& heights, qreal barHeight);

    explicit VTRLRelicsContainerView(QWidget* parent = nullptr);
    ~VTRLRelicsContainerView() override;

    // Adds the relic's block in its place, resizes, and scrolls to the top of the document.
    void addRelic(const std::shared_ptr<VTRLRelic>& relic);
    void removeAllRelics();

    QList<VTRLRelicContentView*> contentViews() const { return m_contentViews; }
    qreal headerViewHeight() const { return m_headerViewHeight; }
    qreal requiredHeight() const { return m_requiredHeight; }

    // Not owned.
    VTRLRelicsContainerViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(VTRLRelicsContainerViewDelegate* delegate) { m_delegate = delegate; }

    VTRLRelicContentView* setupContentViewForRelic(const std::shared_ptr<VTRLRelic>& relic);
    // By the relic file's title, compared code point by code point.
    void sortContentViewsAndEntries();
    // The shared header height, the column width and the required height, from the blocks.
    void updateContentViewSizes();
    // The frame with the required height (and at least the visible height).
    void updateFrame();
    // Sets the frame: nothing when it does not change; the height raised to what the
    // blocks need and to the visible height.
    void setFrame(const QRect& frame);
    void layoutContentViews();

    // The visible area's height (the scroll area's viewport), 0 outside one.
    int superviewHeight() const;

    void relicEntryViewInspectEntry(VTRLRelicEntryView* entryView, const VTRLModelObjectPtr& object) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The frame changed: sizes again when the width did, keeps the height rule, lays out.
    void frameDidChange();
    int wantedHeight() const;
    qreal barHeight() const;
    void scrollRectToVisible(const QRectF& rect);

    QList<VTRLRelicContentView*> m_contentViews; // children
    qreal m_headerViewHeight = 0;
    qreal m_requiredHeight = 0;
    VTRLRelicsContainerViewDelegate* m_delegate = nullptr;
    int m_sizedWidth = -1;
    bool m_settingFrame = false;
    QWidget* m_watchedSuperview = nullptr;
};
