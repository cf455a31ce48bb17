/*
 * Drives the spotlight, permissions and filesystem maintenance panes against a fixture machine and
 * checks what they list, enable, run, count and report. A typical test opens a pane, selects a row
 * and starts the action by a click or a direct call; the fixture answers the dialogs and records
 * them in the order confirmation, progress, report. Expected texts are looked up by key, so the
 * tables hold keys and not wording. The waits of a verify or repair run are static to the pane
 * classes, so tests that go through such a run hold a ShortDelays outside the fixture. Much
 * happens on later passes of the event loop, so tests wait for a condition before comparing and
 * serve the queue before claiming that nothing more came.
 */
#include "tests/app/panes/maintenance/MaintenancePaneFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "app/dialogs/VTRLMessageDialog.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/panes/maintenance/VTRLFilesystemPaneController.h"
#include "app/panes/maintenance/VTRLPermissionsPane.h"
#include "app/panes/maintenance/VTRLSpotlightPane.h"
#include "app/panes/maintenance/VTRLVolumesTableController.h"

#include "core/files/VTRLFileManager.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace MaintenancePaneFixtures;

namespace {

QString text(const char* key)
{
    return KitStrings::localizedString(QLatin1String(key));
}

// The recorded text is the English text of the key, not the key itself.
void expectText(const QString& recorded, const char* key, const std::string& what)
{
    EXPECT_EQ(recorded, text(key)) << what << ": " << key;
    // Needed beside the first check: if a lookup handed back the key for want of a text, both
    // sides above would be that same key and would match.
    EXPECT_NE(recorded, QLatin1String(key)) << what << ": " << key << " has no text";
}

// Keeps the order in which the dialogs were shown, so one comparison with a list checks their
// number, their classes and their sequence.
QStringList classesOf(const QList<Shown>& shown)
{
    QStringList classes;
    for (const Shown& dialog : shown)
        classes << dialog.className;
    return classes;
}

// "Backup" becomes "• Backup", the form in which the spotlight reports list volumes.
QString bulleted(const QString& name)
{
    return QChar(0x2022) + QLatin1Char(' ') + name;
}

// Short delays for the runs of both twins for the life of a test.
struct ShortDelays
{
    // Together 60 + 20 + 51 = 131 ms, which ReportsEachOutcomeOfTheRun uses as the least time
    // between starting a run and its report.
    static constexpr VolumeVerifyRepairPane::Delays kDelays{
        std::chrono::milliseconds(60), std::chrono::milliseconds(20), std::chrono::milliseconds(51)};
    // The delays belong to the classes and not to a pane, so this has to be in force before a run
    // starts. Tests declare it ahead of the loop that makes their fixtures, so each fixture is
    // gone before the delays are taken back.
    ShortDelays()
    {
        VTRLPermissionsPane::setDelaysForTesting(kDelays);
        VTRLFilesystemPaneController::setDelaysForTesting(kDelays);
    }
    // Runs also when an ASSERT leaves the test early, so the short delays don't carry over into
    // later tests of the same process.
    ~ShortDelays()
    {
        VTRLPermissionsPane::setDelaysForTesting(std::nullopt);
        VTRLFilesystemPaneController::setDelaysForTesting(std::nullopt);
    }
};

// Opens the permissions or the filesystem pane as their common class. Gives null for a pane of
// another kind, which callers check with ASSERT_TRUE before they use it.
VolumeVerifyRepairPane* openTwin(MaintenanceFixture& f, const char* path)
{
    auto* pane = dynamic_cast<VolumeVerifyRepairPane*>(f.open(QLatin1String(path)));
    // The permissions pane lists its volumes a moment after it opens.
    if (pane && QLatin1String(path) == QLatin1String("systemMaintenance.permissions")) {
        // Without this wait a test could select a row in the unfiltered list, which is then
        // replaced. It is an EXPECT, as ASSERT can't be used in a function that returns a value;
        // on a timeout the failure is noted and the pane is still returned.
        EXPECT_TRUE(waitUntil([&] { return f.listedNames() == QStringList{"root"}; }));
    }
    return pane;
}

} // namespace

