// The maintenance scripts pane, offscreen: its opening state, its runs through a fake
// periodic script on the privileged road (a fake elevation), the report of each outcome, and
// the container's geometry.
#include "tests/app/fixtures/PaneTestSeams.h"
#include "tests/app/fixtures/ShellFixtures.h"
#include "tests/support/FakeElevation.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include "app/dialogs/VTRLMessageDialog.h"
#include "app/dialogs/VTRLResultDialog.h"
#include "app/kit/bindings/KitDates.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/kit/views/VTRLButton.h"
#include "app/kit/views/VTRLTextField.h"
#include "app/panes/maintenance/VTRLMaintenanceScriptsPaneContainer.h"
#include "app/panes/maintenance/VTRLMaintenanceScriptsPaneController.h"
#include "app/shell/model/VTRLPaneDescription.h"

#include "core/files/VTRLFileManager.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using Pane = VTRLMaintenanceScriptsPaneController;
using Container = VTRLMaintenanceScriptsPaneContainer;

QString text(const char* key)
{
    return KitStrings::localizedString(QLatin1String(key));
}

// A log section of the periodic layout for the date.
QByteArray section(const QString& name, const QDateTime& date)
{
    // For daily and kEarlier this is "05 Feb 2024 03:15:00 +0000", a blank line, "-- End of daily
    // output --" and another blank line. The date in this text is what the pane reads back as the
    // last run.
    return date.toString(Qt::RFC2822Date).toUtf8() + "\n\n-- End of " + name.toUtf8() + " output --\n\n";
}

// Whole seconds in UTC: the log's date format carries no milliseconds, so a finer time would not
// come back equal from the file.
const QDateTime kEarlier(QDate(2024, 2, 5), QTime(3, 15, 0), QTimeZone::utc());
const QDateTime kLater(QDate(2024, 2, 6), QTime(4, 0, 1), QTimeZone::utc());

// The pane in a container of 800 × 500 over a fixture root whose logs the shipped
// configuration names (/var/log/NAME.out). The periodic script is a fake that notes its
// arguments and appends to each named log what the test put in next-NAME; it runs through a
// fake elevation. The report waits are shortened.
struct ScriptsPaneFixture
{
    // Members are built in this order: the elevation takes its folder from fx, and savedDelays is
    // read before the constructor's body shortens the delays.
    FixtureTree fx;
    ShellFixtures::TestMainWindow main;
    PaneTestSeams seams;
    QWidget container;
    FakeElevation elevation{fx.base()};
    ScopedEnvironment environment;
    Pane::Delays savedDelays = Pane::delays();
    VTRLPaneDescriptionPtr description = std::make_shared<VTRLPaneDescription>();
    std::unique_ptr<Pane> pane;

    ScriptsPaneFixture()
    {
        // Run with "weekly monthly", it adds that line to the arguments file, then appends
        // next-weekly to weekly.out and next-monthly to monthly.out where those files exist.
        // Appending keeps the earlier sections, as a real log would. The final exit 0 matters:
        // without it a missing next file would leave the status of the failed test as the script's
        // own, and a run that wrote no date could not be told from one that broke.
        const QString script =
            fx.writeFile(fx.base() + "/periodic", "printf '%s\\n' \"$*\" >>'" + fx.base().toUtf8() +
                                                      "/arguments'\n"
                                                      "for name in \"$@\"; do\n"
                                                      "  next='" +
                                                      fx.base().toUtf8() +
                                                      "/next-'$name\n"
                                                      "  [ -f \"$next\" ] && cat \"$next\" >>'" +
                                                      fx.root().toUtf8() +
                                                      "/var/log/'$name.out\n"
                                                      "done\n"
                                                      "exit 0\n");
        // The script appends with >>, which creates a missing log but not a missing folder, so a
        // script's first date could not be written without this.
        QDir().mkpath(fx.path("/var/log"));
        environment.set(Pane::kPeriodicEnvironmentVariable, QFile::encodeName(script));
        // delays() gives a reference to values shared by all panes of the class, so the destructor
        // has to write the saved ones back.
        Pane::delays() = {0, 0};
        description->setTitle("Maintenance Scripts");
        description->setPaneDescription("Run the system's periodic maintenance scripts now.");
        container.resize(800, 500);
        // Confirms each dialog from here on; a test that needs something from the dialog itself
        // puts its own responder in place of this.
        seams.answerDialogs(PaneTestSeams::Button::Confirm);
    }
    ~ScriptsPaneFixture()
    {
        // The pane goes first, while its container still stands and before the real delays return.
        // The empty function below then takes out a run that a test may have injected, so the next
        // test reaches the script again.
        pane.reset();
        Pane::delays() = savedDelays;
        Pane::setScriptRun({});
    }

