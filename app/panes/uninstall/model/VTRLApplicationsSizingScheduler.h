#pragma once

#include "core/model/VTRLApplicationBundle.h"

#include <QList>
#include <QObject>

#include <functional>

// The order in which the listed applications are sized: the rows on screen first, then the
// rest. The sizes themselves are computed by the applications search's size calculations;
// this object decides which of them go first and knows how far the sizing of the list has
// come. (Icons need no order of their own: the icon cache starts each application's icon
// load when the search makes its record.)
//
// The pane feeds it the rows and the range on screen whenever either may have changed (a
// filter, the search words, the order, a scroll, an addition, removal or size report).
// Every feed is a restart: the applications on screen are handed over again, so that a
// calculation started since the last feed gets its priority too.
//
// Main thread only.
class VTRLApplicationsSizingScheduler : public QObject
{
    Q_OBJECT

public:
    enum class Phase
    {
        Idle,          // no rows
        SizingVisible, // a row on screen has no size yet
        SizingRest,    // the rows on screen are sized, another row is not
        Sized,         // every row has its size
    };
    Q_ENUM(Phase)

    // Raises the calculations of these applications and lowers every other one.
    using Prioritize = std::function<void(const VTRLObjectSet<VTRLApplicationBundle>& visible)>;

    explicit VTRLApplicationsSizingScheduler(Prioritize prioritize, QObject* parent = nullptr);

    // The list's rows, of which first..last (inclusive, clamped to the rows) are on
    // screen; first > last for none. Hands the applications on screen to the prioritizer
    // and moves to the phase their sizes and the others' say.
    void setVisibleRows(const QList<VTRLApplicationBundlePtr>& rows, int first, int last);

    Phase phase() const { return m_phase; }
    // The applications on screen as last handed over.
    const VTRLObjectSet<VTRLApplicationBundle>& visibleApplications() const { return m_visible; }

signals:
    void phaseChanged(VTRLApplicationsSizingScheduler::Phase phase);

private:
    Prioritize m_prioritize;
    Phase m_phase = Phase::Idle;
    VTRLObjectSet<VTRLApplicationBundle> m_visible;
};