TEST(FilesystemPane, TheStartupVolumeIsVerifiedButNeverRepaired)
{
    MaintenanceFixture f;
    auto* pane = dynamic_cast<VTRLFilesystemPaneController*>(f.open("systemMaintenance.filesystem"));
    ASSERT_TRUE(pane);
    // Neither the network share nor the disk image.
    EXPECT_EQ(f.listedNames(), QStringList({"archive", "Backup", "root"}));
    // One selection and the state that the two buttons must reach for it.
    struct Case
    {
        const char* selected;
        bool verify;
        bool repair;
    };
    const Case cases[] = {{"root", true, false}, {"Backup", true, true}, {"", false, false}};
    // The cases share one pane, so each also checks the change from the one before: Repair is off
    // for root, comes on for Backup, and both buttons must be off again at the end.
    for (const Case& c : cases) {
        f.select(QLatin1String(c.selected));
        // The buttons follow on the next pass of the loop.
        EXPECT_TRUE(waitUntil([&] {
            return pane->verifyButton()->isEnabled() == c.verify &&
                   pane->repairButton()->isEnabled() == c.repair;
        })) << c.selected;
        // The wait above ends at the first moment the state fits. Serving the queue and comparing
        // again catches a late update that would change the buttons back.
        ASSERT_TRUE(serveWhatIsQueued());
        EXPECT_EQ(pane->verifyButton()->isEnabled(), c.verify) << c.selected;
        EXPECT_EQ(pane->repairButton()->isEnabled(), c.repair) << c.selected;
        EXPECT_EQ(pane->valueForKeyPath("selectedVolumes.@count").toInt(), c.verify ? 1 : 0) << c.selected;
        // For root this is 0 while selectedVolumes counts 1: the startup volume stays selected,
        // and Repair is off because it isn't among the repairable ones.
        EXPECT_EQ(pane->valueForKeyPath("repairableVolumes.@count").toInt(), c.repair ? 1 : 0) << c.selected;
    }
    // Verify before Repair, and nothing else answered by the pane.
    EXPECT_EQ(pane->buttonBar()->buttons(),
              QList<VTRLButtonBarButton*>({pane->verifyButton(), pane->repairButton()}));
    // A key the pane doesn't answer gives an invalid QVariant.
    EXPECT_FALSE(pane->valueForKey("otherVolumes").isValid());
    // Closing takes the buttons out of the bar.
    pane->willBeClosed();
    EXPECT_TRUE(pane->buttonBar()->buttons().isEmpty());
}

TEST(PermissionsPane, ListsTheSystemVolumesAMomentAfterItOpensAndSelectsTheOne)
{
    MaintenanceFixture f;
    // Opened without openTwin, which would wait until the filter is in place and so skip the first
    // state this test is about.
    auto* pane = dynamic_cast<VTRLPermissionsPane*>(f.open("systemMaintenance.permissions"));
    ASSERT_TRUE(pane);
    // No filter yet: every volume, none selected.
    EXPECT_EQ(f.listedNames(), QStringList({"archive", "Backup", "Image", "root", "Share"}));
    EXPECT_FALSE(pane->verifyButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return f.listedNames() == QStringList{"root"}; }));
    // The only one is selected at once, so both buttons can be used without a click (the
    // buttons follow on a later pass of the loop).
    EXPECT_EQ(pane->valueForKeyPath("selectedVolumes.@count").toInt(), 1);
    EXPECT_TRUE(
        waitUntil([&] { return pane->verifyButton()->isEnabled() && pane->repairButton()->isEnabled(); }));
}