    // The returned pointer is borrowed and lasts until the pane member is reset. The container is
    // shown because the tests send mouse clicks and compare laid out geometry.
    Pane* open()
    {
        pane = std::make_unique<Pane>(&container, description);
        container.show();
        return pane.get();
    }
    // Writes what the log holds before the run. For daily that is /var/log/daily.out under the
    // fixture root.
    void log(const QString& name, const QDateTime& date) const
    {
        fx.writeFile(fx.path("/var/log/" + name + ".out"), section(name, date));
    }
    // Sets the section that the fake script will append for this name. A name without one leaves
    // its log as it was, which is how a failed script is played.
    void nextRun(const QString& name, const QDateTime& date) const
    {
        fx.writeFile(fx.base() + "/next-" + name, section(name, date));
    }
    // The script creates this file when it runs, so an empty result means that it never ran.
    // Several runs would leave one line each.
    QString arguments() const
    {
        QFile file(fx.base() + "/arguments");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Takes "daily" and "weekly" by name; anything else gives the monthly box.
    static VTRLButton* box(Pane* pane, const QString& name)
    {
        return name == "daily"    ? pane->dailyScriptCheckBox()
               : name == "weekly" ? pane->weeklyScriptCheckBox()
                                  : pane->monthlyScriptCheckBox();
    }
    static VTRLTextField* label(Pane* pane, const QString& name)
    {
        return name == "daily"    ? pane->dailyScriptLabel()
               : name == "weekly" ? pane->weeklyScriptLabel()
                                  : pane->monthlyScriptLabel();
    }
    // An invalid date stands for a script that never ran and is written as "-".
    static QString lastRunText(const QDateTime& date)
    {
        return KitStrings::localizedFormat(
            "_MAINTENANCE_SCRIPTS_LAST_RUN_",
            {date.isValid() ? KitDates::string(date, KitDates::Style::Medium, KitDates::Style::Medium)
                            : "-"});
    }
    // Gives the first dialog of the class, or null when none was shown, which tests use to check
    // that a dialog did or did not come.
    const PaneTestSeams::ShownDialog* shown(const QString& className) const
    {
        for (const auto& dialog : seams.shownDialogs()) {
            if (dialog.className == className)
                return &dialog;
        }
        return nullptr;
    }
    // Ticks the boxes, starts the run and waits until the report's refresh has put every
    // label back (they are marked stale first).
    void run(const QStringList& names)
    {
        // A click toggles, so the boxes must be off beforehand, as they are in a pane just opened.
        for (const QString& name : names)
            QTest::mouseClick(box(pane.get(), name), Qt::LeftButton);
        // Without the marker the wait below would end at once, as the labels already hold text,
        // and an unchanged date could not be told from a label that was never refreshed.
        for (const QString name : {"daily", "weekly", "monthly"})
            label(pane.get(), name)->setStringValue("stale");
        QTest::mouseClick(pane->executeButton(), Qt::LeftButton);
        // Both conditions are needed: the refreshed label shows that the report's step came, the
        // missing transaction that the file manager has finished with the run.
        EXPECT_TRUE(waitUntil([this] {
            return label(pane.get(), "daily")->stringValue() != "stale" &&
                   !VTRLFileManager::sharedInstance()->currentTransaction();
        }));
        serveWhatIsQueued();
    }
};

} // namespace

