#pragma once

#include "app/kit/views/VTRLEventTarget.h"
#include "app/kit/views/VTRLPathGroup.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <memory>
#include <utility>

class SVGData;

// A self-drawn list of paths in titled groups: a header line per group, and per path a
// row with the item's icon, its display path (shortened in the middle) and two round
// buttons at the right, reveal and delete. A click on a button (pressed and released on
// the same button of the same row) tells the delegate. The groups come from the data
// source every time the view lays out, draws or hit tests; whoever changes them calls
// reload(). In a scroll area the view is its document and reload() sizes it.
class VTRLGroupedPathsView : public QWidget
{
    Q_OBJECT

public:
    static constexpr qsizetype kNotFound = -1;

    // The layout's numbers; subclasses may change them through the virtuals below.
    struct Metrics
    {
        qreal headerHeight = 20;
        qreal pathHeight = 26;
        qreal groupSpacing = 16;
        qreal pathSpacing = 2;
        QSizeF buttonSize{20, 20};
    };
    struct ButtonRects
    {
        QRectF reveal;
        QRectF remove;
    };

    // ---- Layout (y down from the view's top, width W) ----------------------------------
    // A group of n paths laid out from y0: the header (0, y0, W, header height), then one
    // row per path (4, .., W - 8, path height + spacing), each under the one before.
    static QList<QRectF> contentRects(const Metrics& metrics, qreal width, qsizetype pathCount, qreal y0);
    // One rectangle per group (path counts in order): x 4, width W - 8, the group's content
    // height, the groups one group spacing apart from y 0.
    static QList<QRectF> groupRects(const Metrics& metrics, qreal width, const QList<qsizetype>& pathCounts);
    // The bottom of the last group; 0 without groups.
    static qreal requiredHeight(const Metrics& metrics, const QList<qsizetype>& pathCounts);
    // The buttons of a row: reveal the button-size square at the row's top right, delete
    // the same square left of it, each inset by 1.
    static ButtonRects buttonRects(const Metrics& metrics, const QRectF& row);
    // The icon: the row's left square inset by 1.
    static QRectF iconRect(const QRectF& row);
    // The path's text of that height: 4 right of the icon to 4 left of the buttons, centred
    // across the row.
    static QRectF textRect(const QRectF& row, const ButtonRects& buttons, qreal textHeight);
    // The button under a point: group, row and button, mouseOver set; the empty target
    // elsewhere (on a row's icon or text, a header, between groups).
    static VTRLEventTarget targetAt(const Metrics& metrics, qreal width, const QList<qsizetype>& pathCounts,
                                    const QPointF& point);
    // The greys of a row's buttons: the pressed one 0.5 while the pointer is over it, else
    // both 0.25.
    static std::pair<qreal, qreal> buttonWhites(const VTRLEventTarget& target, qint64 groupIndex,
                                                qint64 pathIndex);

    explicit VTRLGroupedPathsView(QWidget* parent = nullptr);
    ~VTRLGroupedPathsView() override;

    // QObjects deriving from VTRLGroupedPathsViewDataSource / ...Delegate; held weakly.
    QObject* dataSource() const { return m_dataSource; }
    void setDataSource(QObject* dataSource);
    QObject* delegate() const { return m_delegate; }
    void setDelegate(QObject* delegate) { m_delegate = delegate; }

    virtual qreal headerHeight() const { return Metrics().headerHeight; }
    virtual qreal pathHeight() const { return Metrics().pathHeight; }
    virtual qreal groupSpacing() const { return Metrics().groupSpacing; }
    virtual qreal pathSpacing() const { return Metrics().pathSpacing; }
    virtual QSizeF buttonSize() const { return Metrics().buttonSize; }
    Metrics metrics() const;

    // The data source's groups (none without one).
    quint64 numberOfPathGroups() const;
    VTRLPathGroupPtr pathGroupAtIndex(quint64 index) const;
    static qsizetype numberOfPathsInGroup(const VTRLPathGroupPtr& group);
    static VTRLPathPtr pathAtIndexInGroup(qsizetype index, const VTRLPathGroupPtr& group);
    // The first group holding an equal path; null when none does.
    VTRLPathGroupPtr pathGroupOfPath(const VTRLPathPtr& path) const;
    // The path's index in the group (equal paths count), kNotFound when it is not there.
    static qsizetype indexOfPathInGroup(const VTRLPathPtr& path, const VTRLPathGroupPtr& group);
    // The path's index in its own group; kNotFound when in none.
    qsizetype indexOfPathInGroup(const VTRLPathPtr& path) const;
    qreal pathsHeightOfGroup(const VTRLPathGroupPtr& group) const;
    qreal requiredHeight() const;

    // After the groups changed: redraws, and in a scroll area takes the height the groups
    // need, at least the visible height.
    void reload();

    // The button pressed last, while the button is held.
    VTRLEventTarget eventTarget() const { return m_eventTarget; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QList<qsizetype> pathCounts() const;
    VTRLEventTarget targetOfPoint(const QPointF& point) const;
    void drawPathGroup(QPainter& painter, qint64 groupIndex, const VTRLPathGroupPtr& group,
                       const QRectF& rect, const QRectF& dirty);
    void drawHeader(QPainter& painter, const VTRLPathGroupPtr& group, const QRectF& rect);
    void drawPath(QPainter& painter, qint64 pathIndex, qint64 groupIndex, const VTRLPathPtr& path,
                  const QRectF& row);

    QPointer<QObject> m_dataSource;
    QPointer<QObject> m_delegate;
    std::shared_ptr<SVGData> m_revealImage;
    std::shared_ptr<SVGData> m_deleteImage;
    VTRLEventTarget m_eventTarget;
};
