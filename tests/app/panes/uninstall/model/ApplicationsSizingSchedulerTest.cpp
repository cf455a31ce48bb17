// The order in which the list's applications are sized: the rows on screen first, then the
// rest, with a phase that says how far the sizing has come.
#include "app/panes/uninstall/model/VTRLApplicationsSizingScheduler.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Scheduler = VTRLApplicationsSizingScheduler;
using Phase = Scheduler::Phase;

// Applications named "0".."n-1"; those in `sized` have a size.
QList<VTRLApplicationBundlePtr> rowsOf(int count, const QList<int>& sized)
{
    QList<VTRLApplicationBundlePtr> rows;
    for (int i = 0; i < count; ++i) {
        auto application = std::make_shared<VTRLApplicationBundle>();
        application->setURL(QUrl::fromLocalFile(QStringLiteral("/Applications/%1.app").arg(i)));
        application->setDisplayName(QString::number(i));
        if (sized.contains(i))
            application->setFilesize(quint64(100 + i));
        rows.append(application);
    }
    return rows;
}

QStringList sortedNames(const VTRLObjectSet<VTRLApplicationBundle>& applications)
{
    QStringList names;
    for (const VTRLApplicationBundlePtr& application : applications)
        names.append(application->displayName());
    names.sort();
    return names;
}

// What the prioritizer was handed, call by call.
struct Recorder
{
    QList<QStringList> calls;
    Scheduler::Prioritize prioritize()
    {
        return [this](const VTRLObjectSet<VTRLApplicationBundle>& visible) {
            calls.append(sortedNames(visible));
        };
    }
};

} // namespace

TEST(ApplicationsSizingScheduler, ThePhaseAndTheHandedOverRowsFollowTheRangeOnScreenAndTheSizes)
{
    struct Case
    {
        const char* what;
        int count;
        QList<int> sized;
        int first, last;
        Phase phase;
        QStringList visible;
    };
    const Case cases[] = {
        {"no rows", 0, {}, 0, 5, Phase::Idle, {}},
        {"an unsized row on screen", 5, {0, 1}, 0, 2, Phase::SizingVisible, {"0", "1", "2"}},
        {"the screen sized, a row below not", 5, {0, 1, 2}, 0, 2, Phase::SizingRest, {"0", "1", "2"}},
        {"every row sized", 3, {0, 1, 2}, 0, 2, Phase::Sized, {"0", "1", "2"}},
        {"nothing on screen", 4, {}, 0, -1, Phase::SizingRest, {}},
        {"a range past the rows, clamped", 3, {}, 1, 9, Phase::SizingVisible, {"1", "2"}},
        {"a range before the rows, clamped", 3, {0, 1, 2}, -4, 0, Phase::Sized, {"0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder recorder;
        Scheduler scheduler(recorder.prioritize());
        scheduler.setVisibleRows(rowsOf(c.count, c.sized), c.first, c.last);
        EXPECT_EQ(scheduler.phase(), c.phase);
        EXPECT_EQ(sortedNames(scheduler.visibleApplications()), c.visible);
        ASSERT_EQ(recorder.calls.size(), 1);
        EXPECT_EQ(recorder.calls.first(), c.visible);
    }
}

TEST(ApplicationsSizingScheduler, SizesArrivingAndScrollingMoveThroughThePhasesAndEveryFeedRestarts)
{
    Recorder recorder;
    Scheduler scheduler(recorder.prioritize());
    QSignalSpy phases(&scheduler, &Scheduler::phaseChanged);
    const QList<VTRLApplicationBundlePtr> rows = rowsOf(6, {});
    const auto phasesSeen = [&phases] {
        QList<Phase> seen;
        for (const QList<QVariant>& arguments : std::as_const(phases))
            seen.append(arguments.at(0).value<Phase>());
        phases.clear();
        return seen;
    };

    // Rows 0..2 on screen, none sized.
    scheduler.setVisibleRows(rows, 0, 2);
    EXPECT_EQ(phasesSeen(), QList<Phase>({Phase::SizingVisible}));
    // One visible size arrives: still the visible rows, and no new phase; the order is
    // handed over again all the same, for calculations started meanwhile.
    rows[1]->setFilesize(1);
    scheduler.setVisibleRows(rows, 0, 2);
    EXPECT_TRUE(phasesSeen().isEmpty());
    EXPECT_EQ(recorder.calls, QList<QStringList>({{"0", "1", "2"}, {"0", "1", "2"}}));

    // The last visible one: the rest's turn.
    rows[0]->setFilesize(1);
    rows[2]->setFilesize(1);
    scheduler.setVisibleRows(rows, 0, 2);
    EXPECT_EQ(phasesSeen(), QList<Phase>({Phase::SizingRest}));

    // A scroll onto unsized rows: they go first again.
    scheduler.setVisibleRows(rows, 3, 5);
    EXPECT_EQ(phasesSeen(), QList<Phase>({Phase::SizingVisible}));
    EXPECT_EQ(recorder.calls.last(), QStringList({"3", "4", "5"}));

    for (int i = 3; i < 6; ++i)
        rows[i]->setFilesize(1);
    scheduler.setVisibleRows(rows, 3, 5);
    EXPECT_EQ(phasesSeen(), QList<Phase>({Phase::Sized}));

    // A search that lists nothing: idle, and nothing goes first.
    scheduler.setVisibleRows({}, 0, -1);
    EXPECT_EQ(phasesSeen(), QList<Phase>({Phase::Idle}));
    EXPECT_EQ(recorder.calls.last(), QStringList());
    EXPECT_EQ(scheduler.phase(), Phase::Idle);
}