// Follows a complete rebuild from the click to the report, with the tool succeeding on each
// volume.
TEST(SpotlightPane, RebuildsEveryListedVolumeInNameOrderAndNamesThem)
{
    MaintenanceFixture f;
    auto* pane = dynamic_cast<VTRLSpotlightPane*>(f.open("systemMaintenance.spotlight"));
    ASSERT_TRUE(pane);
    // The network share is left out, while the disk image stays. "archive" comes before "Backup",
    // so the order ignores case.
    EXPECT_EQ(f.listedNames(), QStringList({"*", "archive", "Backup", "Image", "root"}));
    expectText(pane->volumesTableController()->volumesHeaderRowLabel(),
               "_SPOTLIGHT_PANE_REBUILD_ALL_VOLUMES_LABEL_", "all-volumes row");
    expectText(pane->rebuildButton()->toolTip(), "_TOOLTIP_REBUILD_", "Rebuild");
    EXPECT_FALSE(pane->rebuildButton()->isEnabled());
    f.select("*");
    ASSERT_TRUE(waitUntil([&] { return pane->rebuildButton()->isEnabled(); }));
    pane->rebuildButton()->click();
    // Skips the confirmation and the progress dialog, the first two shown, and so waits for the
    // report, which is of the same class as the confirmation.
    ASSERT_TRUE(f.waitForDialog("VTRLMessageDialog", 2));

    const QStringList order = {"archive", "Backup", "Image", "root"};
    QList<QStringList> expectedRuns;
    QString lines;
    for (const QString& name : order) {
        // The startup volume is the fixture root itself; the others lie under its Volumes folder.
        // For Backup the expected run is "-E" and the path of <root>/Volumes/Backup.
        expectedRuns << QStringList{"-E", name == "root" ? f.fx.root() : f.volumePath(name)};
        // Each line brings its own leading line break, so the list handed to the format starts on
        // a new line after the sentence.
        lines += "\n" + bulleted(name);
    }
    EXPECT_EQ(f.toolRuns(), expectedRuns);
    ASSERT_EQ(classesOf(f.shown),
              QStringList({"VTRLMessageDialog", "VTRLProgressDialog", "VTRLMessageDialog"}));
    const Shown& ask = f.shown[0];
    expectText(ask.title, "_SPOTLIGHT_PANE_INFO_TITLE_", "confirmation");
    expectText(ask.message, "_SPOTLIGHT_PANE_INFO_PLEASE_", "confirmation");
    expectText(ask.confirmButton, "_REBUILD_", "confirmation");
    expectText(ask.denyButton, "_CANCEL_", "confirmation");
    EXPECT_EQ(ask.buttons, 3);
    expectText(f.shown[1].title, "_SPOTLIGHT_PANE_STARTING_PROGRESS_TITLE_", "progress");
    const Shown& started = f.shown[2];
    expectText(started.title, "_SPOTLIGHT_PANE_STARTED_MESSAGE_TITLE_", "report");
    EXPECT_EQ(started.message,
              KitStrings::localizedFormat("_SPOTLIGHT_PANE_STARTED_MESSAGE_MESSAGE_", {lines}));
    // Both sides of the comparison above come from the same lookup, so this makes sure that it
    // found a text and not just the key.
    EXPECT_NE(started.message, "_SPOTLIGHT_PANE_STARTED_MESSAGE_MESSAGE_");
    expectText(started.confirmButton, "_OK_", "report");
    EXPECT_EQ(started.buttons, 2);
    EXPECT_EQ(f.seams.countedKeys(), QStringList{"spotlightRebuildCount"});
    EXPECT_TRUE(f.waitForRunEnd());
}

TEST(SpotlightPane, ACancelledPasswordEndsTheRunSilently)
{
    MaintenanceFixture f;
    ASSERT_TRUE(f.open("systemMaintenance.spotlight"));
    f.select("*");
    // 126 is the answer for a cancelled password, 127 the one for a refusal;
    // ReportsEachOutcomeOfTheRun uses both as well.
    f.elevation.setAnswers({126});
    // Calling execute() spares the wait for the button; the confirmation is still asked and
    // answered.
    dynamic_cast<VTRLSpotlightPane*>(f.pane())->execute();
    ASSERT_TRUE(f.waitForDialog("VTRLProgressDialog"));
    ASSERT_TRUE(f.waitForRunEnd());
    // Gives a report or a second password request that might still be queued the chance to turn up
    // before the lists are compared.
    ASSERT_TRUE(serveWhatIsQueued());
    // Asked once, for the first volume; the progress dialog closed and nothing followed.
    EXPECT_EQ(f.elevation.runs().size(), 1);
    EXPECT_EQ(classesOf(f.shown), QStringList({"VTRLMessageDialog", "VTRLProgressDialog"}));
    // The count is made once the confirmation is given, so a run that ends at the password is
    // counted too.
    EXPECT_EQ(f.seams.countedKeys(), QStringList{"spotlightRebuildCount"});
}

