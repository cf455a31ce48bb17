// The panes' test seams themselves: what they put back when they go, how a held batch
// ends, a batch passed on to the real batch delete, and the statistics they note.
#include "tests/app/fixtures/PaneTestSeams.h"
#include "app/dialogs/VTRLDialogWindow.h"
#include "app/dialogs/VTRLMessageDialog.h"
#include "app/shell/launch/VTRLMainAppController.h"
#include "core/files/VTRLFileManager.h"
#include "platform/plist/UserDefaults.h"
#include "tests/app/fixtures/BatchDeleteFixtures.h"
#include "tests/app/fixtures/DialogFixtures.h"
#include "tests/support/FakeElevation.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

using platform::UserDefaults;
using Seams = PaneTestSeams;

namespace {

// Taken from the controller's own constant, so the tests clear, set and read the very entry that
// the confirmation stores its box under.
const QString kDoNotAsk = QString::fromLatin1(VTRLPathOperationController::kDoNotAskWhenDeletingFilesKey);

// Runs a message dialog that closes itself, without pressing a button, once everything
// queued at its start (a responder's answer among it) has run: its result says whether
// something else answered it first.
int runSelfClosingDialog()
{
    // The timers and the window below take only the raw pointer, and this local keeps the dialog
    // alive until its result has been read.
    const auto dialog = VTRLMessageDialog::dialog();
    dialog->setTitle(QStringLiteral("Question"));
    // The dialog is also the timers' context object, so neither timer can fire once it is gone.
    // The outer one only queues the inner one, which puts close() behind whatever was queued while
    // the dialog opened.
    QTimer::singleShot(0, dialog.get(), [dialog = dialog.get()] {
        QTimer::singleShot(0, dialog, [dialog] { dialog->close(); });
    });
    dialog->beginModalForWindow(nullptr, {});
    // Its fade ends, and its release runs, within the test.
    EXPECT_TRUE(waitUntil([&] { return dialog->dialogWindow()->isHidden(); }));
    serveWhatIsQueued();
    // kConfirmTag means that a responder pressed Confirm before close() came, kDenyTag that
    // close() alone ended the dialog. The first test relies on this difference.
    return dialog->resultCode();
}

// User defaults of a test domain, where the standard confirmation is to be asked, and the
// application's strings. Each test has a domain of its own: the tests run in parallel
// processes that share the defaults' folder.
struct Defaults
{
    // As a member it is built before the constructor's body and outlives the destructor's body, so
    // the strings are there for as long as the domain is set.
    BatchDeleteFixtures::ApplicationStrings strings;
    explicit Defaults(const char* domain)
    {
        // The domain has to change before standard() is used, or the removal would hit another
        // domain. The removal clears a value left by an aborted run, which would keep the
        // confirmation from being asked.
        UserDefaults::setStandardDomain(QLatin1String(domain));
        UserDefaults::standard().remove(kDoNotAsk);
    }
    // The reverse order: the entry goes while the test's domain is still the standard one. Tests
    // declare Defaults ahead of their Seams, so the seams are gone before this runs.
    ~Defaults()
    {
        UserDefaults::standard().remove(kDoNotAsk);
        UserDefaults::setStandardDomain(QString());
    }
};

} // namespace

