#pragma once

#include "core/model/VTRLRelic.h"

#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <memory>

class VTRLRelicColumnView;

// The block of one relic: the relic's file in the left column, the applications it
// belonged to in the right one.
class VTRLRelicContentView : public QWidget
{
    Q_OBJECT

public:
    // The two columns' frames in a block of that size with the left column that wide.
    struct Layout
    {
        QRectF left;
        QRectF right;
    };
    static Layout layout(const QSizeF& bounds, qreal relicFileColumnViewWidth);

    // The title an application is listed by: its name in the first preferred language it
    // has one for (a full code, then its first two letters), else its English name, else
    // its identifier.
    static QString displayNameOfApplication(const VTRLApplicationBundle& application,
                                            const QStringList& preferredLanguages);

    explicit VTRLRelicContentView(QWidget* parent = nullptr);
    ~VTRLRelicContentView() override;

    // Keeps the relic and fills both columns from it (once).
    void setRelic(const std::shared_ptr<VTRLRelic>& relic);
    std::shared_ptr<VTRLRelic> relic() const { return m_relic; }

    qreal relicFileColumnViewWidth() const { return m_relicFileColumnViewWidth; }
    void setRelicFileColumnViewWidth(qreal width) { m_relicFileColumnViewWidth = width; }

    VTRLRelicColumnView* leftColumnView() const { return m_leftColumnView; }
    VTRLRelicColumnView* rightColumnView() const { return m_rightColumnView; }

    // Nothing when the frame does not change; else sets it and lays the columns out.
    void setFrame(const QRectF& frame);
    QRectF frame() const { return m_frame; }
    void layoutColumnViews();

    // The block entered the container (columns laid out, scrolling followed) or is leaving it.
    void didMoveToSuperview();
    void willRemoveFromSuperview();

private:
    void updateColumnViewContents();

    std::shared_ptr<VTRLRelic> m_relic;
    VTRLRelicColumnView* m_leftColumnView; // children
    VTRLRelicColumnView* m_rightColumnView;
    qreal m_relicFileColumnViewWidth = 0;
    QRectF m_frame;
};