TEST(MaintenancePanes, AToolThatFailsIsReportedWithItsOutput)
{
    struct Case
    {
        const char* path;
        const char* volume;
        // Null: Spotlight's Rebuild.
        const char* button;
        const char* title;
        // The tool runs expected in all: 4 for the rebuild, one for each listed volume, though
        // Backup fails among them; 1 for a verify or repair.
        int runs;
    };
    const Case cases[] = {
        {"systemMaintenance.spotlight", "*", nullptr, "_SPOTLIGHT_PANE_FAILED_DIALOG_MESSAGE_", 4},
        {"systemMaintenance.permissions", "root", "verify", "_PERMISSIONS_PANE_VERIFY_FAILED_DIALOG_MESSAGE_",
         1},
        {"systemMaintenance.permissions", "root", "repair", "_PERMISSIONS_PANE_REPAIR_FAILED_DIALOG_MESSAGE_",
         1},
        {"systemMaintenance.filesystem", "Backup", "verify", "_FILESYSTEM_PANE_VERIFY_FAILED_DIALOG_MESSAGE_",
         1},
        {"systemMaintenance.filesystem", "Backup", "repair", "_FILESYSTEM_PANE_REPAIR_FAILED_DIALOG_MESSAGE_",
         1},
    };
    ShortDelays delays;
    for (const Case& c : cases) {
        // A new machine for each case, so the recorded dialogs and runs start empty and their
        // counts belong to this case.
        MaintenanceFixture f;
        // The index tool fails on Backup only; the disk tool fails.
        f.setIndexToolStatus(0, "Backup", 1);
        f.setDiskToolStatus(1);
        // openTwin waits for the permissions pane's filtered list, which Spotlight doesn't have.
        // The two calls return different pointer types, and the conditional brings both to the
        // base class.
        ASSERT_TRUE(c.button ? openTwin(f, c.path) : f.open(c.path)) << c.path;
        f.select(c.volume);
        if (!c.button)
            dynamic_cast<VTRLSpotlightPane*>(f.pane())->execute();
        else if (QLatin1String(c.button) == "verify")
            dynamic_cast<VolumeVerifyRepairPane*>(f.pane())->verify();
        else
            dynamic_cast<VolumeVerifyRepairPane*>(f.pane())->repair();
        ASSERT_TRUE(f.waitForDialog("VTRLResultDialog")) << c.path << " " << c.button;
        const Shown& result = f.shown.last();
        expectText(result.title, c.title, c.path);
        EXPECT_EQ(f.toolRuns().size(), c.runs) << c.path;
        if (!c.button) {
            // The other volumes were still run; only the failing one is listed.
            EXPECT_EQ(result.message, bulleted("Backup") + "\nmdutil -E " + f.volumePath("Backup"));
        } else {
            const QStringList run = f.toolRuns().value(0);
            EXPECT_EQ(result.message, "diskutil " + run.join(' ')) << c.path << " " << c.button;
        }
    }
}