TEST(PaneTestSeams, GoingTheyPutTheProcessWideSeamsBackAndLetAnsweredDialogsFinish)
{
    // What stood in the process before the seams came, and therefore what has to stand there again
    // after them.
    enum class Before
    {
        NoController,
        ControllerWithoutBatchDelete,
        ControllerWithBatchDelete,
    };
    for (const Before before :
         {Before::NoController, Before::ControllerWithoutBatchDelete, Before::ControllerWithBatchDelete}) {
        SCOPED_TRACE(int(before));
        Defaults defaults("com.example.seams.restore");
        // A QPointer turns null when its object is deleted. The checks after the seams' scope use
        // that to see that a controller which was there before has survived them.
        QPointer<VTRLMainAppController> controller;
        if (before != Before::NoController) {
            controller = new VTRLMainAppController;
            VTRLMainAppController::setSharedInstance(controller);
            if (before == Before::ControllerWithBatchDelete)
                controller->setPathOperationController(std::make_unique<VTRLPathOperationController>());
        }
        // Declared outside the seams' scope, so that the dialog object outlives them and its
        // window can still be asked whether the fade ended.
        std::shared_ptr<VTRLMessageDialog> answered;
        {
            Seams seams;
            ASSERT_NE(VTRLMainAppController::mainAppController(), nullptr);
            EXPECT_EQ(seams.mainController(), VTRLMainAppController::mainAppController());
            // With a controller already in place the seams must work on that one, not put another
            // in its stead.
            if (controller) {
                EXPECT_EQ(seams.mainController(), controller);
            }
            ASSERT_NE(seams.batchDelete(), nullptr);
            EXPECT_EQ(VTRLMainAppController::mainAppController()->pathOperationController(),
                      seams.batchDelete());
            EXPECT_EQ(OrbeckStats::sharedStats(), &seams.stats());
            // answerDialogs() has not been called here, so this also fixes the seams' answer when
            // nothing is set: Confirm.
            EXPECT_EQ(runSelfClosingDialog(), VTRLMessageDialog::kConfirmTag);

            // A confirmation answered just before the end is still fading then.
            seams.batchDelete()->performDeleteOperation(VTRLPathOperationController::kDeleteOperation,
                                                        {QUrl::fromLocalFile(QStringLiteral("/nonexistent"))},
                                                        [](const QVariantMap&) {});
            ASSERT_EQ(seams.batches().size(), 1);
            // The shared pointer is copied out, because the batch record goes with the seams. No
            // event loop runs between here and the closing brace, so finishing the fade is left to
            // the seams' destructor.
            answered = seams.batches().first().confirmation;
            ASSERT_TRUE(answered);
            ASSERT_TRUE(answered->dialogWindow());
        }
        EXPECT_TRUE(answered->dialogWindow()->isHidden()) << "the fade ended before the seams went";
        EXPECT_EQ(VTRLDialog::openDialogCount(), 0);
        EXPECT_EQ(OrbeckStats::sharedStats(), nullptr);
        // The same dialog as inside the scope, now with the other result: only its own close()
        // ends it.
        EXPECT_EQ(runSelfClosingDialog(), VTRLMessageDialog::kDenyTag) << "no responder answers any more";
        switch (before) {
        case Before::NoController:
            EXPECT_EQ(VTRLMainAppController::mainAppController(), nullptr);
            break;
        case Before::ControllerWithoutBatchDelete:
            ASSERT_TRUE(controller);
            EXPECT_EQ(controller->pathOperationController(), nullptr);
            break;
        case Before::ControllerWithBatchDelete:
            ASSERT_TRUE(controller);
            ASSERT_NE(controller->pathOperationController(), nullptr);
            // typeid compares the exact dynamic type. A dynamic_cast would also accept a derived
            // batch delete and so could not tell that the seams' one has been taken out.
            EXPECT_EQ(typeid(*controller->pathOperationController()), typeid(VTRLPathOperationController))
                << "a plain batch delete again";
            break;
        }
        // Each round sets up its own starting state, so the shared controller must be gone before
        // the next one begins.
        VTRLMainAppController::destroySharedInstance();
    }
}

TEST(PaneTestSeams, OneSetAtATime)
{
    Seams first;
    // The macro from gtest-spi catches the failure and passes only if there is exactly one,
    // nonfatal and with this text. The first set has to live through the statement, since it is
    // what the second collides with.
    EXPECT_NONFATAL_FAILURE({ Seams second; }, "a second PaneTestSeams while one lives");
}

