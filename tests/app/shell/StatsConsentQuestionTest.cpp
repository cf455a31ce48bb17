// The usage-statistics consent question as the application shows it: a message dialog over
// the main window, its answer kept by the collector.
#include "tests/app/fixtures/DialogFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "app/dialogs/VTRLDialogWindow.h"
#include "app/dialogs/VTRLMessageDialog.h"
#include "app/services/stats/OrbeckStats.h"
#include "app/shell/launch/VTRLAppDelegate.h"
#include "core/daemon/VTRLDaemonManager.h"
#include "platform/plist/PropertyList.h"
#include "platform/system/OwnFolders.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The main window with the dialog window drawn where it sits over it.
QImage windowWithDialog(QWidget* mainWindow, QWidget* dialogWindow)
{
    // Both geometries are in screen coordinates, so their difference is the dialog's place inside
    // the picture: a main window at (100, 80) and a dialog at (300, 200) give (200, 120).
    QImage picture = mainWindow->grab().toImage();
    QPainter painter(&picture);
    painter.drawPixmap(dialogWindow->geometry().topLeft() - mainWindow->geometry().topLeft(),
                       dialogWindow->grab());
    return picture;
}

} // namespace

TEST(StatsConsentQuestion, ShowsOverTheMainWindowAndKeepsTheAnswer)
{
    const struct
    {
        const char* what;
        bool allow;
    } cases[] = {{"allowed", true}, {"denied", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureTree tree;
        DialogFixture fixture;
        // Installed three days ago: the question is due.
        ASSERT_TRUE(platform::makeOwnFolder(platform::OwnFolder::Config));
        const QDateTime created = QDateTime::currentDateTime().addDays(-3);
        // The file has no "asked" key. The wait further down relies on that, because the key's
        // appearance is its sign that the answer has been stored.
        ASSERT_TRUE(platform::PropertyList::writeFile(
            OrbeckStats::statsConfigFilePath(),
            QVariantMap{{"id", "INSTALLATION"}, {"created", created}, {"collect_stats", false}},
            platform::PropertyList::Format::Xml));

        // These outlive the responder's call, which fills them by reference. The checks come after
        // the dialog has ended, so the texts are copied while it is still up.
        QString title, message, allow, deny;
        QWidget* shownOver = nullptr;
        VTRLDialog::setTestResponder([&](VTRLDialog& d) {
            // The cast is unchecked and holds as long as each dialog raised in this test is a
            // message dialog.
            auto& dialog = static_cast<VTRLMessageDialog&>(d);
            title = dialog.title();
            message = dialog.message();
            allow = dialog.confirmButton()->text();
            deny = dialog.denyButton()->text();
            shownOver = dialog.dialogWindow()->parentWidget();
            // The picture has to be taken before the click below, which ends the dialog. One pass
            // is enough for it, as the question looks the same whichever answer follows.
            if (c.allow) {
                EXPECT_TRUE(windowWithDialog(fixture.mainWindow(), dialog.dialogWindow())
                                .save(shellReviewFolder() + "/stats-consent-question.png"));
            }
            (c.allow ? dialog.confirmButton() : dialog.denyButton())->click();
        });
        {
            // The inner block ends the delegate's life before the stored file and the shared
            // collector are checked, so those checks see what is left after the application has
            // gone.
            VTRLAppDelegate application;
            application.applicationWillFinishLaunching();
            OrbeckStats* stats = application.stats();
            ASSERT_NE(stats, nullptr);
            ASSERT_TRUE(stats->isWorkingCollector());
            stats->startUserQuestForStats();
            // The answer arrives as the dialog ends, after its fade.
            ASSERT_TRUE(waitUntil([] {
                // Reads the file afresh at each poll, so the wait ends when the answer is on disk
                // and not merely held in memory.
                return platform::PropertyList::readFile(OrbeckStats::statsConfigFilePath())
                    .toMap()
                    .contains("asked");
            }));

            const QString name = QCoreApplication::applicationName();
            EXPECT_EQ(title, "May " + name + " keep anonymous usage statistics?");
            EXPECT_TRUE(message.startsWith(name + " can record")) << message.toStdString();
            EXPECT_EQ(allow, "Allow");
            EXPECT_EQ(deny, "Don't Allow");
            EXPECT_EQ(shownOver, fixture.mainWindow());
            EXPECT_EQ(stats->collectingStatsAllowed(), c.allow);
            // The answer takes effect in the running session: the session's file exists after
            // "Allow" and is absent after "Don't Allow".
            const QString runFile = stats->sessionStatsFilePath();
            EXPECT_EQ(QFile::exists(runFile), c.allow);
            application.applicationWillTerminate();
        }
        const QVariantMap stored =
            platform::PropertyList::readFile(OrbeckStats::statsConfigFilePath()).toMap();
        // The file began with collect_stats false, so the allowed pass proves that the value was
        // rewritten. In the denied pass it is the "asked" date that shows an answer was kept.
        EXPECT_EQ(stored.value("collect_stats"), QVariant(c.allow));
        EXPECT_TRUE(stored.value("asked").toDateTime().isValid());
        // The collector must be gone with the delegate, or the next pass would start with one left
        // from this pass.
        EXPECT_EQ(OrbeckStats::sharedStats(), nullptr);
    }
    VTRLDaemonManager::destroy();
}