TEST(PermissionsPane, ReportsEachOutcomeOfTheRun)
{
    struct Case
    {
        const char* what;
        // What the elevation does with the run: kRunProgram lets the tool run, another number is
        // returned as the outcome of asking for the password.
        int answer;
        const char* className;
        const char* title;
        // Null for the result dialog, whose text is built from the error of the run and is checked
        // line by line below.
        const char* message;
    };
    const Case cases[] = {
        {"done", FakeElevation::kRunProgram, "VTRLMessageDialog", "_SUCCESS_",
         "_PERMISSIONS_PANE_VERIFY_SUCCESS_DIALOG_MESSAGE_"},
        {"refused", 127, "VTRLMessageDialog", "_AUTHORIZATION_ERROR_",
         "_PERMISSIONS_PANE_VERIFY_AUTHORIZATION_FAILED_DIALOG_MESSAGE_"},
        {"cancelled", 126, "VTRLResultDialog", "_PERMISSIONS_PANE_VERIFY_FAILED_DIALOG_MESSAGE_", nullptr},
    };
    ShortDelays delays;
    for (const Case& c : cases) {
        MaintenanceFixture f;
        ASSERT_TRUE(openTwin(f, "systemMaintenance.permissions"));
        // Set after the pane is open and before the run starts, so the answer is there when the
        // first elevation is asked for.
        f.elevation.setAnswers({c.answer});
        QElapsedTimer clock;
        // Started ahead of verify(), so the measured time also holds the confirmation's fade. The
        // waits are therefore a lower bound of 131 ms and not an exact time.
        clock.start();
        dynamic_cast<VolumeVerifyRepairPane*>(f.pane())->verify();
        ASSERT_TRUE(f.waitForDialog(c.className, 2)) << c.what;
        // The fixed waits come before the report (the confirmation's own fade before them).
        const auto waits =
            ShortDelays::kDelays.beforeRun + ShortDelays::kDelays.toClose + ShortDelays::kDelays.toReport;
        EXPECT_GE(clock.elapsed(), waits.count()) << c.what;
        ASSERT_EQ(classesOf(f.shown),
                  QStringList({"VTRLMessageDialog", "VTRLProgressDialog", QLatin1String(c.className)}))
            << c.what;
        // The progress dialog had closed before the report came.
        EXPECT_TRUE(!f.shown[1].dialog || !f.shown[1].dialog->isOpen()) << c.what;
        const Shown& report = f.shown[2];
        expectText(report.title, c.title, c.what);
        // The request is recorded even when it was refused or cancelled. mid(1) drops the tool's
        // path and leaves the action and the volume.
        EXPECT_EQ(f.elevation.runs().value(0).mid(1), QStringList({"verifyPermissions", f.fx.root()}))
            << c.what;
        if (c.message) {
            expectText(report.message, c.message, c.what);
            expectText(report.confirmButton, "_CLOSE_", c.what);
            EXPECT_EQ(report.buttons, 2) << c.what;
        } else {
            // The record of the run that could not start: "file:\ndescription\nreason".
            const QStringList lines = report.message.split('\n');
            // An ASSERT, since the next checks index the three lines.
            ASSERT_EQ(lines.size(), 3) << c.what << ": " << report.message.toStdString();
            EXPECT_TRUE(lines[0].endsWith("/diskutil:")) << report.message.toStdString();
            EXPECT_FALSE(lines[1].isEmpty());
            EXPECT_EQ(lines[2], VTRLFileManagerError::reasonForCode(-2));
        }
        // One count for each of the three outcomes, so refused and cancelled runs are counted like
        // finished ones.
        EXPECT_EQ(f.seams.countedKeys(), QStringList{"permissionsVerifyCount"}) << c.what;
    }
}

// Calls the static report() with made-up outcomes, so each branch is reached without running a
// tool. The fixture opens no pane here; it answers and records the dialogs.
TEST(VolumeVerifyRepairPane, ReportsOutcomesWithEachVariantsTexts)
{
    MaintenanceFixture f;
    const QList<VTRLFileManagerError> errors = {
        VTRLFileManagerError("Could not start A", -2, "/tools/a"),
        VTRLFileManagerError("Could not start B", 0, "/tools/b"),
    };
    // Each error gives its path with a colon, its description and its reason on lines of their
    // own, and a blank line parts one error from the next. The reasons come from the errors
    // themselves, so their wording isn't fixed here.
    const QString errorsText = "/tools/a:\nCould not start A\n" + errors[0].reason() +
                               "\n\n/tools/b:\nCould not start B\n" + errors[1].reason();
    EXPECT_EQ(VolumeVerifyRepairPane::errorsText(errors), errorsText);

    // Two panes with two variants each and six outcomes make 24 reports, so a key mixed up between
    // verify and repair or between the panes shows up.
    for (const auto* keys : {&VTRLPermissionsPane::kKeys, &VTRLFilesystemPaneController::kKeys}) {
        for (const VolumeVerifyRepairPane::Variant& v : {keys->verify, keys->repair}) {
            struct Case
            {
                VolumeVerifyRepairPane::Outcome outcome;
                const char* className;
                const char* title;
                const char* message;
                QString result;
            };
            // Code 1 is a success only with exit status 0; a nonzero status or none at all gives
            // the result dialog. Code -1 is the authorization message, while -2 and 0 give the
            // result dialog with the errors alone. In the second case the output ends with a line
            // break, and one blank line stands between it and the errors.
            const Case cases[] = {
                {{1, "all clean", 0, {}}, "VTRLMessageDialog", "_SUCCESS_", v.successMessage, {}},
                {{1, "2 files damaged\n", 1, errors},
                 "VTRLResultDialog",
                 v.failureTitle,
                 nullptr,
                 "2 files damaged\n\n" + errorsText},
                {{1, "killed", std::nullopt, {}}, "VTRLResultDialog", v.failureTitle, nullptr, "killed"},
                {{-1, {}, std::nullopt, errors},
                 "VTRLMessageDialog",
                 "_AUTHORIZATION_ERROR_",
                 v.authorizationMessage,
                 {}},
                {{-2, {}, std::nullopt, errors}, "VTRLResultDialog", v.failureTitle, nullptr, errorsText},
                {{0, {}, std::nullopt, errors}, "VTRLResultDialog", v.failureTitle, nullptr, errorsText},
            };
            for (const Case& c : cases) {
                const std::string what = std::string(v.action) + " " + std::to_string(c.outcome.code);
                // Leaves this case's dialog at index 0, and keeps the list check below to one
                // entry.
                f.shown.clear();
                // The dialog is on record when this returns, so the checks follow without a wait.
                VolumeVerifyRepairPane::report(v, c.outcome);
                ASSERT_EQ(classesOf(f.shown), QStringList{QLatin1String(c.className)}) << what;
                expectText(f.shown[0].title, c.title, what);
                if (c.message) {
                    expectText(f.shown[0].message, c.message, what);
                    expectText(f.shown[0].confirmButton, "_CLOSE_", what);
                } else {
                    EXPECT_EQ(f.shown[0].message, c.result) << what;
                }
            }
        }
    }
}