TEST(PaneTestSeams, AHeldBatchEndsOnlyWhenTheTestSaysSoAndOnlyWhenConfirmed)
{
    struct Case
    {
        const char* name;
        // "standard": the standard confirmation; "own": the caller's dialog; "none".
        const char* confirmation;
        // The button pressed in whatever dialog comes up. In the "none asked" row it is Deny and
        // the batch still completes, which shows that no dialog was consulted.
        Seams::Button answer;
        // What the answer does to the check box: no value leaves it as it is shown.
        std::optional<bool> tick;
        bool completes;
        // "DoNotAskWhenDeletingFiles" once the batch has ended, as the standard
        // confirmation stores its box.
        QVariant stored;
    };
    // Confirming stores the box: 1 when ticked, 0 when left alone. Declining stores nothing even
    // with the box ticked, and the caller's own dialog never does, so the entry stays absent and
    // reads as an invalid QVariant. The last row keeps the true that the test puts in itself.
    const Case cases[] = {
        {"standard, confirmed with the box ticked", "standard", Seams::Button::Confirm, true, true, 1},
        {"standard, confirmed, the box as shown", "standard", Seams::Button::Confirm, std::nullopt, true, 0},
        {"standard, declined", "standard", Seams::Button::Deny, true, false, QVariant()},
        {"the caller's own, confirmed", "own", Seams::Button::Confirm, std::nullopt, true, QVariant()},
        {"the caller's own, declined", "own", Seams::Button::Deny, std::nullopt, false, QVariant()},
        {"none asked", "none", Seams::Button::Deny, std::nullopt, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Defaults defaults("com.example.seams.held");
        Seams seams;
        seams.answerDialogs(c.answer, c.tick);
        const QString confirmation = QLatin1String(c.confirmation);
        // Must be stored before the delete is asked for, since that call decides whether a
        // confirmation comes up.
        if (confirmation == QLatin1String("none"))
            UserDefaults::standard().setValue(kDoNotAsk, true);
        const QVariantList items{QUrl::fromLocalFile(QStringLiteral("/a")),
                                 QUrl::fromLocalFile(QStringLiteral("/b"))};
        // An optional, so that a completion never called differs from one called with an empty
        // list.
        std::optional<QVariantList> told;
        const auto completion = [&told](const QVariantMap& result) {
            told = result.value(QLatin1String(VTRLPathOperationController::kDeletedPathsKey)).toList();
        };
        if (confirmation == QLatin1String("own")) {
            auto own = VTRLMessageDialog::dialog();
            own->setTitle(QStringLiteral("Remove them?"));
            own->setMessage(QStringLiteral("Both go."));
            own->setConfirmButtonTitle(QStringLiteral("Remove"));
            own->setDenyButtonTitle(QStringLiteral("Keep"));
            seams.batchDelete()->performDeleteOperation(VTRLPathOperationController::kMoveToTrashOperation,
                                                        items, own, completion);
        } else {
            seams.batchDelete()->performDeleteOperation(VTRLPathOperationController::kMoveToTrashOperation,
                                                        items, completion);
        }

        ASSERT_EQ(seams.batches().size(), 1);
        const Seams::Batch& batch = seams.batches().first();
        EXPECT_EQ(batch.operation, VTRLPathOperationController::kMoveToTrashOperation);
        EXPECT_EQ(batch.items, items);
        EXPECT_EQ(batch.paths(), (QStringList{"/a", "/b"}));
        EXPECT_EQ(batch.confirmation != nullptr, confirmation != QLatin1String("none"));
        if (confirmation == QLatin1String("own")) {
            EXPECT_EQ(seams.shownDialogSummaries(), QStringList{"Remove them? | Both go. | Remove/Keep"});
        } else if (confirmation == QLatin1String("standard")) {
            ASSERT_EQ(seams.shownDialogs().size(), 1);
            EXPECT_EQ(seams.shownDialogs().first().className, QStringLiteral("VTRLMessageDialog"));
            EXPECT_TRUE(seams.shownDialogs().first().checkBoxShown);
            EXPECT_FALSE(seams.shownDialogs().first().checkBoxTicked) << "noted as shown, before the answer";
        } else {
            EXPECT_TRUE(seams.shownDialogs().isEmpty());
        }
        EXPECT_FALSE(told) << "nothing ends a held batch but the test";
        // Whether the batch is confirmed is settled before it is ended: here the flag may already
        // be true while the completion has not run.
        EXPECT_EQ(batch.confirmed, c.completes);

        // Deliberately not the batch's items: /a is missing and /a/inside was never asked for. The
        // list must reach the completion and the record just as the test gives it.
        const QVariantList gone{items.at(1), QUrl::fromLocalFile(QStringLiteral("/a/inside"))};
        EXPECT_EQ(seams.completeLastBatch(gone), c.completes);
        EXPECT_EQ(told, c.completes ? std::optional<QVariantList>(gone) : std::nullopt);
        EXPECT_EQ(seams.batches().first().deleted, told);
        EXPECT_FALSE(seams.completeLastBatchWithAll()) << "a batch ends once";
        // Lets queued work run first, so that the stored value is read in its final state.
        serveWhatIsQueued();
        EXPECT_EQ(UserDefaults::standard().value(kDoNotAsk), c.stored);
    }
}

TEST(PaneTestSeams, ABatchPassedOnRunsForRealAndIsNotedWithWhatWent)
{
    FixtureTree fx;
    Defaults defaults("com.example.seams.passedon");
    // Dropped before the run and again after the inner scope, so that no shared file manager is
    // carried into this test or out of it.
    VTRLFileManager::destroy();
    // Nothing here needs privileges; a privileged pass asked for would be refused.
    FakeElevation elevation(fx.base());
    elevation.setAnswers({127});
    {
        // The inner scope ends the seams and then the dialogs while the elevation, the defaults
        // and the file tree still stand.
        DialogFixture dialogs;
        Seams seams;
        seams.passBatchesThrough(true);
        // A neighbour in the same folder that is not in the batch: it shows that only the item
        // asked for is deleted.
        const QString kept = fx.writeFile(fx.homePath(QStringLiteral("Documents/kept")), "k");
        const QString item = fx.writeFile(fx.homePath(QStringLiteral("Documents/item")), "x");
        std::optional<QVariantList> told;
        seams.batchDelete()->performDeleteOperation(
            VTRLPathOperationController::kDeleteOperation, {QUrl::fromLocalFile(item)},
            [&told](const QVariantMap& result) {
                told = result.value(QStringLiteral("deletedPaths")).toList();
            });
        // An assertion, because the optional is dereferenced below. The real delete answers later,
        // through the event loop.
        ASSERT_TRUE(waitUntil([&] { return told.has_value(); }));
        EXPECT_FALSE(QFileInfo::exists(item));
        EXPECT_TRUE(QFileInfo::exists(kept));
        EXPECT_EQ(*told, QVariantList{QUrl::fromLocalFile(item)});
        ASSERT_EQ(seams.batches().size(), 1);
        EXPECT_EQ(seams.batches().first().paths(), QStringList{item});
        EXPECT_TRUE(seams.batches().first().confirmed);
        EXPECT_EQ(seams.batches().first().deleted, told);
        EXPECT_FALSE(seams.completeLastBatchWithAll()) << "only the real batch delete ends it";
        // The real confirmation was asked and answered like any dialog.
        ASSERT_FALSE(seams.shownDialogs().isEmpty());
        EXPECT_EQ(seams.shownDialogs().first().className, QStringLiteral("VTRLMessageDialog"));
        // The completion may come before the operation has wound down, and the seams must not go
        // while it still runs.
        ASSERT_TRUE(waitUntil([&] { return !seams.batchDelete()->isRunning(); }));
    }
    VTRLFileManager::destroy();
}

TEST(PaneTestSeams, TheCollectorIsTheSharedOneAndNotesEveryCount)
{
    Seams seams;
    ASSERT_EQ(OrbeckStats::sharedStats(), &seams.stats());
    // A repeated key with another between: the log keeps all three in order, while the counters
    // add up to 2 for b and 1 for a. A key never counted reads 0.
    for (const char* key : {"b", "a", "b"})
        OrbeckStats::sharedStats()->incrementCounterForStatsKey(QLatin1String(key));
    EXPECT_EQ(seams.countedKeys(), (QStringList{"b", "a", "b"}));
    EXPECT_EQ(seams.stats().counterForStatsKey(QStringLiteral("b")), 2);
    EXPECT_EQ(seams.stats().counterForStatsKey(QStringLiteral("a")), 1);
    EXPECT_EQ(seams.stats().counterForStatsKey(QStringLiteral("c")), 0);
}

TEST(PaneTestSeams, TheWorkspaceIsNotedWhileTheyLiveAndTheDesktopIsBackAfter)
{
    using platform::Workspace;
    {
        Seams seams;
        // While the seams live a request is recorded and reported as done, so a path that does not
        // exist succeeds too.
        EXPECT_TRUE(Workspace::selectFile(QStringLiteral("/home/anna/Library/Fonts/a.ttf")));
        EXPECT_TRUE(Workspace::openURL(QUrl(QStringLiteral("https://example.com/"))));
        Workspace::beep();
        EXPECT_TRUE(Workspace::selectFile(QString())) << "noted, never handed to the desktop";
        ASSERT_EQ(seams.workspaceRequests().size(), 4);
        EXPECT_EQ(seams.workspaceRequests().at(1).kind, Workspace::RequestKind::OpenURL);
        EXPECT_EQ(seams.workspaceRequests().at(1).argument, QStringLiteral("https://example.com/"));
        EXPECT_EQ(seams.workspaceRequests().at(2).kind, Workspace::RequestKind::Beep);
        // Only the file selections out of the four requests, the first and the last, with the
        // empty path kept as an entry.
        EXPECT_EQ(seams.selectedFiles(), (QStringList{"/home/anna/Library/Fonts/a.ttf", ""}));
    }
    // The desktop again: it refuses an empty path, which the seams took.
    EXPECT_FALSE(Workspace::selectFile(QString()));
    EXPECT_FALSE(Workspace::openFile(QString()));
}
