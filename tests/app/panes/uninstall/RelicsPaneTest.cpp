/*
 * Tests of the relics pane: how consent, search results, the placeholders, the reload button and
 * the group row's spinner follow one another. RelicsPaneFixture puts a fake search into the
 * manager, and the test publishes relics with addResult() and ends a run with finish(). Most tests
 * open the pane directly in a plain container; two go through the main window's switcher, because
 * they need the group pane around it. What the pane does within a call is checked at once, and
 * what arrives through a thread or the event loop is awaited with waitUntil(). Before checking
 * that something did not happen, tests serve the event queue, so that a late effect would show.
 */
#include "app/kit/views/VTRLBarHostingScrollView.h"
#include "app/kit/views/VTRLBarView.h"
#include "app/kit/views/VTRLButtonBar.h"
#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/kit/views/VTRLLoadingIndicator.h"
#include "app/operations/VTRLKwivoAuxiliaries.h"
#include "app/panes/common/PaneOverlays.h"
#include "app/panes/common/VTRLPanePlaceholderView.h"
#include "app/panes/uninstall/VTRLRelicColumnView.h"
#include "app/panes/uninstall/VTRLRelicContentView.h"
#include "app/panes/uninstall/VTRLRelicEntryView.h"
#include "app/panes/uninstall/VTRLRelicsContainerView.h"
#include "app/panes/uninstall/VTRLRelicsPaneController.h"
#include "app/preferences/OBPreferenceWindowController.h"
#include "app/shell/model/VTRLPaneControllerClasses.h"
#include "app/shell/pane/VTRLPaneHostingPaneController.h"
#include "core/icons/VTRLIcon.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "platform/plist/UserDefaults.h"
#include "tests/app/fixtures/KitCellFixtures.h"
#include "tests/app/fixtures/PaneTestSeams.h"
#include "tests/app/fixtures/ShellFixtures.h"
#include "tests/app/panes/uninstall/RelicsFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/WaitUntil.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTest>

#include <gtest/gtest.h>

using RelicsFixtures::FakeRelicsSearch;
using RelicsFixtures::relic;
using RelicsFixtures::relicApplication;

namespace {

// Records what the pane asks of the preferences window.
class RecordingPreferences : public OBPreferenceWindowController
{
public:
    // Both calls write to one list, so a test can check their order too: the window opens first,
    // then a pane in it is selected.
    QStringList log;
    void open() override { log << QStringLiteral("open"); }
    void selectOBPrefPaneWithIdentifier(const QString& identifier) override { log << identifier; }
};

// A main window whose panes are the group panes, the relics pane and a recording
// Applications pane; a fake relics search; the consent in a home of its own; the test
// seams (statistics, dialogs answered).
struct RelicsPaneFixture
{
    // Declared first and so destroyed last: the files that storedRelic() writes lie in this tree.
    FixtureTree fx;
    ShellFixtures::TestMainWindow main;
    RelicsFixtures::StringTableBundle strings;
    PaneTestSeams seams;
    RecordingPreferences preferences;
    // Owned by the manager; the pointer is good until the destructor destroys the manager.
    FakeRelicsSearch* search = nullptr;
    QWidget container;

    explicit RelicsPaneFixture(bool consent)
    {
        // The domain is switched before the consent is set, so that what is stored from here on
        // goes to the test's own domain.
        platform::UserDefaults::setStandardDomain(QStringLiteral("com.example.relics"));
        VTRLKwivoAuxiliaries::enableKwivo(consent);
        // Installed before any pane is made, so that the panes find the fake in the manager.
        search = FakeRelicsSearch::install();
        main.controller->setPreferencesWindowController(&preferences);
        VTRLPaneControllerClasses::registerClass<VTRLPaneHostingPaneController>(
            QStringLiteral("VTRLPaneHostingPaneController"));
        VTRLPaneControllerClasses::registerClass<VTRLRelicsPaneController>(
            QStringLiteral("VTRLRelicsPaneController"));
        // The recording pane takes the name of the Applications pane, so inspecting an application
        // leaves a log line with its identifier.
        VTRLPaneControllerClasses::registerClass<RelicsFixtures::InspectedApplicationsPane>(
            QStringLiteral("VTRLApplicationsPaneController"));
        // A short delay lets the spinner of a group row appear almost at once, so the tests need
        // not wait for it.
        VTRLPaneHostingPaneController::setProgressIndicatorDelay(std::chrono::milliseconds(1));
        // The log is not part of the fixture and may still hold the lines of an earlier test.
        ShellFixtures::paneLog().clear();
        container.resize(800, 500);
        container.show();
    }
    ~RelicsPaneFixture()
    {
        // Lets a run that a test left waiting come to its end before the manager goes.
        search->finish();
        // preferences is destroyed before main, so the controller must let go of it here.
        main.controller->setPreferencesWindowController(nullptr);
        VTRLPaneHostingPaneController::setProgressIndicatorDelay(std::chrono::milliseconds(0));
        // Takes the fake search along, so that the next fixture's install() makes a fresh one;
        // search dangles from here on.
        VTRLPathSearchControllerManager::destroy();
        platform::UserDefaults::setStandardDomain(QString());
    }