TEST(MaintenancePanes, VerifyAndRepairRunTheirActionOnTheSelectedVolume)
{
    struct Case
    {
        const char* path;
        const char* volume;
        bool repair;
        // Refers to the pane class's own static keys, so the expected texts, the counter and the
        // tool's action come from one place.
        const VolumeVerifyRepairPane::Variant& variant;
    };
    const Case cases[] = {
        {"systemMaintenance.permissions", "root", false, VTRLPermissionsPane::kKeys.verify},
        {"systemMaintenance.permissions", "root", true, VTRLPermissionsPane::kKeys.repair},
        {"systemMaintenance.filesystem", "root", false, VTRLFilesystemPaneController::kKeys.verify},
        {"systemMaintenance.filesystem", "archive", true, VTRLFilesystemPaneController::kKeys.repair},
    };
    ShortDelays delays;
    for (const Case& c : cases) {
        const std::string what = c.variant.action;
        MaintenanceFixture f;
        auto* pane = openTwin(f, c.path);
        ASSERT_TRUE(pane) << what;
        f.select(c.volume);
        VTRLButtonBarButton* button = c.repair ? pane->repairButton() : pane->verifyButton();
        // The selection reaches the button on a later pass of the loop, and the click needs it
        // enabled.
        ASSERT_TRUE(waitUntil([&] { return button->isEnabled(); })) << what;
        button->click();
        ASSERT_TRUE(f.waitForDialog("VTRLMessageDialog", 2)) << what;
        const QString path = QLatin1String(c.volume) == "root" ? f.fx.root() : f.volumePath(c.volume);
        // The variant's action is also the tool's first argument, so this checks that the button
        // started its own action, exactly once, on the selected volume.
        EXPECT_EQ(f.toolRuns(), QList<QStringList>{QStringList({c.variant.action, path})}) << what;
        ASSERT_EQ(classesOf(f.shown),
                  QStringList({"VTRLMessageDialog", "VTRLProgressDialog", "VTRLMessageDialog"}))
            << what;
        expectText(f.shown[0].title, c.variant.infoTitle, what);
        expectText(f.shown[0].message, c.variant.infoMessage, what);
        expectText(f.shown[0].confirmButton, "_START_", what);
        expectText(f.shown[0].denyButton, "_CANCEL_", what);
        EXPECT_EQ(f.shown[0].buttons, 3) << what;
        expectText(f.shown[1].title, c.variant.progressTitle, what);
        expectText(f.shown[2].title, "_SUCCESS_", what);
        expectText(f.shown[2].message, c.variant.successMessage, what);
        EXPECT_EQ(f.seams.countedKeys(), QStringList{QLatin1String(c.variant.counter)}) << what;
        // The buttons' tool tips.
        EXPECT_EQ(pane->verifyButton()->toolTip(), text(pane->keys().verifyToolTip)) << what;
        EXPECT_EQ(pane->repairButton()->toolTip(), text(pane->keys().repairToolTip)) << what;
        EXPECT_NE(pane->repairButton()->toolTip(), QLatin1String(pane->keys().repairToolTip)) << what;
    }
}

