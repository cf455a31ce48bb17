/*
 * Drives the update window from an offered version through download and install, and checks what
 * the user sees, what the client is told and when the flow counts as ended. A loopback server
 * supplies the replies, and holding one back freezes the download at a chosen point. The fixture
 * replaces the outside effects with recorders: alerts are confirmed at once, attention requests
 * are listed, and the installer is a function that notes its path. Those hooks are global and
 * capture the fixture, so they are set after the base setup and cleared before the base teardown.
 */
#include "tests/app/services/update/AutoUpdateFixture.h"

#include "tests/support/WaitUntil.h"

#include "app/dialogs/VTRLDialog.h"
#include "app/dialogs/VTRLMessageDialog.h"
#include "app/services/update/widgets/OBAutoUpdateWindow.h"
#include "app/services/update/widgets/VTRLAutoUpdate.h"
#include "platform/plist/Bundle.h"
#include "platform/widgets/Workspace.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString reviewFolder()
{
    const QString folder = QStringLiteral(VANTREL_BUILD_DIR "/Testing/Temporary/update");
    QDir().mkpath(folder);
    return folder;
}

// A client that prepares the install as told and notes the install messages.
class InstallClient : public RecordingUpdateClient
{
public:
    enum class Prepare
    {
        None,    // answers neither preparation
        Waiting, // prepares before answering
        Async,   // prepares after answering
    };
    // Says yes only in its own mode. With the other modes nothing is noted, so the list of calls
    // shows which of the two preparations was accepted.
    bool prepareForUpdateInstall() override
    {
        if (prepare != Prepare::Waiting)
            return false;
        calls << QStringLiteral("prepare");
        return true;
    }
    bool prepareForUpdateInstallAsync() override
    {
        if (prepare != Prepare::Async)
            return false;
        calls << QStringLiteral("prepare later");
        return true;
    }
    // Noted in the same list as the preparations, which lets a test check the order of both with
    // one comparison.
    bool updateInstallFailed() override
    {
        calls << QStringLiteral("failed");
        return true;
    }
    Prepare prepare = Prepare::None;
    QStringList calls;
};

class AutoUpdateInstallFlowTest : public AutoUpdateTest
{
protected:
    void SetUp() override
    {
        AutoUpdateTest::SetUp();
        const QString temporary = fixture.base() + QStringLiteral("/tmp");
        ASSERT_TRUE(QDir().mkpath(temporary));
        // Temporary files placed by TMPDIR land below the fixture's folder. The folder has to
        // exist before the variable points to it.
        environment.set("TMPDIR", QFile::encodeName(temporary));
        VTRLDialog::setTestResponder([this](VTRLDialog& dialog) {
            // Only message dialogs are answered. Their title and text are noted before closing,
            // and closing with the confirm button keeps an alert from waiting for a user.
            if (auto* alert = dynamic_cast<VTRLMessageDialog*>(&dialog)) {
                alerts << alert->title();
                informatives << alert->message();
                alert->close(alert->confirmButton());
            }
        });
        platform::Workspace::setRecordingHook([this](const platform::Workspace::Request& request) {
            // Requests of other kinds are let through to the same answer but not listed, so the
            // list can be compared with exactly the windows that asked for attention.
            if (request.kind == platform::Workspace::RequestKind::RequestUserAttention)
                attention << request.window;
            return true;
        });
        // Nothing is really installed. The tests expect this result to count as a failure, so a
        // run of the installer is followed by the failure message and alert.
        OBAutoUpdate::setInstallerRunner([this](const QString& path) {
            installed << path;
            return 11;
        });
        // Every progress message is shown: the clock moves a second at each look.
        OBAutoUpdate::setProgressClock([this] { return ++seconds; });
        // Replaces the client for the whole fixture. Both the updater and this client are members,
        // so the pointer holds for as long as the updater may use it.
        update.setClientDelegate(&installClient);
    }
    void TearDown() override
    {
        // A test that stopped halfway may leave a download or an open window. It is cancelled
        // while the hooks are still in place, so that an alert or request made by the cancel still
        // meets the recorders.
        if (!update.isIdle())
            update.cancelAutoUpdate();
        OBAutoUpdate::setProgressClock({});
        OBAutoUpdate::setInstallerRunner({});
        platform::Workspace::setRecordingHook({});
        VTRLDialog::setTestResponder({});
        AutoUpdateTest::TearDown();
    }