    VTRLPaneDescriptionPtr description() const
    {
        return main.switcher->paneDescriptionForPath(QStringLiteral("more.freeDiskSpace.relics"));
    }
    // A pane made in the fixture's container, as a group pane makes its members.
    std::unique_ptr<VTRLRelicsPaneController> open()
    {
        // The caller owns the pane. Tests declare it after the fixture, so it is destroyed while
        // the container and the search still exist.
        return std::make_unique<VTRLRelicsPaneController>(&container, description());
    }
    // The pane is told first and destroyed afterwards, since willBeClosed() is what stops its
    // search and drops the button bindings.
    static void close(std::unique_ptr<VTRLRelicsPaneController>& pane)
    {
        pane->willBeClosed();
        pane.reset();
    }
    // A relic whose file exists in the home's preferences.
    std::shared_ptr<VTRLRelic> storedRelic(const QString& identifier, bool possible = false,
                                           const QList<VTRLApplicationBundlePtr>& applications = {})
    {
        // com.example.one gives Library/Preferences/com.example.one.plist in the test's home. The
        // file has to exist, because a reopened pane leaves out known relics whose file is gone.
        const QString path =
            fx.home() + QStringLiteral("/Library/Preferences/") + identifier + QStringLiteral(".plist");
        fx.writeFile(path, "<plist/>");
        // Without applications given, the relic gets a single one with the identifier of the file.
        return relic(QUrl::fromLocalFile(path),
                     applications.isEmpty() ? QList<VTRLApplicationBundlePtr>{relicApplication(identifier)}
                                            : applications,
                     possible);
    }
    qint64 counter(const char* key) const { return seams.stats().counterForStatsKey(QLatin1String(key)); }
};

// The number of relics the list shows, one content view for each.
int blocks(const VTRLRelicsPaneController& pane)
{
    return int(pane.relicsView()->contentViews().size());
}

// False also while the pane has no reload button yet, so a false result does not tell a missing
// button from a disabled one.
bool reloadEnabled(const VTRLRelicsPaneController& pane)
{
    return pane.reloadButton() && pane.reloadButton()->isEnabled();
}

} // namespace

// Without consent the pane must neither search nor count a search. Giving consent while the pane
// is open must start one without reopening.
TEST(RelicsPane, WithoutConsentOnlyThePlaceholderShowsAndGivingItStartsTheSearch)
{
    RelicsPaneFixture fixture(false);
    auto pane = fixture.open();
    ASSERT_EQ(pane->view()->objectName(), QStringLiteral("RelicsPane"));
    EXPECT_TRUE(PaneOverlays::isShown(pane->kwivoPlaceholderView()));
    EXPECT_EQ(pane->kwivoPlaceholderView()->geometry(), pane->view()->rect());
    EXPECT_EQ(pane->kwivoPlaceholderView()->info(), fixture.strings.text("_RELICS_PANE_KWIVO_INFO_"));
    EXPECT_EQ(pane->loadingIndicator(), nullptr);
    // Gives a search queued by mistake the chance to start before its absence is checked.
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_FALSE(fixture.search->isRunning());
    EXPECT_EQ(fixture.search->runs(), 0);
    EXPECT_FALSE(reloadEnabled(*pane));
    EXPECT_EQ(fixture.counter("relicsSearchCount"), 0);
    // The picture is saved to be looked at; nothing compares it.
    pane->view()->grab().save(RelicsFixtures::reviewFolder() + QStringLiteral("/relics-pane-consent.png"));

    // Its button leads to the general preferences.
    pane->kwivoPlaceholderView()->button()->click();
    EXPECT_EQ(fixture.preferences.log, (QStringList{"open", "GeneralPreferencePane"}));

    // Consent given meanwhile: the placeholder goes, the search starts.
    VTRLKwivoAuxiliaries::enableKwivo(true);
    // These checks do not wait: the pane reacts to the change of consent within the call that
    // makes it.
    EXPECT_FALSE(PaneOverlays::isShown(pane->kwivoPlaceholderView()));
    ASSERT_NE(pane->loadingIndicator(), nullptr);
    EXPECT_EQ(pane->loadingIndicator()->text(), fixture.strings.text("_RELICS_PANE_SCAN_LABEL_"));
    EXPECT_TRUE(fixture.search->isRunning());
    // isRunning() is true as soon as the search is started, but runs() goes up only when search()
    // is entered, which can be a little later.
    EXPECT_TRUE(waitUntil([&] { return fixture.search->runs() == 1; }));
    // Still disabled while the search runs.
    serveWhatIsQueued();
    EXPECT_FALSE(reloadEnabled(*pane));
    fixture.search->finish();
    EXPECT_TRUE(waitUntil([&] { return reloadEnabled(*pane); }));
}

