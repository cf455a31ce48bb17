// Thousands of files handed to the running application at once (the road of "--files" and
// of the bus hand-over): routed to the Related applications pane and searched by the real
// reverse search, while the main thread goes on serving the window.
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/views/VTRLLoadingIndicator.h"
#include "app/panes/common/PaneOverlays.h"
#include "app/panes/common/VTRLPanePlaceholderView.h"
#include "app/panes/uninstall/VTRLRelatedApplicationsPaneController.h"
#include "app/shell/launch/VTRLMainAppController.h"
#include "app/shell/launch/VTRLMountController.h"
#include "app/shell/model/VTRLPaneControllerClasses.h"
#include "app/shell/pane/VTRLPaneHostingPaneController.h"
#include "core/daemon/VTRLDaemonManager.h"
#include "core/model/VTRLRelatedApplication.h"
#include "core/search/VTRLApplicationsSearchController.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/search/engine/VTRLPathSearchOperationQueue.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/UserDefaults.h"
#include "platform/proc/WorkEvent.h"
#include "tests/app/fixtures/HandOverFixtures.h"
#include "tests/app/fixtures/ShellFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/WaitUntil.h"

#include <QCoreApplication>
#include <QEvent>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// How long the main thread may work between two ticks of a 10 ms timer while the files are
// routed and searched: the window repaints within that. Measured in the thread's processor
// time, so that a loaded machine taking the processor away does not count; a machine busy on
// every core still slows the thread's own work (shared caches), so the bound leaves room, and
// the sanitizers slow it six to eight times (a plain build's longest stretch is about 70 ms on
// a quiet machine and reached 274 ms beside a full parallel test run; it took 1.4 s under the
// address checker and 1.7 s under the thread checker, each beside a full run). The faults
// this guards against kept the thread busy for seconds (sorting and classifying every file
// before the pane opened) up to minutes.
// What the same stretch is in wall-clock time, which only says how loaded the machine was,
// tools/bench/handover reports.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(VANTREL_TSAN)
constexpr qint64 kLongestWorkMs = 3000;
#else
constexpr qint64 kLongestWorkMs = 500;
#endif

// Counts the queued calls and blocks the main thread serves: how often other threads hand
// it work.
class QueuedCallCounter : public QObject
{
public:
    QueuedCallCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~QueuedCallCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall || event->type() == platform::WorkEvent::workType())
            ++m_count;
        return QObject::eventFilter(watched, event);
    }

private:
    int m_count = 0;
};

QStringList rowTitles(const VTRLRelatedApplicationsPaneController& pane)
{
    QStringList titles;
    for (const QVariant& row : pane.relatedAppsController()->arrangedObjects())
        if (const auto application =
                std::dynamic_pointer_cast<VTRLRelatedApplication>(VTRLModelObject::fromVariant(row)))
            titles << QStringLiteral("%1 %2")
                          .arg(application->displayName())
                          .arg(*application->rating(), 0, 'f', 2);
    return titles;
}

} // namespace

TEST(RelatedApplicationsHandOver, ThirtyThousandFilesAreSearchedWhileTheWindowKeepsRepainting)
{
    constexpr int kFiles = 30'000;
    HandOverScene scene(kFiles);
    ASSERT_TRUE(scene.failure().isEmpty()) << scene.failure().toStdString();

    // From the hand-over on, through the routing, the opening of the pane and the search.
    TickProbe probe;
    VTRLRelatedApplicationsPaneController* pane = scene.handOver();
    ASSERT_NE(pane, nullptr);
    // From here on the files are searched.
    QueuedCallCounter calls;
    ASSERT_NE(pane->loadingIndicator(), nullptr);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(" [0-9,]+ of 30,000$"))
                    .match(pane->loadingIndicator()->text())
                    .hasMatch())
        << pane->loadingIndicator()->text().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !pane->loadingIndicator(); }, 600'000));
    // The figure itself, for comparing builds and machines.
    RecordProperty("longestWorkMs", int(probe.longestWorkMs()));
    EXPECT_LT(probe.longestWorkMs(), kLongestWorkMs);
    EXPECT_LT(calls.count(), kFiles / 10) << "the search hands its answers over in batches, not file by file";

    EXPECT_EQ(rowTitles(*pane), (QStringList{"Editor 0.10", "Viewer 0.90"}));
    EXPECT_FALSE(PaneOverlays::isShown(pane->placeholderView()));
}
