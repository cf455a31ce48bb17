/*
 * Tests the update window itself: button sizes after localizing, the Escape key, the animated
 * change between control views, the content of an offer and the question about the system profile.
 * Some tests build a bare window and call it directly, while others let an updater run a check
 * against a prepared reply and then look at the window it opened. Title widths come from a table
 * where exact pixels matter, so the results don't depend on the fonts of the machine. The hooks
 * for dialogs and widths are global and are reset after each test.
 */
#include "tests/app/services/update/AutoUpdateFixture.h"

#include "tests/support/WaitUntil.h"

#include "app/dialogs/VTRLDialog.h"
#include "app/dialogs/VTRLMessageDialog.h"
#include "app/services/update/widgets/OBAutoUpdateWindow.h"
#include "app/services/update/widgets/VTRLAutoUpdate.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/UserDefaults.h"

#include <QDir>
#include <QHash>
#include <QSignalSpy>
#include <QTest>

namespace {

// Titles measured by a table instead of a font: each key's width.
void measureTitles(const QHash<QString, qreal>& widths)
{
    // The table is copied into the function, because the window keeps using it after this call has
    // returned. A title that is not in the table counts as 10 wide, which leaves its button at the
    // smallest width.
    OBAutoUpdateWindow::setTitleWidthMeasure(
        [widths](const QFont&, const QString& title) { return widths.value(title, 10); });
}

QString reviewFolder()
{
    const QString folder = QStringLiteral(VANTREL_BUILD_DIR "/Testing/Temporary/update");
    QDir().mkpath(folder);
    return folder;
}

QVariantMap offer(const QString& changeLog)
{
    // The marketing number is what the window shows, while the build number is what Skip stores.
    return {{QStringLiteral("new_version_available"), true},
            {QStringLiteral("marketing_number"), QStringLiteral("2.1")},
            {QStringLiteral("build_number"), 1234},
            {QStringLiteral("changelog"), changeLog}};
}

class AutoUpdateWindowTest : public AutoUpdateTest
{
protected:
    void SetUp() override
    {
        AutoUpdateTest::SetUp();
        // Every alert is answered at once.
        VTRLDialog::setTestResponder([this](VTRLDialog& dialog) {
            // The title is noted before closing, and dialogs of other types are left alone.
            if (auto* alert = dynamic_cast<VTRLMessageDialog*>(&dialog)) {
                alerts << alert->title();
                alert->close(alert->confirmButton());
            }
        });
    }
    void TearDown() override
    {
        VTRLDialog::setTestResponder({});
        // An empty function ends the use of the table, so the next test does not measure with
        // widths set here.
        OBAutoUpdateWindow::setTitleWidthMeasure({});
        AutoUpdateTest::TearDown();
    }
    QStringList alerts;
};

} // namespace