// Once relics are on show, withdrawing consent affects the reload button alone: the list stays,
// and the placeholder that covers a pane without consent does not come.
TEST(RelicsPane, ConsentWithdrawnAndGivenAgainShowsEachRelicOnceAndReloadFollowsIt)
{
    RelicsPaneFixture fixture(true);
    auto pane = fixture.open();
    EXPECT_EQ(fixture.counter("relicsSearchCount"), 1);
    ASSERT_NE(pane->loadingIndicator(), nullptr);
    fixture.search->addResult(fixture.storedRelic(QStringLiteral("com.example.one")));
    fixture.search->addResult(fixture.storedRelic(QStringLiteral("com.example.two")));
    ASSERT_TRUE(waitUntil([&] { return blocks(*pane) == 2; }));
    // The first result takes the loading indicator away.
    EXPECT_EQ(pane->loadingIndicator(), nullptr);
    fixture.search->finish();
    ASSERT_TRUE(waitUntil([&] { return reloadEnabled(*pane); }));

    VTRLKwivoAuxiliaries::enableKwivo(false);
    EXPECT_EQ(blocks(*pane), 2);
    EXPECT_FALSE(PaneOverlays::isShown(pane->kwivoPlaceholderView()));
    // Awaited, unlike the list above, because the button follows the consent with a delay.
    EXPECT_TRUE(waitUntil([&] { return !reloadEnabled(*pane); }));
    EXPECT_EQ(pane->valueForKey(QStringLiteral("kwivoEnabled")), QVariant(false));

    VTRLKwivoAuxiliaries::enableKwivo(true);
    // Two blocks and not four: giving consent again must not add the known relics a second time.
    EXPECT_EQ(blocks(*pane), 2);
    EXPECT_EQ(pane->loadingIndicator(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return reloadEnabled(*pane); }));
    EXPECT_EQ(pane->valueForKey(QStringLiteral("kwivoEnabled")), QVariant(true));
    // A key the pane does not know gives an invalid QVariant.
    EXPECT_EQ(pane->valueForKey(QStringLiteral("somethingElse")), QVariant());
    // Still the one search counted on opening; consent given again does not count another.
    EXPECT_EQ(fixture.counter("relicsSearchCount"), 1);
}

TEST(RelicsPane, ASearchThatFindsNothingEndsWithThePlaceholderAndReloadEnabled)
{
    RelicsPaneFixture fixture(true);
    auto pane = fixture.open();
    ASSERT_NE(pane->loadingIndicator(), nullptr);
    // While the search runs, an empty list is no result yet, so the placeholder must stay away.
    EXPECT_FALSE(PaneOverlays::isShown(pane->placeholderView()));
    fixture.search->finish();
    ASSERT_TRUE(waitUntil([&] { return PaneOverlays::isShown(pane->placeholderView()); }));
    EXPECT_EQ(pane->loadingIndicator(), nullptr);
    EXPECT_EQ(pane->placeholderView()->info(), fixture.strings.text("_PANE_PLACEHOLDER_VIEW_NO_RESULTS_"));
    // Over the list, clear of the bar.
    const QRect host = pane->scrollView()->geometry();
    // The placeholder has the origin and width of the scroll view but ends above the bar: a view
    // 500 high with a bar of 30 would leave 470.
    EXPECT_EQ(pane->placeholderView()->geometry(),
              QRect(host.topLeft(), QSize(host.width(), host.height() - pane->scrollView()->barHeight())));
    // Awaited separately, since the button may be updated later than the placeholder.
    EXPECT_TRUE(waitUntil([&] { return reloadEnabled(*pane); }));
    // The placeholder sits between the list and anything laid over the pane later.
    const QObjectList children = pane->view()->children();
    // In Qt a later child is drawn above an earlier one, so the placeholder covers the list, and a
    // widget added afterwards covers the placeholder.
    EXPECT_GT(children.indexOf(pane->placeholderView()), children.indexOf(pane->scrollView()));
}

