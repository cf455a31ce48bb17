/*
 * Turns the list and its range on screen into a set for the prioritizer and a phase for listeners.
 * Both are worked out afresh on each call, but only the phase is compared with its predecessor.
 */
#include "app/panes/uninstall/model/VTRLApplicationsSizingScheduler.h"

#include <algorithm>

VTRLApplicationsSizingScheduler::VTRLApplicationsSizingScheduler(Prioritize prioritize, QObject* parent)
    : QObject(parent), m_prioritize(std::move(prioritize))
{}

void VTRLApplicationsSizingScheduler::setVisibleRows(const QList<VTRLApplicationBundlePtr>& rows, int first,
                                                     int last)
{
    // With 10 rows a range of -2..14 becomes 0..9; with no rows last becomes -1 and the loop does
    // not run.
    first = std::max(first, 0);
    last = std::min(last, int(rows.size()) - 1);
    m_visible.clear();
    bool visibleUnsized = false;
    for (int row = first; row <= last; ++row) {
        const VTRLApplicationBundlePtr& application = rows.at(row);
        if (!application)
            continue;
        m_visible.insert(application);
        visibleUnsized = visibleUnsized || !application->filesize();
    }
    // Comes before the phase comparison, because that may return early and the priorities must be
    // renewed even then.
    if (m_prioritize)
        m_prioritize(m_visible);

    Phase phase = Phase::Sized;
    if (rows.isEmpty())
        phase = Phase::Idle;
    else if (visibleUnsized)
        phase = Phase::SizingVisible;
    else if (std::any_of(rows.begin(), rows.end(), [](const VTRLApplicationBundlePtr& application) {
                 return application && !application->filesize();
             }))
        phase = Phase::SizingRest;
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit phaseChanged(phase);
}