    // Offers the update at `url` (none when empty) and waits for the window.
    OBAutoUpdateWindow* offer(const QString& url)
    {
        QVariantMap reply{{QStringLiteral("new_version_available"), true},
                          {QStringLiteral("marketing_number"), QStringLiteral("5.1")},
                          {QStringLiteral("build_number"), 1234},
                          {QStringLiteral("changelog"),
                           QStringLiteral("<h3>Version 5.1</h3><p>Faster scans of large folders.</p>")}};
        if (!url.isEmpty())
            reply.insert(QStringLiteral("url"), url);
        // The reply has to be in place before the check runs, because the check reads it.
        answer(replyPlist(reply));
        runCheck(update, true);
        return update.updateWindow();
    }

    VTRLAutoUpdate update;
    InstallClient installClient;
    QStringList alerts;
    QStringList informatives;
    QList<QWidget*> attention;
    QStringList installed;
    double seconds = 0;
};

} // namespace

TEST_F(AutoUpdateInstallFlowTest, DownloadShowsItsProgressThenTheInstallButtonsThenInstallFailsVisibly)
{
    const QByteArray image(300'000, 'z');
    // 300,000 bytes divided by 1024 are 292.97, which is the size the progress text shows below.
    server.setReply("/dl/update.zip", LoopbackHttpServer::Reply::answer(200, image));
    // The signature is held back, so the download stays on its progress view.
    server.setReply("/dl/update.zip.sig", LoopbackHttpServer::Reply::hold(200, "signature"));
    installClient.prepare = InstallClient::Prepare::Async;
    // The application's own bundle: its texts and its icon, as the pictures for review show.
    platform::Bundle::setMainBundlePath(QStringLiteral(VANTREL_APP_BUNDLE));
    OBAutoUpdateWindow* window = offer(server.url(QStringLiteral("dl/update.zip")).toString());
    ASSERT_NE(window, nullptr);
    // The tests wait for a running switch to finish before they click or take a picture, since two
    // control views can be visible during it.
    ASSERT_TRUE(waitUntil([&] { return window->isVisible() && !window->isSwitching(); }));

    window->loadButton->click();
    EXPECT_EQ(window->shownControlsView(), window->controlViewDownloadProgress);
    EXPECT_EQ(window->download_indicator->minimum(), 0);
    EXPECT_EQ(window->download_indicator->maximum(), VTRLAutoUpdate::kProgressSteps);
    // Right after the click no byte has been taken in yet, so the bar is at its start and the text
    // is still empty.
    EXPECT_EQ(window->download_indicator->value(), 0);
    EXPECT_TRUE(window->progressTextField->text().isEmpty());
    ASSERT_NE(update.downloader(), nullptr);

    // One held reply means that the signature has been asked for, which happens after the image
    // has arrived in full. The bar is therefore at its end while the downloader still exists.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1 && !window->isSwitching(); }));
    EXPECT_EQ(window->progressTextField->text(), QStringLiteral("292.97 KB / 292.97 KB"));
    EXPECT_EQ(window->download_indicator->value(), VTRLAutoUpdate::kProgressSteps);
    // A bar part of the way, for the picture.
    update.takeProgress(0.42);
    // 0.42 of the steps is 420, and 0.42 of 300,000 bytes is 126,000, shown as 123.05 KB.
    EXPECT_EQ(window->download_indicator->value(), 420);
    EXPECT_EQ(window->progressTextField->text(), QStringLiteral("123.05 KB / 292.97 KB"));
    EXPECT_TRUE(window->grab().save(reviewFolder() + QStringLiteral("/update-download-progress.png")));

    // With the signature delivered the download completes, the image path is set and the window
    // moves on to the install buttons.
    server.release();
    ASSERT_TRUE(waitUntil([&] { return !update.updateImagePath().isEmpty() && !window->isSwitching(); }));
    EXPECT_EQ(update.downloader(), nullptr);
    EXPECT_EQ(QFileInfo(update.updateImagePath()).fileName(), QStringLiteral("update.zip"));
    EXPECT_EQ(window->shownControlsView(), window->controlViewInstallButtons);
    // Exactly one request for attention is expected, made for this window when the download is
    // done.
    EXPECT_EQ(attention, QList<QWidget*>{window});
    EXPECT_FALSE(update.isIdle());
    EXPECT_TRUE(window->grab().save(reviewFolder() + QStringLiteral("/update-install-buttons.png")));

    // The client prepares later: the install progress waits for it.
    window->installButton->click();
    EXPECT_EQ(window->shownControlsView(), window->controlViewInstallProgress);
    // A Qt progress bar whose minimum and maximum are both 0 shows a busy animation instead of a
    // share.
    EXPECT_EQ(window->install_indicator->maximum(), 0) << "busy";
    EXPECT_TRUE(update.isAsyncPrepare());
    EXPECT_TRUE(installed.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !window->isSwitching(); }));
    EXPECT_TRUE(window->grab().save(reviewFolder() + QStringLiteral("/update-install-progress.png")));

    // The installer runs within this call, so its path can be checked without waiting. The failure
    // message and the alert follow in the same call.
    update.continueInstall();
    EXPECT_EQ(installed, QStringList{update.updateImagePath()});
    EXPECT_EQ(installClient.calls, (QStringList{QStringLiteral("prepare later"), QStringLiteral("failed")}));
    EXPECT_EQ(alerts, QStringList{OBAutoUpdate::localized(QStringLiteral("_AutoUpdateInstallFailed"))});
    // The expected text is built by the same two steps as the real one, so the checks for "%@" and
    // the application's name are what prove that the placeholder was filled.
    const QString informative = OBAutoUpdate::format(
        OBAutoUpdate::localized(QStringLiteral("_AutoUpdateInstallFailedInfo")), {OBAutoUpdate::appName()});
    EXPECT_EQ(informatives, QStringList{informative});
    EXPECT_FALSE(informative.contains(QLatin1String("%@")));
    EXPECT_TRUE(informative.contains(OBAutoUpdate::appName()));
    EXPECT_TRUE(logged(QStringLiteral("Install aborted")));
    EXPECT_EQ(window->shownControlsView(), window->controlViewInstallButtons);
    EXPECT_NE(window->install_indicator->maximum(), 0) << "stopped";
    // The flow has ended although the window is still open, which is why the updater is idle and
    // keeps its window at once.
    EXPECT_TRUE(update.isIdle());
    EXPECT_EQ(update.updateWindow(), window) << "the install buttons stay for another try";
}