TEST(MaintenancePanes, ACancelledConfirmationRunsAndCountsNothing)
{
    struct Case
    {
        const char* path;
        const char* volume;
        // 0 Rebuild, 1 Verify, 2 Repair.
        int action;
    };
    const Case cases[] = {
        {"systemMaintenance.spotlight", "*", 0},       {"systemMaintenance.permissions", "root", 1},
        {"systemMaintenance.permissions", "root", 2},  {"systemMaintenance.filesystem", "Backup", 1},
        {"systemMaintenance.filesystem", "Backup", 2},
    };
    // No ShortDelays is needed: a run that is declined never gets to those waits.
    for (const Case& c : cases) {
        MaintenanceFixture f;
        ASSERT_TRUE(c.action == 0 ? f.open(c.path) : openTwin(f, c.path)) << c.path;
        f.select(c.volume);
        // The responder now declines. It has to be set before the action, as the confirmation is
        // answered when it shows.
        f.confirm = false;
        if (auto* spotlight = dynamic_cast<VTRLSpotlightPane*>(f.pane()))
            spotlight->execute();
        else if (c.action == 1)
            dynamic_cast<VolumeVerifyRepairPane*>(f.pane())->verify();
        else
            dynamic_cast<VolumeVerifyRepairPane*>(f.pane())->repair();
        // Checked without a wait, as the confirmation shows while the call above is still running.
        ASSERT_EQ(f.shown.size(), 1) << c.path;
        // Its answer is handed over once the dialog has faded out and gone.
        ASSERT_TRUE(waitUntil([&] { return !f.shown[0].dialog; })) << c.path;
        ASSERT_TRUE(serveWhatIsQueued());
        EXPECT_EQ(f.shown.size(), 1) << c.path << " " << c.action;
        // Nothing is counted before the confirmation is given, unlike a password cancelled later,
        // which leaves its count.
        EXPECT_TRUE(f.seams.countedKeys().isEmpty()) << c.path << " " << c.action;
        EXPECT_TRUE(f.elevation.runs().isEmpty()) << c.path << " " << c.action;
    }
}

TEST(MaintenancePanes, AConfirmedRunReportsAfterItsPaneHasClosed)
{
    ShortDelays delays;
    for (const char* path : {"systemMaintenance.spotlight", "systemMaintenance.permissions"}) {
        MaintenanceFixture f;
        const bool spotlight = QLatin1String(path) == "systemMaintenance.spotlight";
        ASSERT_TRUE(spotlight ? f.open(path) : openTwin(f, path)) << path;
        f.select(spotlight ? "*" : "root");
        // QPointer turns null when the object is destroyed, so it can be tested after the pane has
        // gone, where a plain pointer would dangle.
        QPointer<QObject> pane = f.pane()->asObject();
        // The pane goes while the run waits behind its progress dialog.
        f.onProgress = [&] { f.close(); };
        if (spotlight)
            dynamic_cast<VTRLSpotlightPane*>(f.pane())->execute();
        else
            dynamic_cast<VolumeVerifyRepairPane*>(f.pane())->verify();
        ASSERT_TRUE(f.waitForDialog("VTRLMessageDialog", 2)) << path;
        EXPECT_FALSE(pane) << path;
        expectText(f.shown.last().title, spotlight ? "_SPOTLIGHT_PANE_STARTED_MESSAGE_TITLE_" : "_SUCCESS_",
                   path);
        // The rebuild still goes through all four volumes, so the run doesn't stop or shrink when
        // its pane is destroyed halfway.
        EXPECT_EQ(f.toolRuns().size(), spotlight ? 4 : 1) << path;
    }
}