// Reopening uses the results the search still holds, leaves out those whose file no longer exists,
// and starts another run that the statistics do not count.
TEST(RelicsPane, ReopenedAfterARunTheKnownRelicsShowAtOnceLessTheFilesGoneAndTheRunIsCountedOnce)
{
    RelicsPaneFixture fixture(true);
    auto pane = fixture.open();
    const auto kept = fixture.storedRelic(QStringLiteral("com.example.kept"));
    const auto deleted = fixture.storedRelic(QStringLiteral("com.example.deleted"));
    fixture.search->addResult(kept);
    fixture.search->addResult(deleted);
    fixture.search->finish();
    // Both are awaited: the run must be over before the pane is closed, and both relics must have
    // been shown for the later count of one to mean anything.
    ASSERT_TRUE(waitUntil([&] { return !fixture.search->isRunning() && blocks(*pane) == 2; }));

    // Deleted elsewhere: the open pane keeps showing it.
    ASSERT_TRUE(QFile::remove(deleted->url().toLocalFile()));
    serveWhatIsQueued();
    EXPECT_EQ(blocks(*pane), 2);
    RelicsPaneFixture::close(pane);
    EXPECT_FALSE(fixture.search->isRunning());

    pane = fixture.open();
    // Checked without serving events: the kept relic has to be there as soon as the pane is made.
    ASSERT_EQ(blocks(*pane), 1);
    EXPECT_EQ(pane->relicsView()->contentViews().first()->relic()->url(), kept->url());
    EXPECT_EQ(pane->loadingIndicator(), nullptr);
    EXPECT_TRUE(fixture.search->isRunning());
    EXPECT_TRUE(waitUntil([&] { return fixture.search->runs() == 2; }));
    // Two runs have begun by now, but the counter stays at 1.
    EXPECT_EQ(fixture.counter("relicsSearchCount"), 1);
    // A result the run publishes again is not shown twice.
    fixture.search->addResult(kept);
    fixture.search->finish();
    ASSERT_TRUE(waitUntil([&] { return !fixture.search->isRunning(); }));
    // The queue is served after the run has ended, so that a second block for the same relic would
    // be there before the count.
    serveWhatIsQueued();
    EXPECT_EQ(blocks(*pane), 1);
}

// A reload starts from nothing: shown relics and held results go, the loading indicator returns
// and another run begins.
TEST(RelicsPane, ReloadStopsForgetsEmptiesAndSearchesAgain)
{
    RelicsPaneFixture fixture(true);
    auto pane = fixture.open();
    fixture.search->addResult(fixture.storedRelic(QStringLiteral("com.example.a")));
    fixture.search->finish();
    ASSERT_TRUE(waitUntil([&] { return reloadEnabled(*pane) && blocks(*pane) == 1; }));
    // The bar, made while its holder had no size yet, fills the holder shown.
    EXPECT_TRUE(waitUntil([&] {
        const QRect holder = pane->scrollView()->barView()->rect();
        return !holder.isEmpty() && pane->buttonBar()->geometry() == holder &&
               pane->buttonBar()->rect().contains(pane->reloadButton()->geometry());
    })) << pane->buttonBar()->geometry().width()
        << "x" << pane->buttonBar()->geometry().height();

    // The click is handled within the call, so the empty list, the empty results and the restarted
    // search can be checked at once.
    pane->reloadButton()->click();
    EXPECT_EQ(blocks(*pane), 0);
    EXPECT_TRUE(fixture.search->results().empty());
    EXPECT_NE(pane->loadingIndicator(), nullptr);
    EXPECT_FALSE(PaneOverlays::isShown(pane->placeholderView()));
    EXPECT_TRUE(fixture.search->isRunning());
    EXPECT_TRUE(waitUntil([&] { return fixture.search->runs() == 2; }));
    // The button is awaited, as its state follows the running search with a delay.
    EXPECT_TRUE(waitUntil([&] { return !reloadEnabled(*pane); }));

    fixture.search->addResult(fixture.storedRelic(QStringLiteral("com.example.b")));
    // One block and not two: com.example.a was forgotten by the reload, and com.example.b alone
    // was published since.
    ASSERT_TRUE(waitUntil([&] { return blocks(*pane) == 1; }));
    EXPECT_EQ(pane->loadingIndicator(), nullptr);
    fixture.search->finish();
    EXPECT_TRUE(waitUntil([&] { return reloadEnabled(*pane); }));
    // Like reopening, reloading does not raise the counter.
    EXPECT_EQ(fixture.counter("relicsSearchCount"), 1);

    // Closing drops the button's bindings and stops the search without waiting for it.
    pane->reloadButton()->click();
    ASSERT_TRUE(fixture.search->isRunning());
    pane->willBeClosed();
    EXPECT_TRUE(pane->buttonBar()->buttons().isEmpty());
    EXPECT_FALSE(fixture.search->isRunning());
}