// Each round takes one way a client can prepare and compares whether the installer ran inside the
// click, after a later answer, or not at all. Every way ends with the failure alert and the
// install buttons, since a cancel by the client is reported like a failed install.
TEST_F(AutoUpdateInstallFlowTest, TheClientsPreparationDecidesWhetherAndWhenTheInstallerRuns)
{
    enum class Then
    {
        Nothing,
        Continue,
        Cancel
    };
    const struct
    {
        const char* name;
        InstallClient::Prepare prepare;
        Then then;          // what the client does after the click
        bool ranAtTheClick; // the installer ran from within the click
        bool ranInTheEnd;
        QStringList calls;
    } cases[] = {
        {"no preparation", InstallClient::Prepare::None, Then::Nothing, true, true, {"failed"}},
        {"prepared before answering",
         InstallClient::Prepare::Waiting,
         Then::Nothing,
         true,
         true,
         {"prepare", "failed"}},
        {"prepared later",
         InstallClient::Prepare::Async,
         Then::Continue,
         false,
         true,
         {"prepare later", "failed"}},
        {"cancelled while preparing",
         InstallClient::Prepare::Async,
         Then::Cancel,
         false,
         false,
         {"prepare later", "failed"}},
    };
    // One file serves all rounds. The last check of a round needs it to survive the cancel, and
    // the next round hands it over again.
    const QString image = fixture.writeFile(fixture.base() + QStringLiteral("/update.zip"), "zip");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives through all rounds, so the records are emptied to let each round count
        // from nothing.
        alerts.clear();
        installed.clear();
        installClient.calls.clear();
        installClient.prepare = c.prepare;
        OBAutoUpdateWindow* window = offer(server.url(QStringLiteral("dl/update.zip")).toString());
        ASSERT_NE(window, nullptr);
        // Hands over a finished download directly. The load button is never clicked here, so the
        // address in the offer is not fetched.
        update.downloadDone(image);
        window->installButton->click();
        EXPECT_EQ(installed.size(), c.ranAtTheClick ? 1 : 0);
        if (c.then == Then::Continue)
            update.continueInstall();
        else if (c.then == Then::Cancel)
            update.cancelInstallByClient();
        EXPECT_EQ(installed, c.ranInTheEnd ? QStringList{image} : QStringList());
        EXPECT_EQ(installClient.calls, c.calls);
        // The title is the bare key because this test does not switch to the application's bundle
        // with its texts.
        EXPECT_EQ(alerts, QStringList{QStringLiteral("_AutoUpdateInstallFailed")});
        EXPECT_EQ(window->shownControlsView(), window->controlViewInstallButtons);
        EXPECT_TRUE(update.isIdle());
        // A late answer of the client starts nothing.
        update.continueInstall();
        update.cancelInstallByClient();
        EXPECT_EQ(installed.size(), c.ranInTheEnd ? 1 : 0);
        EXPECT_EQ(alerts.size(), 1);
        // The window would otherwise stay open for another try, and the next round needs a new
        // offer.
        update.cancelAutoUpdate();
        EXPECT_EQ(update.updateWindow(), nullptr);
        EXPECT_TRUE(QFileInfo::exists(image)) << "cancel leaves the downloaded update";
    }
}

