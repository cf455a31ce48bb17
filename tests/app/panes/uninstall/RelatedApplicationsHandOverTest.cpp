// Thousands of files handed to the running application at once (the road of "--files" and
// of the bus hand-over): routed to the Related applications pane and searched by the real
// reverse search, while the main thread goes on serving the window.
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/views/VTRLLoadingIndicator.h"
#include "app/operations/VTRLKwivoAuxiliaries.h"
#include "app/panes/common/PaneOverlays.h"
#include "app/panes/common/VTRLPanePlaceholderView.h"
#include "app/panes/uninstall/VTRLRelatedApplicationsPaneController.h"
#include "app/shell/launch/VTRLMainAppController.h"
#include "app/shell/launch/VTRLMountController.h"
#include "app/shell/model/VTRLPaneControllerClasses.h"
#include "app/shell/pane/VTRLPaneHostingPaneController.h"
#include "core/daemon/VTRLDaemonManager.h"
#include "core/search/VTRLApplicationsSearchController.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/search/engine/VTRLPathSearchOperationQueue.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/UserDefaults.h"
#include "platform/proc/WorkEvent.h"
#include "tests/app/fixtures/ShellFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/WaitUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// How long the main thread may work between two ticks of a 10 ms timer while the files are
// routed and searched: the window repaints within that. Measured in the thread's processor
// time, so that a loaded machine taking the processor away does not count; a machine busy on
// every core still slows the thread's own work (shared caches), so the bound leaves room, and
// the sanitizers slow it six to eight times (a plain build's longest stretch, about 220 ms on
// a busy machine, took 1.4 s under the address checker and 1.7 s under the thread checker,
// each beside a full parallel test run). The faults this guards against kept the thread busy
// for seconds (sorting and classifying every file before the pane opened) up to minutes.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(VANTREL_TSAN)
constexpr qint64 kLongestWorkMs = 3000;
#else
constexpr qint64 kLongestWorkMs = 250;
#endif
// And in wall-clock time, which a loaded machine stretches: a bound that only a blocked
// thread (waiting for a lock, say) reaches.
constexpr qint64 kLongestGapMs = 10 * kLongestWorkMs;

// The processor time the calling thread has used, in milliseconds.
qint64 threadProcessorMs()
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1'000'000;
}

// A 10 ms timer on the main thread that records the longest time between two of its ticks,
// in wall-clock time and in the thread's processor time.
class TickProbe
{
public:
    TickProbe()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            const qint64 work = threadProcessorMs();
            m_longestGapMs = std::max(m_longestGapMs, now - m_lastTickMs);
            m_longestWorkMs = std::max(m_longestWorkMs, work - m_lastWorkMs);
            m_lastTickMs = now;
            m_lastWorkMs = work;
        });
        m_clock.start();
        m_lastWorkMs = threadProcessorMs();
        m_timer.start();
    }
    qint64 longestGapMs() const { return m_longestGapMs; }
    qint64 longestWorkMs() const { return m_longestWorkMs; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastTickMs = 0;
    qint64 m_longestGapMs = 0;
    qint64 m_lastWorkMs = 0;
    qint64 m_longestWorkMs = 0;
};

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
    FixtureTree fx;
    platform::Bundle::setMainBundlePath(QStringLiteral(VANTREL_APP_BUNDLE));
    platform::UserDefaults::setStandardDomain(QStringLiteral("com.example.handover"));
    platform::UserDefaults::standard().setValue(QStringLiteral("AskForKwivoUsage"), 0);
    VTRLKwivoAuxiliaries::enableKwivo(false);
    fx.makeApplication(fx.path(QStringLiteral("/Applications")), QStringLiteral("Editor"),
                       QStringLiteral("org.example.editor"));
    fx.makeApplication(fx.path(QStringLiteral("/Applications")), QStringLiteral("Viewer"),
                       QStringLiteral("org.example.viewer"));
    {
        // The applications list that the lookups read, complete before the files arrive.
        auto* applications = VTRLBasePathSearchController::controller<VTRLApplicationsSearchController>();
        applications->startSearch();
        ASSERT_TRUE(waitUntil([&] {
            return !applications->isRunning() && !applications->isGatheringApplications() &&
                   VTRLPathSearchControllerManager::manager()->ioOperationQueue()->operationCount() == 0;
        }));
    }
    ShellFixtures::TestMainWindow main;
    VTRLPaneControllerClasses::registerClass<VTRLPaneHostingPaneController>(
        QStringLiteral("VTRLPaneHostingPaneController"));
    VTRLPaneControllerClasses::registerClass<VTRLRelatedApplicationsPaneController>(
        QStringLiteral("VTRLRelatedApplicationsPaneController"));
    ASSERT_TRUE(serveWhatIsQueued()); // the window's first pane
    // The item router the started application makes, behind the main controller.
    VTRLMountController router;
    main.controller->setMountHooks([&router](const QList<QUrl>& urls) { return router.canMountURLs(urls); },
                                   [&router](const QList<QUrl>& urls) { router.mountURLs(urls); });

    // Files whose short names name no application, one named like an application and one
    // preference file of another's identifier.
    constexpr int kFiles = 30'000;
    const QString folder = fx.mkdir(fx.homePath(QStringLiteral("Handed")));
    QStringList paths;
    paths.reserve(kFiles);
    for (int i = 0; i < kFiles - 2; ++i)
        paths << folder + QStringLiteral("/%1.dat").arg(i, 4, 36, QLatin1Char('0'));
    paths << folder + QStringLiteral("/Editor.txt") << folder + QStringLiteral("/org.example.viewer.plist");
    for (const QString& path : paths) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0) << path.toStdString();
        ::close(fd);
    }

    // From the hand-over on, through the routing, the opening of the pane and the search.
    TickProbe probe;
    main.controller->inspect(paths);
    VTRLRelatedApplicationsPaneController* pane = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        VTRLPaneHostingPaneController* group = VTRLPaneHostingPaneController::activeGroupPane();
        pane = group ? dynamic_cast<VTRLRelatedApplicationsPaneController*>(group->activePaneController())
                     : nullptr;
        return pane != nullptr;
    }));
    // From here on the files are searched.
    QueuedCallCounter calls;
    ASSERT_NE(pane->loadingIndicator(), nullptr);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(" [0-9,]+ of 30,000$"))
                    .match(pane->loadingIndicator()->text())
                    .hasMatch())
        << pane->loadingIndicator()->text().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !pane->loadingIndicator(); }, 600'000));
    // The figures themselves, for comparing builds and machines.
    RecordProperty("longestWorkMs", int(probe.longestWorkMs()));
    RecordProperty("longestGapMs", int(probe.longestGapMs()));
    EXPECT_LT(probe.longestWorkMs(), kLongestWorkMs);
    EXPECT_LT(probe.longestGapMs(), kLongestGapMs);
    EXPECT_LT(calls.count(), kFiles / 10) << "the search hands its answers over in batches, not file by file";

    EXPECT_EQ(rowTitles(*pane), (QStringList{"Editor 0.10", "Viewer 0.90"}));
    EXPECT_FALSE(PaneOverlays::isShown(pane->placeholderView()));

    main.controller->setMountHooks({}, {});
    main.window->close();
    serveWhatIsQueued();
    VTRLPathSearchControllerManager::destroy();
    VTRLDaemonManager::destroy();
    platform::UserDefaults::setStandardDomain(QString());
    platform::Bundle::setMainBundlePath(QString());
}