// This test goes through the switcher, because inspecting has to lead from the relics pane to
// another pane of the same window.
TEST(RelicsPane, InspectingAnApplicationCountsAndOpensItInTheApplicationsPane)
{
    RelicsPaneFixture fixture(true);
    // The window's first pane (of no class here) comes first.
    ASSERT_TRUE(serveWhatIsQueued());
    fixture.main.switcher->selectPaneForPath(QStringLiteral("more.freeDiskSpace.relics"));
    QPointer<VTRLPaneHostingPaneController> group;
    VTRLRelicsPaneController* pane = nullptr;
    // The pane is looked up afresh on each try, since the group and its member appear only after
    // the selection. Waiting for both slides to end keeps the click below from landing on a moving
    // view.
    ASSERT_TRUE(waitUntil([&] {
        group = VTRLPaneHostingPaneController::activeGroupPane();
        pane = group ? dynamic_cast<VTRLRelicsPaneController*>(group->activePaneController()) : nullptr;
        return pane && !group->slideAnimation() && !fixture.main.switcher->isSliding();
    }));
    // The group pane's row shows the spinner until the search stops.
    const QString id = QStringLiteral("relics");
    EXPECT_TRUE(waitUntil([&] { return group->identifiers().contains(id); }));
    // One file with two applications, so that the click can tell whether the entry under the mouse
    // is taken or simply the first.
    fixture.search->addResult(fixture.storedRelic(QStringLiteral("com.example.shared"), false,
                                                  {relicApplication(QStringLiteral("com.example.first")),
                                                   relicApplication(QStringLiteral("com.example.second"))}));
    ASSERT_TRUE(waitUntil([&] { return blocks(*pane) == 1; }));
    EXPECT_TRUE(group->identifiers().contains(id));
    fixture.search->finish();
    // Both are asked for: a spinner still waiting for its delay would not be in identifiers() yet
    // and could appear afterwards.
    ASSERT_TRUE(waitUntil(
        [&] { return !group->identifiers().contains(id) && !group->hasPendingProgressIndicator(id); }));

    VTRLRelicEntryView* applications =
        pane->relicsView()->contentViews().first()->rightColumnView()->entryView();
    // Index 1 is com.example.second. The point is in the coordinates of the entry view, which is
    // also the widget that gets the click.
    const QPoint second = applications->inspectButtonRectForEntryAtIndex(1).center().toPoint();
    QTest::mouseClick(applications, Qt::LeftButton, {}, second);
    EXPECT_EQ(fixture.counter("relicsInspectCount"), 1);
    // The recording pane logs "made applications", and InspectedApplicationsPane adds " with " and
    // the identifier it was handed.
    EXPECT_TRUE(
        ShellFixtures::paneLog().contains(QStringLiteral("made applications with com.example.second")))
        << ShellFixtures::paneLog().join(QStringLiteral("; ")).toStdString();
}