// Covers two ways a download comes to nothing: an offer without an address, which ends silently,
// and a reply of 404, which shows an alert and leaves an error to read. Both must close the window
// and tell the client once that the flow ended.
TEST_F(AutoUpdateInstallFlowTest, ADownloadThatCannotStartOrFailsClosesTheWindowAndEndsTheFlow)
{
    server.setReply("/dl/gone.zip", LoopbackHttpServer::Reply::answer(404, "not here"));
    const struct
    {
        const char* name;
        const char* path; // null: the reply has no "url"
        QStringList alerts;
    } cases[] = {
        {"no address", nullptr, {}},
        {"not found", "dl/gone.zip", {"_AutoUpdateDownloadFailed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        informatives.clear();
        // The client's counter runs on across rounds, so the check compares the difference, which
        // must be exactly one.
        int ends = installClient.ends;
        OBAutoUpdateWindow* window =
            offer(c.path ? server.url(QString::fromLatin1(c.path)).toString() : QString());
        ASSERT_NE(window, nullptr);
        window->loadButton->click();
        QString partial;
        // Without an address there may be no downloader. The path has to be read now, because the
        // downloader is gone once the flow is idle.
        if (update.downloader())
            partial = update.downloader()->tempFilePath();
        ASSERT_TRUE(waitUntil([&] { return update.isIdle(); }));
        EXPECT_EQ(update.updateWindow(), nullptr);
        EXPECT_EQ(installClient.ends, ends + 1);
        EXPECT_EQ(alerts, c.alerts);
        EXPECT_EQ(update.downloader(), nullptr);
        // An offer without an address is no download error, so there is no status to compare and
        // no partial file to look for.
        if (!c.path) {
            EXPECT_FALSE(update.lastDownloadError());
            continue;
        }
        // Stops the test when no error was kept, since the lines below read through it.
        ASSERT_TRUE(update.lastDownloadError());
        EXPECT_EQ(update.lastDownloadError()->domain, QStringLiteral("StatusCode"));
        EXPECT_EQ(update.lastDownloadError()->code, 404);
        EXPECT_EQ(informatives, QStringList{update.lastDownloadError()->localizedDescription});
        EXPECT_TRUE(logged(QStringLiteral("AUTOUPDATE DOWNLOAD ERROR: ") +
                           update.lastDownloadError()->localizedDescription));
        EXPECT_TRUE(QFileInfo(partial).isFile()) << "what was received stays";
    }
}

TEST_F(AutoUpdateInstallFlowTest, CancelDuringTheDownloadRemovesItsFile)
{
    server.setReply("/dl/update.zip", LoopbackHttpServer::Reply::hold(200, "zip"));
    OBAutoUpdateWindow* window = offer(server.url(QStringLiteral("dl/update.zip")).toString());
    ASSERT_NE(window, nullptr);
    window->loadButton->click();
    ASSERT_NE(update.downloader(), nullptr);
    const QString partial = update.downloader()->tempFilePath();
    EXPECT_TRUE(QFileInfo(partial).isFile());
    // Makes sure that the request has reached the server, so the cancel meets a transfer that is
    // under way and there is a held reply to let go later.
    ASSERT_TRUE(server.waitForRequests(2));
    window->cancelDownloadButton->click();
    EXPECT_FALSE(QFileInfo::exists(partial));
    EXPECT_EQ(update.downloader(), nullptr);
    EXPECT_EQ(update.updateWindow(), nullptr);
    EXPECT_TRUE(update.isIdle());
    // The reply arrives after the cancel and must change nothing. An event that should not happen
    // gives nothing to wait for, so the events run for a fixed time before the checks.
    server.release();
    serveEventsForNegativeCheck(200);
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_TRUE(update.updateImagePath().isEmpty());
}