// A button is 48 wider than its title, with 96 as the smallest width. A title of 40 would give 88
// and is raised to 96, 70 gives 118, and 70.6 gives 118.6, which becomes 119. Without a title or
// without a button the width is 0 and the smallest width does not apply.
TEST_F(AutoUpdateWindowTest, ButtonWidthsFollowTheTitleWithAFloor)
{
    measureTitles(
        {{QStringLiteral("forty"), 40}, {QStringLiteral("seventy"), 70}, {QStringLiteral("wide"), 70.6}});
    QPushButton button;
    const struct
    {
        const QPushButton* button;
        const char* title;
        float width;
    } cases[] = {
        {&button, "forty", 96}, {&button, "seventy", 118}, {&button, "wide", 119},
        {&button, "", 0},       {nullptr, "forty", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OBAutoUpdateWindow::getButtonWidth(c.button, QString::fromLatin1(c.title)), c.width)
            << c.title;
}

// Wider titles make buttons grow from 96, and each has to grow away from the edge it is tied to.
// The geometry is checked in both modes, so the hidden buttons are laid out as well.
TEST_F(AutoUpdateWindowTest, LocalizingKeepsTheButtonEdgesAndTheForceInstallModeHidesCancelAndSkip)
{
    // Download grows by 52, Skip by 22, Cancel by 42, Install stays at the floor.
    measureTitles({{QStringLiteral("_DOWNLOAD"), 100},
                   {QStringLiteral("_AutoUpdateSkipVersion"), 70},
                   {QStringLiteral("_CANCEL"), 90},
                   {QStringLiteral("_INSTALL"), 20}});
    for (const bool force : {false, true}) {
        SCOPED_TRACE(force ? "force install" : "normal");
        // Each round has its own updater, and the mode is set before the check because the check
        // is what makes the window.
        VTRLAutoUpdate update;
        update.setClientDelegate(&client);
        update.setForceInstallMode(force);
        answer(replyPlist(offer(QStringLiteral("<p>Notes</p>"))));
        runCheck(update, true);
        OBAutoUpdateWindow* window = update.updateWindow();
        ASSERT_NE(window, nullptr);
        const QRect load = window->loadButton->geometry();
        const QRect skip = window->skipVersionButton->geometry();
        const QRect cancel = window->cancelButton->geometry();
        const QRect cancelDownload = window->cancelDownloadButton->geometry();
        const QRect bar = window->download_indicator->geometry();
        const int area = window->controlsView->width();
        // The title is 100 wide and 48 are added, which gives 148.
        EXPECT_EQ(load.width(), 148);
        // QRect::right() is the last pixel inside the rectangle, so a button that touches the
        // right edge ends at the width less one.
        EXPECT_EQ(load.right(), area - 1) << "Download keeps its right edge";
        EXPECT_EQ(skip.width(), 118);
        // The same rule for right() is why one more is taken off to get the real gap.
        EXPECT_EQ(load.left() - skip.right() - 1, 12) << "Skip keeps its gap to Download";
        EXPECT_EQ(cancel, QRect(0, cancel.y(), 138, cancel.height())) << "Cancel keeps its left edge";
        EXPECT_EQ(window->cancelInstallButton->geometry().left(), 0);
        EXPECT_EQ(window->cancelInstallButton->width(), 138);
        // A title of 20 would give 68, so the smallest width of 96 applies.
        EXPECT_EQ(window->installButton->width(), 96);
        EXPECT_EQ(window->installButton->geometry().right(), area - 1);
        EXPECT_EQ(cancelDownload.left(), 0);
        EXPECT_EQ(cancelDownload.width(), 138);
        EXPECT_EQ(bar.right(), area - 1) << "the download bar keeps its right edge";
        // The button was 96 wide and grew by 42, and the space of 12 beside it stays, so the bar
        // starts at 150.
        EXPECT_EQ(bar.left(), 96 + 12 + 42) << "and gives up what the cancel-download button took";
        for (QPushButton* button : {window->cancelButton, window->cancelDownloadButton,
                                    window->cancelInstallButton, window->skipVersionButton})
            EXPECT_EQ(button->isHidden(), force) << button->objectName().toStdString();
        EXPECT_EQ(window->windowTitle().startsWith(QLatin1String("_AutoUpdateSoftwareUpdate (")), true);
        update.cancelAutoUpdate();
    }
}

// Goes through the control views and checks that Escape acts as the cancel button of the view
// shown. During the install no button may react, since that view has none for it.
TEST_F(AutoUpdateWindowTest, EscapePressesTheShownCancelButtonAndNothingUnderTheInstallProgress)
{
    OBAutoUpdateWindow window;
    OBAutoUpdate updater;
    // The window needs a checker before it reacts to Escape. A plain one is enough here, as only
    // the clicks are looked at.
    window.autoUpdater = &updater;
    const struct
    {
        QWidget* view;
        QPushButton* cancel; // null: nothing is pressed
    } cases[] = {
        {window.controlViewDownloadButtons, window.cancelButton},
        {window.controlViewDownloadProgress, window.cancelDownloadButton},
        {window.controlViewInstallButtons, window.cancelInstallButton},
        {window.controlViewInstallProgress, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view->objectName().toStdString());
        // A duration of 0 puts the view in place at once, so the key press below meets the new
        // view.
        window.changeControllerViewTo(c.view, 0);
        QList<QPushButton*> pressed;
        QList<QMetaObject::Connection> connections;
        // All three cancel buttons are watched, so a press of the wrong one fails the comparison
        // too.
        for (QPushButton* button :
             {window.cancelButton, window.cancelDownloadButton, window.cancelInstallButton})
            connections << QObject::connect(button, &QPushButton::clicked,
                                            [&pressed, button] { pressed << button; });
        QTest::keyClick(&window, Qt::Key_Escape);
        EXPECT_EQ(pressed, c.cancel ? QList<QPushButton*>{c.cancel} : QList<QPushButton*>());
        // The connected functions refer to the list of this round, which ends with the round while
        // the window lives on. They must be gone before the next key press.
        for (const QMetaObject::Connection& connection : connections)
            QObject::disconnect(connection);
    }

    // Without a checker to go to, Escape is dropped.
    window.autoUpdater = nullptr;
    // This is the view of the first case, in which Escape did press the button, so the lack of a
    // checker is the only difference.
    window.changeControllerViewTo(window.controlViewDownloadButtons, 0);
    QSignalSpy clicks(window.cancelButton, &QPushButton::clicked);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(clicks.count(), 0);
}

// A second switch may begin before the first is over. The first must then jump to its end state,
// so that the second starts from a complete layout and the positions add up at the end.
TEST_F(AutoUpdateWindowTest, ASwitchStartedDuringAnotherEndsTheFirstAndKeepsTheInfoBoxTop)
{
    OBAutoUpdateWindow window;
    // The places before any switch are kept, because the end state is compared with them and not
    // with fixed numbers.
    const QRect infoBefore = window.infoBox->geometry();
    const int controlsBottom = window.controlsView->geometry().bottom();
    const int gap = window.controlsView->y() - infoBefore.bottom();
    QWidget* buttons = window.controlViewDownloadButtons;   // 44 high
    QWidget* progress = window.controlViewDownloadProgress; // 56 high
    // With equal heights the checks of the layout below would pass without anything having moved.
    ASSERT_NE(buttons->height(), progress->height());

    // Long enough to be still running when the next line starts the second switch.
    window.changeControllerViewTo(progress, 3000);
    EXPECT_TRUE(window.isSwitching());
    window.changeControllerViewTo(buttons, 300);
    // The first switch ended at once: the progress view fully in place (now fading out).
    EXPECT_EQ(window.controlsView->height(), progress->height());
    EXPECT_FALSE(progress->isHidden());
    EXPECT_EQ(progress->geometry(), QRect(0, 0, window.controlsView->width(), progress->height()));

    ASSERT_TRUE(waitUntil([&] { return !window.isSwitching(); }));
    EXPECT_EQ(window.shownControlsView(), buttons);
    EXPECT_TRUE(progress->isHidden());
    EXPECT_FALSE(buttons->isHidden());
    // A fade effect left on the view would go on changing how it is drawn, so it has to be removed
    // when the switch ends.
    EXPECT_EQ(buttons->graphicsEffect(), nullptr);
    EXPECT_EQ(window.controlsView->height(), buttons->height());
    // The bottom of the controls and the top of the information box both stay, and so does the
    // space between them. The change in height from 56 to 44 therefore has to be taken up by the
    // box and the window.
    EXPECT_EQ(window.controlsView->geometry().bottom(), controlsBottom);
    EXPECT_EQ(window.infoBox->y(), infoBefore.y()) << "the information box keeps its top";
    EXPECT_EQ(window.controlsView->y() - window.infoBox->geometry().bottom(), gap);

    // Switching to the view shown does nothing.
    window.changeControllerViewTo(buttons, 300);
    EXPECT_FALSE(window.isSwitching());
}

// Follows one offer from the check to its two ways out, Escape and Skip. The change log names a
// style sheet, a picture and a link to a local file, and the view must show the text without
// fetching anything.
TEST_F(AutoUpdateWindowTest, TheOfferShowsVersionsAndChangeLogAndLoadsNothing)
{
    // Both addresses would answer, so a request count of 0 shows that nothing was asked for, not
    // that loading failed.
    server.setReply("/img.png", LoopbackHttpServer::Reply::answer(200, "png"));
    server.setReply("/style.css", LoopbackHttpServer::Reply::answer(200, "p { color: red }"));
    const QString page = QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"%1\"></head><body>"
                                        "<h3>Version 2.1</h3><p>Faster scans of large folders.</p>"
                                        "<img src=\"%2\"><p><a href=\"file:///etc/passwd\">local</a></p>"
                                        "</body></html>")
                             .arg(server.url(QStringLiteral("style.css")).toString(),
                                  server.url(QStringLiteral("img.png")).toString());
    answer(replyPlist(offer(page)));
    // The application's own bundle: its texts and its icon, as the picture for review shows.
    platform::Bundle::setMainBundlePath(QStringLiteral(VANTREL_APP_BUNDLE));
    const QString running = platform::Bundle::main()
                                .objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString"))
                                .toString();
    VTRLAutoUpdate update;
    update.setClientDelegate(&client);
    runCheck(update, false);
    OBAutoUpdateWindow* window = update.updateWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitUntil([&] { return window->isVisible() && !window->isSwitching(); }));
    EXPECT_EQ(window->shownControlsView(), window->controlViewDownloadButtons);
    EXPECT_EQ(window->currentVersionTextField->text(),
              OBAutoUpdate::localized(QStringLiteral("_AutoUpdateInstalledVersion")) + u' ' + running);
    EXPECT_EQ(window->newVersionTextField->text(),
              OBAutoUpdate::localized(QStringLiteral("_AutoUpdateActualVersion")) + QStringLiteral(" 2.1"));
    EXPECT_EQ(window->changesDescriptionTextField->text(),
              OBAutoUpdate::format(OBAutoUpdate::localized(QStringLiteral("_AutoUpdateChanges")), {running}));
    // A placeholder left in the text would mean that the running version was not filled in.
    EXPECT_FALSE(window->changesDescriptionTextField->text().contains(QLatin1String("%@")));
    EXPECT_FALSE(window->appIcon->pixmap().isNull());
    EXPECT_TRUE(window->webView->toPlainText().contains(QLatin1String("Faster scans")));
    EXPECT_TRUE(window->webView->isReadOnly());
    EXPECT_EQ(window->webView->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_FALSE(window->webView->openLinks());
    EXPECT_TRUE(window->grab().save(reviewFolder() + QStringLiteral("/update-window.png")));
    // A request could start late, so events run for a while before the counts are read.
    serveEventsForNegativeCheck(300);
    EXPECT_EQ(server.requestCount("/img.png"), 0);
    EXPECT_EQ(server.requestCount("/style.css"), 0);
    // Not even a file of this machine is read (a plain text browser would).
    const QString local =
        fixture.writeFile(fixture.homePath(QStringLiteral("notes.css")), "p { color: red }");
    // The file exists and contains "red", so finding no such word in the result means that its
    // content was not handed to the view.
    EXPECT_FALSE(window->webView->loadResource(QTextDocument::StyleSheetResource, QUrl::fromLocalFile(local))
                     .toString()
                     .contains(QLatin1String("red")));
    EXPECT_FALSE(
        window->webView->loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(local)).isValid());

    // Escape cancels: the window goes, the flow ends, nothing is skipped.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(update.updateWindow(), nullptr);
    EXPECT_TRUE(update.isIdle());
    // A setting that was never stored reads as 0, so this shows that a cancel does not store a
    // version to skip.
    EXPECT_EQ(platform::UserDefaults::standard().integerValue(QStringLiteral("autoUpdateSkipVersion")), 0);

    // A new offer makes a new window; Skip stores the build and closes it.
    runCheck(update, false);
    ASSERT_NE(update.updateWindow(), nullptr);
    update.updateWindow()->skipVersionButton->click();
    EXPECT_EQ(update.updateWindow(), nullptr);
    EXPECT_TRUE(update.isIdle());
    // The stored number is the build of the offer, 1234, not the version 2.1 shown to the user.
    EXPECT_EQ(platform::UserDefaults::standard().integerValue(QStringLiteral("autoUpdateSkipVersion")), 1234);
}