// An application with a download address gets its icon from a local server, and the arrival of the
// picture must repaint the entry without any other cause.
TEST(RelicsPane, ApplicationIconsAreDownloadedAndTheirArrivalRedrawsTheList)
{
    RelicsPaneFixture fixture(true);
    LoopbackHttpServer server;
    QImage red(64, 64, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    // The reply is held back until release(), which leaves time to look at the entry while its
    // picture is still missing.
    server.setReply("/icons/one.png", LoopbackHttpServer::Reply::hold(200, png));

    auto pane = fixture.open();
    pane->view()->resize(800, 500);
    auto downloaded = relicApplication(QStringLiteral("com.example.one"), {{"en", "One"}});
    downloaded->setIconDownloadURL(server.url(QStringLiteral("/icons/one.png")));
    auto plain = relicApplication(QStringLiteral("com.example.two"), {{"en", "Two"}});
    auto possible = relicApplication(QStringLiteral("com.example.three"), {{"en", "Three"}});
    // Three relics share three applications: plain belongs to two of them, and downloaded, the one
    // with an address, comes first in the first relic.
    fixture.search->addResult(
        fixture.storedRelic(QStringLiteral("com.example.one"), false, {downloaded, plain}));
    fixture.search->addResult(fixture.storedRelic(QStringLiteral("com.example.three"), true, {possible}));
    fixture.search->addResult(fixture.storedRelic(QStringLiteral("com.example.two"), false, {plain}));
    ASSERT_TRUE(waitUntil([&] { return blocks(*pane) == 3; }));
    fixture.search->finish();

    // The icon object exists once the download is asked for, though its image is still null; an
    // application without an address gets none.
    ASSERT_NE(downloaded->icon(), nullptr);
    EXPECT_EQ(plain->icon(), nullptr);
    ASSERT_TRUE(server.waitForRequests(1));
    VTRLRelicEntryView* entries = pane->relicsView()->contentViews().first()->rightColumnView()->entryView();
    // Makes sure that the icon rectangle of row 0 used below belongs to the downloaded
    // application.
    ASSERT_EQ(entries->entries().first().representedObject, downloaded);
    const QPoint iconPoint = VTRLRelicEntryView::iconRect(0).center().toPoint();
    // The placeholder until the picture is there.
    EXPECT_NE(entries->grab().toImage().pixelColor(iconPoint), QColor(Qt::red));

    // Counts the paint events of the watched view. Returning false passes them on, so the view
    // still draws itself.
    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    // Installed after the grab above, because grab() paints the view too and would be counted.
    entries->installEventFilter(&counter);
    // Paints already queued are served before the count is noted, so that a later increase comes
    // from the arrival of the picture.
    serveWhatIsQueued();
    const int before = counter.paints;
    server.release();
    // The image is awaited first and the repaint second; grabbing before both could still find the
    // placeholder.
    ASSERT_TRUE(waitUntil([&] { return !downloaded->icon()->image().isNull(); }));
    EXPECT_TRUE(waitUntil([&] { return counter.paints > before; }));
    EXPECT_TRUE(
        KitCellFixtures::nearColor(entries->grab().toImage().pixelColor(iconPoint), QColor(Qt::red), 4));
    entries->removeEventFilter(&counter);
    pane->view()->grab().save(RelicsFixtures::reviewFolder() + QStringLiteral("/relics-pane.png"));
}

// The search is never finished here, so the spinner can go only because the pane is left.
TEST(RelicsPane, LeavingThePaneDuringASearchStopsTheSpinnerInItsGroupRow)
{
    RelicsPaneFixture fixture(true);
    // The neighbouring pane is a recording one, which gives the group something to switch to.
    VTRLPaneControllerClasses::registerClass<ShellFixtures::RecordingPane>(
        QStringLiteral("VTRLMobileDeviceBackupsPaneController"));
    ASSERT_TRUE(serveWhatIsQueued());
    fixture.main.switcher->selectPaneForPath(QStringLiteral("more.freeDiskSpace.relics"));
    QPointer<VTRLPaneHostingPaneController> group;
    ASSERT_TRUE(waitUntil([&] {
        group = VTRLPaneHostingPaneController::activeGroupPane();
        return group && dynamic_cast<VTRLRelicsPaneController*>(group->activePaneController());
    }));
    const QString id = QStringLiteral("relics");
    // The spinner must have appeared first, or its absence at the end would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return group->identifiers().contains(id); }));

    fixture.main.switcher->selectPaneForPath(QStringLiteral("more.freeDiskSpace.mobileDeviceBackups"));
    // The leaving member is closed once it has slid out.
    ASSERT_TRUE(waitUntil([&] {
        return !dynamic_cast<VTRLRelicsPaneController*>(group->activePaneController()) &&
               !group->prevPaneController();
    }));
    // Both panes are members of the same group, so group still points to the row that showed the
    // spinner.
    EXPECT_FALSE(fixture.search->isRunning());
    EXPECT_FALSE(group->identifiers().contains(id));
    // A spinner waiting for its delay must be gone too, or it would appear for a pane that is no
    // longer open.
    EXPECT_FALSE(group->hasPendingProgressIndicator(id));
}