TEST(MaintenanceScriptsPane, OpensWithEveryBoxOffAndEachLastRunOrADash)
{
    ScriptsPaneFixture f;
    // Daily alone has a log, so the two other labels must show the dash.
    f.log("daily", kEarlier);
    Pane* pane = f.open();
    EXPECT_EQ(pane->nibName(), "MaintenanceScriptsPane");
    EXPECT_EQ(pane->paneTitleLabel()->stringValue(), "Maintenance Scripts");
    EXPECT_EQ(pane->dailyScriptLabel()->stringValue(), f.lastRunText(kEarlier));
    EXPECT_EQ(pane->weeklyScriptLabel()->stringValue(), f.lastRunText({}));
    EXPECT_EQ(pane->monthlyScriptLabel()->stringValue(), f.lastRunText({}));
    // The comparisons above build both sides with the same format, so this looks at the end of the
    // real text for the dash itself.
    EXPECT_TRUE(pane->monthlyScriptLabel()->stringValue().endsWith(" -"));
    EXPECT_EQ(pane->weeklyScriptCheckBox()->cell()->title(), text("_MAINTENANCE_SCRIPTS_TITLE_WEEKLY_"));
    EXPECT_EQ(pane->weeklyScriptCheckBox()->toolTip(), text("_MAINTENANCE_SCRIPTS_TOOLTIP_WEEKLY_"));

    // Start: its own size, centred on the bottom edge of the content.
    QPushButton* start = pane->executeButton();
    EXPECT_EQ(start->text(), text("_START_"));
    const QWidget* content = start->parentWidget();
    EXPECT_EQ(start->size(), start->sizeHint());
    // QRect::bottom() is the last row inside the rectangle, y + height - 1, so the 1 is added to
    // get the edge.
    EXPECT_EQ(start->geometry().bottom() + 1, content->height());
    // Compares doubled values to stay in whole numbers, and allows 2, one pixel of rounding. A
    // button 100 wide at x 230 in a content 560 wide has its centre at 279, and 279 * 2 + 1 - 560
    // = -1 passes.
    EXPECT_LE(std::abs(start->geometry().center().x() * 2 + 1 - content->width()), 2);

    // Off and disabled until a box is on; each box alone enables it.
    EXPECT_TRUE(pane->tickedScripts().isEmpty());
    EXPECT_FALSE(start->isEnabled());
    for (const QString name : {"daily", "weekly", "monthly"}) {
        SCOPED_TRACE(name.toStdString());
        QTest::mouseClick(f.box(pane, name), Qt::LeftButton);
        EXPECT_EQ(pane->tickedScripts(), QStringList{name});
        EXPECT_TRUE(start->isEnabled());
        // The second click takes the tick off again, so the next box is tried alone and Start must
        // go back to disabled.
        QTest::mouseClick(f.box(pane, name), Qt::LeftButton);
        EXPECT_FALSE(start->isEnabled());
    }
}