TEST_F(AutoUpdateWindowTest, AManualCheckWithNothingNewShowsOneAlert)
{
    answer(replyPlist({{QStringLiteral("new_version_available"), false}}));
    VTRLAutoUpdate update;
    update.setClientDelegate(&client);
    runCheck(update, true);
    // The comparison of the whole list also rules out a second alert.
    EXPECT_EQ(alerts, QStringList{QStringLiteral("_AutoUpdateNoNewerVersion")});
    EXPECT_EQ(update.updateWindow(), nullptr);
}

// Answers the question twice in one window, first yes and then no. The order matters: declining
// stores a time for asking again, and the check that agreeing stores none has to come before it.
TEST_F(AutoUpdateWindowTest, TheProfileQuestionStoresTheAnswerAndClosesItself)
{
    answer(replyPlist(offer(QStringLiteral("<p>Notes</p>"))));
    VTRLAutoUpdate update;
    update.setClientDelegate(&client);
    runCheck(update, true);
    OBAutoUpdateWindow* window = update.updateWindow();
    ASSERT_NE(window, nullptr);
    platform::UserDefaults& settings = platform::UserDefaults::standard();

    // Opened directly, so the test does not depend on when the updater would ask.
    window->anonymSystemInfoWindow->open();
    window->sendProfileButton->click();
    EXPECT_TRUE(settings.boolValue(QStringLiteral("sendAnonymousSystemProfile")));
    EXPECT_FALSE(window->anonymSystemInfoWindow->isVisible());
    EXPECT_FALSE(settings.value(QStringLiteral("profile_time")).isValid());

    window->anonymSystemInfoWindow->open();
    window->cancelProfileButton->click();
    EXPECT_FALSE(settings.boolValue(QStringLiteral("sendAnonymousSystemProfile")));
    // Declining puts the next question 182 days after the fixture's time, the same span that the
    // preference pane uses.
    EXPECT_EQ(settings.value(QStringLiteral("profile_time")).toDateTime(), now.addSecs(15'724'800));
    EXPECT_FALSE(window->anonymSystemInfoWindow->isVisible());
    // Ends the open offer while the updater and the client still exist.
    update.cancelAutoUpdate();
}