TEST(MaintenanceScriptsPane, AScriptRanWhenItsLastRunMovedForward)
{
    struct Case
    {
        QDateTime before;
        QDateTime after;
        bool succeeded;
    };
    // A run succeeded when there is a date afterwards and it is later than the one before, or
    // there was none before. The same date, an older one, a date that vanished and no date at all
    // are failures.
    const Case cases[] = {
        {{}, kLater, true},        {kEarlier, kLater, true}, {kLater, kLater, false},
        {kLater, kEarlier, false}, {kEarlier, {}, false},    {{}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.toString(Qt::ISODate).toStdString() + " -> " +
                     c.after.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(Pane::runSucceeded(c.before, c.after), c.succeeded);
    }
}

TEST(MaintenanceScriptsPane, RunsTheTickedScriptsInOrderAndReportsEachByItsDates)
{
    struct Case
    {
        const char* what;
        QStringList ticked; // clicked in this order
        // The dates in the logs before the run; a script left out has no log yet.
        QList<std::pair<QString, QDateTime>> logs;
        // The dates that the fake script adds. The empty list of the second case lets the script
        // run without moving any date.
        QList<std::pair<QString, QDateTime>> nextRuns;
        QString arguments;
        QStringList lines;
    };
    // In the first case the boxes are clicked monthly first, yet the arguments and the report say
    // weekly before monthly, so the order is the pane's own. In the second the script exits with 0
    // and is still reported as failed, because the date decides and not the exit status.
    const Case cases[] = {
        {"weekly moves forward, monthly gets its first date",
         {"monthly", "weekly"},
         {{"weekly", kEarlier}},
         {{"weekly", kLater}, {"monthly", kLater}},
         "weekly monthly\n",
         {"Weekly scripts: successful", "Monthly scripts: successful"}},
        {"daily leaves its date as it was",
         {"daily"},
         {{"daily", kEarlier}},
         {},
         "daily\n",
         {"Daily scripts: failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptsPaneFixture f;
        for (const auto& [name, date] : c.logs)
            f.log(name, date);
        for (const auto& [name, date] : c.nextRuns)
            f.nextRun(name, date);
        Pane* pane = f.open();
        f.run(c.ticked);

        EXPECT_EQ(f.arguments(), c.arguments);
        // Two ticked scripts still make one elevated run, so a password would be asked for once.
        ASSERT_EQ(f.elevation.runs().size(), 1);
        // The first two entries of the recorded run come before the script names; what is left
        // must be the names in order.
        EXPECT_EQ(f.elevation.runs()[0].mid(2), c.arguments.trimmed().split(' '));
        const auto* report = f.shown("VTRLMessageDialog");
        ASSERT_NE(report, nullptr);
        EXPECT_EQ(report->title, "Maintenance Scripts");
        // The expected message is "• Weekly scripts: successful", a line break and "• Monthly
        // scripts: successful" for the first case.
        QStringList bulleted;
        for (const QString& line : c.lines)
            bulleted << QString(QChar(0x2022)) + " " + line;
        EXPECT_EQ(report->message, bulleted.join('\n'));
        EXPECT_EQ(report->buttons, 2);
        EXPECT_EQ(report->confirmButton, text("_CLOSE_"));
        EXPECT_NE(f.shown("VTRLProgressDialog"), nullptr);
        // The labels must show the new dates once the report has come, without the pane being
        // opened again.
        for (const auto& [name, date] : c.nextRuns)
            EXPECT_EQ(f.label(pane, name)->stringValue(), f.lastRunText(date));
        EXPECT_EQ(f.seams.stats().counterForStatsKey(Pane::kExecuteCountKey), 1);
    }
}

TEST(MaintenanceScriptsPane, ReportsTheRunsCodeAndRefreshesTheLabelsAfterEach)
{
    // The code and the path matter here, as the expected text is made from them: the path with a
    // colon, the description, and the reason for code 0.
    const VTRLFileManagerError startError("The script could not be started.", 0, "/opt/periodic");
    struct Case
    {
        const char* what;
        int elevationAnswer;
        // Puts a function in the place of the script run, so that the failure comes from the start
        // itself. The elevation is left at kRunProgram there and would let the script run if it
        // were reached.
        bool injectNotRun;
        QString dialogClass; // empty: no report
        // The message's key, or the result dialog's text.
        QString message;
    };
    const Case cases[] = {
        {"refused", 127, false, "VTRLMessageDialog",
         "_MAINTENANCE_SCRIPTS_AUTHORIZATION_FAILED_SHEET_MESSAGE_"},
        {"cancelled", 126, false, "", ""},
        {"not run", FakeElevation::kRunProgram, true, "VTRLResultDialog",
         "/opt/periodic:\nThe script could not be started.\n" + VTRLFileManagerError::reasonForCode(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptsPaneFixture f;
        f.log("daily", kEarlier);
        f.elevation.setAnswers({c.elevationAnswer});
        if (c.injectNotRun) {
            // Does what a run that can't start does: leaves an error on the current transaction
            // and returns Failed. The pane has to find the error there, as the returned number
            // alone doesn't carry its text. The error is captured by value, so the function
            // doesn't depend on the test's local.
            Pane::setScriptRun([startError](const QUrl&, const QStringList&) {
                VTRLFileManager::sharedInstance()->addTransactionError(startError);
                return int(VTRLFileManagerResult::Failed);
            });
        }
        QString result;
        // Takes the place of the fixture's plain confirming, because the result dialog's text has
        // to be read from the dialog while it is open.
        f.seams.respondToDialogs([&result](VTRLDialog& dialog) {
            if (auto* message = dynamic_cast<VTRLMessageDialog*>(&dialog)) {
                message->close(message->confirmButton());
            } else if (auto* resultDialog = dynamic_cast<VTRLResultDialog*>(&dialog)) {
                result = resultDialog->result();
                dialog.close();
            }
        });
        Pane* pane = f.open();
        // A trap: if the script ran after all, the daily label would move to kLater and the
        // arguments file would exist, and the checks below would fail.
        f.nextRun("daily", kLater);
        f.run({"daily"});

        EXPECT_EQ(pane->dailyScriptLabel()->stringValue(), f.lastRunText(kEarlier)) << "refreshed, unchanged";
        EXPECT_EQ(pane->weeklyScriptLabel()->stringValue(), f.lastRunText({}));
        EXPECT_EQ(f.arguments(), "") << "the script never ran";
        QStringList reports;
        // The progress dialog is left out of the list, so the comparison covers the reports alone,
        // and for a cancelled password the list must be empty.
        for (const auto& dialog : f.seams.shownDialogs()) {
            if (dialog.className != "VTRLProgressDialog")
                reports << dialog.className;
        }
        if (c.dialogClass.isEmpty()) {
            EXPECT_TRUE(reports.isEmpty()) << reports.join(", ").toStdString();
        } else {
            ASSERT_EQ(reports, QStringList{c.dialogClass});
        }
        if (c.dialogClass == "VTRLMessageDialog") {
            const auto* report = f.shown(c.dialogClass);
            EXPECT_EQ(report->title, "Maintenance Scripts");
            EXPECT_EQ(report->message, KitStrings::localizedString(c.message));
            EXPECT_EQ(report->buttons, 2);
            EXPECT_EQ(report->confirmButton, text("_CLOSE_"));
        }
        if (c.dialogClass == "VTRLResultDialog") {
            EXPECT_EQ(f.shown(c.dialogClass)->title, text("_MAINTENANCE_SCRIPTS_ERROR_DIALOG_LABEL_"));
            EXPECT_EQ(result, c.message);
        }
        // Refused, cancelled and never started runs each count once, so the counter tells how
        // often Start was used and not how often a script ran.
        EXPECT_EQ(f.seams.stats().counterForStatsKey(Pane::kExecuteCountKey), 1)
            << "counted also when not run";
    }
}

TEST(MaintenanceScriptsPane, ARunThatStartedStillReportsAfterThePaneClosed)
{
    ScriptsPaneFixture f;
    f.nextRun("monthly", kLater);
    Pane* pane = f.open();
    QTest::mouseClick(pane->monthlyScriptCheckBox(), Qt::LeftButton);
    QTest::mouseClick(pane->executeButton(), Qt::LeftButton);
    // Closes the pane in the order it expects, willBeClosed first and then its destruction. The
    // local pointer must not be used after this, so the checks below go through the fixture.
    f.pane->willBeClosed();
    f.pane.reset();
    // The report has to come from the run itself, since the pane that started it no longer exists.
    ASSERT_TRUE(waitUntil([&f] { return f.shown("VTRLMessageDialog") != nullptr; }));
    EXPECT_EQ(f.shown("VTRLMessageDialog")->message, QString(QChar(0x2022)) + " Monthly scripts: successful");
    EXPECT_EQ(f.seams.stats().counterForStatsKey(Pane::kExecuteCountKey), 1);
}

TEST(MaintenanceScriptsPaneContainer, ADescriptionTallerThanItsLabelPushesTheContentDown)
{
    // In these frames y grows upward. The title's top edge is at 280, the description reaches from
    // 200 to 224, and the content from 20 to 170, which leaves gaps of 8 and 30 between them.
    const Container::Frames frames = {QRectF(20, 232, 560, 48), QRectF(20, 200, 560, 24),
                                      QRectF(20, 20, 560, 150)};
    struct Case
    {
        qreal descriptionHeight;
        // How much taller than 24 the description became; negative when it shrank.
        qreal d;
    };
    for (const Case c : {Case{24, 0}, Case{54, 30}, Case{14, -10}}) {
        SCOPED_TRACE(c.d);
        const Container::Frames laid = Container::laidOut(frames, c.descriptionHeight);
        EXPECT_EQ(laid.title, frames.title);
        // For a height of 54 the description moves to y 170, as 170 + 54 = 224. Its lower edge
        // drops by 30, and the content drops with it from 20 to -10.
        EXPECT_EQ(laid.description.y() + laid.description.height(), 224) << "its top edge kept";
        EXPECT_EQ(laid.description.height(), c.descriptionHeight);
        EXPECT_EQ(laid.content, frames.content.translated(0, -c.d));
        // 20 above the title, 20 below the content.
        EXPECT_EQ(Container::neededHeight(laid), 300 + c.d);
    }

    struct SizeCase
    {
        QSizeF superview;
        QSizeF size;
    };
    // Needs a height of 330, which the three cases below come under, meet and exceed.
    const Container::Frames grown = Container::laidOut(frames, 54);
    for (const SizeCase c : {SizeCase{{700, 200}, {700, 330}}, SizeCase{{500, 330}, {500, 330}},
                             SizeCase{{900, 600}, {900, 600}}}) {
        // The width is the superview's in each case, and the height is the larger of the
        // superview's and the needed one: 200 becomes 330, while 600 stays.
        EXPECT_EQ(Container::sizeInSuperview(c.superview, grown), c.size);
    }

    // Taller and wider: everything keeps its distance to the top and side edges.
    const Container::Frames resized = Container::resized(frames, {600, 300}, {700, 400});
    EXPECT_EQ(resized.title, QRectF(20, 332, 660, 48));
    EXPECT_EQ(resized.content, QRectF(20, 120, 660, 150));
    EXPECT_EQ(Container::neededHeight(resized), Container::neededHeight(frames));
}

TEST(MaintenanceScriptsPaneContainer, TheOpenedPaneFitsItsDescriptionAndTheVisibleArea)
{
    ScriptsPaneFixture f;
    f.description->setPaneDescription(
        QString("A description long enough to need more than one line. ").repeated(12));
    Pane* pane = f.open();
    Container* container = pane->container();
    const QWidget* viewport = pane->scrollView()->viewport();
    // The container takes the viewport's width on a later pass of the loop, and the description's
    // line breaks depend on that width, so measuring earlier would give another height.
    ASSERT_TRUE(waitUntil([&] { return container->width() == viewport->width(); }));

    VTRLTextField* description = pane->paneDescriptionLabel();
    // Asks the cell for the height at the label's real width with practically no limit downward,
    // so the expected value follows the fonts of the machine.
    const int needed =
        int(description->cell()
                ->cellSizeForBounds(QRectF(0, 0, description->width(), Container::kUnlimitedHeight))
                .height());
    // Makes sure that the text really outgrew the single line of 24; otherwise the checks below
    // would pass without any growth.
    EXPECT_GT(needed, 24);
    EXPECT_EQ(description->height(), needed);
    // Widget coordinates grow downward, unlike the frames of the test above, but the gaps are the
    // same: 8 under the title and 30 before the content.
    EXPECT_EQ(description->y(), pane->paneTitleLabel()->geometry().bottom() + 1 + 8) << "grown downward";
    const QWidget* content = pane->executeButton()->parentWidget();
    EXPECT_EQ(content->y(), description->geometry().bottom() + 1 + 30) << "the content followed";
    EXPECT_EQ(pane->paneTitleLabel()->y(), 20);
    // Fills the visible area when the content is short; otherwise it ends 20 below the content,
    // and the scroll view scrolls the rest.
    EXPECT_EQ(container->height(), std::max(viewport->height(), content->geometry().bottom() + 1 + 20));
}
