// The batch delete in this process, on fixture homes: the confirmation and its stored
// choice, what the passes remove and report, one batch at a time, the helper tool's
// notifications arriving from another thread while the worker removes.
#include "app/dialogs/VTRLDialogWindow.h"
#include "app/dialogs/VTRLMessageDialog.h"
#include "app/dialogs/VTRLProgressDialog.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/operations/VTRLKwivoAuxiliaries.h"
#include "app/operations/VTRLPathOperationController.h"
#include "core/files/VTRLFileManager.h"
#include "core/files/VTRLHelperProgressRelay.h"
#include "core/model/VTRLFile.h"
#include "core/support/VTRLLanguageAuxiliaries.h"
#include "platform/bus/NotificationCenter.h"
#include "platform/plist/UserDefaults.h"
#include "platform/widgets/Workspace.h"
#include "tests/app/fixtures/BatchDeleteFixtures.h"
#include "tests/app/fixtures/DialogFixtures.h"
#include "tests/support/FakeElevation.h"
#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

using platform::UserDefaults;

namespace {

// Held as a QString because each test sets, reads or removes this key through UserDefaults to
// decide whether the confirmation shows.
const QString kDoNotAsk = QString::fromLatin1(VTRLPathOperationController::kDoNotAskWhenDeletingFilesKey);

// Makes a new model object on each call, so two calls with one path give two items with equal URLs
// that sameItems still tells apart. Nothing needs to exist at the path.
QVariant object(const QString& path)
{
    auto file = std::make_shared<VTRLFile>();
    file->setURL(QUrl::fromLocalFile(path));
    return VTRLModelObject::variant(file);
}

// The other kind of item a batch takes: a bare URL, which sameItems compares by value, not by
// identity.
QVariant url(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

// The items of a result as text: a model object as "object <path>", a URL as "url <path>".
QStringList described(const QVariantList& items)
{
    QStringList texts;
    for (const QVariant& item : items) {
        // urlOfItem reads the URL from either kind of item, so only the prefix has to look at the
        // type held.
        const QUrl itemURL = VTRLPathOperationController::urlOfItem(item);
        texts << (item.metaType() == QMetaType::fromType<QUrl>() ? QStringLiteral("url ")
                                                                 : QStringLiteral("object ")) +
                     itemURL.toLocalFile();
    }
    return texts;
}

// Whether the two lists hold the very same items (model objects by identity).
bool sameItems(const QVariantList& a, const QVariantList& b)
{
    if (a.size() != b.size())
        return false;
    // Items are compared by position, so a result with the right items in the wrong order does not
    // match.
    for (qsizetype i = 0; i < a.size(); ++i) {
        // The item in `a` picks the comparison. A URL equals a URL of the same value; a model
        // object has to be the one that was passed, even if another object has its URL.
        if (a[i].metaType() == QMetaType::fromType<QUrl>()) {
            if (a[i] != b[i])
                return false;
        } else if (VTRLModelObject::fromVariant(a[i]) != VTRLModelObject::fromVariant(b[i])) {
            return false;
        }
    }
    return true;
}

// A home of its own with its Trash, the application's strings and a main window, user
// defaults of a test domain, a file manager made afresh, an elevation that records what it
// is asked (and refuses), and the desktop's alert sound counted. Dialogs are answered as
// told and recorded.
class BatchDelete : public testing::Test
{
protected:
    void SetUp() override
    {
        VTRLFileManager::destroy();
        UserDefaults::setStandardDomain(QStringLiteral("com.example.batchdelete"));
        elevation = std::make_unique<FakeElevation>(fx.base());
        elevation->setAnswers({127});
        // Only beeps are counted; any other request gets the same true back and leaves no trace.
        // Tests compare the count with the number of batches they expect to be refused.
        platform::Workspace::setRecordingHook([this](const platform::Workspace::Request& request) {
            if (request.kind == platform::Workspace::RequestKind::Beep)
                ++beeps;
            return true;
        });
        VTRLDialog::setTestResponder([this](VTRLDialog& dialog) { respond(dialog); });
    }
    // The hooks go first because they capture this fixture. The controller is dropped next, and
    // what it left queued is served while the home and the dialogs still exist; the file manager
    // goes only after that.
    void TearDown() override
    {
        VTRLDialog::setTestResponder({});
        platform::Workspace::setRecordingHook({});
        controller.reset();
        serveWhatIsQueued();
        VTRLFileManager::destroy();
        UserDefaults::setStandardDomain(QString());
    }

    // How the next confirmations are answered.
    bool tick = false;
    bool confirm = true;
    // What each dialog showed: the confirmation's texts and box, the progress's line when it
    // showed.
    QStringList shown;
    // Shared ownership keeps the progress dialog alive after it closes, so a test can read its
    // last line and value once the batch is over. Tests that check it reset it before each case,
    // or they would see the dialog of the case before.
    std::shared_ptr<VTRLProgressDialog> progress;
    // Called by respond in the middle of a batch, after the progress dialog has been recorded.
    // Empty means nothing extra happens.
    std::function<void()> whileProgressShows;
    // Where the next confirmations are pictured, besides the first one ever shown.
    QString confirmationPicture;

    // Answers the confirmation from `tick` and `confirm`, and records every dialog of the two
    // kinds in `shown`. The progress dialog is only recorded and kept, since nothing in it has to
    // be clicked for the batch to go on.
    void respond(VTRLDialog& dialog)
    {
        if (auto* message = qobject_cast<VTRLMessageDialog*>(&dialog)) {
            if (!QFileInfo::exists(BatchDeleteFixtures::reviewFolder() + "/batch-delete-confirmation.png"))
                message->dialogWindow()->grab().save(BatchDeleteFixtures::reviewFolder() +
                                                     "/batch-delete-confirmation.png");
            // Unlike the picture above, this one is written each time, so the last confirmation
            // shown under a path is the one that remains.
            if (!confirmationPicture.isEmpty())
                message->dialogWindow()->grab().save(confirmationPicture);
            // Adds eight texts, which the tests read by index: 0 the kind, 1 the title, 2 the
            // message, 3 the box's title, 4 whether it is visible, 5 whether it is ticked, 6 and 7
            // the two buttons. They are taken before the box is set below, so index 5 is the state
            // the user would find.
            shown << QStringLiteral("confirmation") << message->title() << message->message()
                  << message->checkBoxTitle() << QString::number(message->checkBox()->isVisible())
                  << QString::number(message->checkBox()->isChecked()) << message->confirmButtonTitle()
                  << message->denyButtonTitle();
            // The box has to be set before the click, because the click is what answers the
            // dialog.
            message->checkBox()->setChecked(tick);
            (confirm ? message->confirmButton() : message->denyButton())->click();
        } else if (auto* bar = qobject_cast<VTRLProgressDialog*>(&dialog)) {
            // shared_from_this works only because the dialog is already owned by a shared_ptr; the
            // cast brings it back to the progress type.
            progress = std::static_pointer_cast<VTRLProgressDialog>(bar->shared_from_this());
            const QString picture = BatchDeleteFixtures::reviewFolder() + "/batch-delete-progress.png";
            if (!QFileInfo::exists(picture))
                bar->dialogWindow()->grab().save(picture);
            // Adds four texts: the kind, the title, the count line and the maximum. A batch that
            // runs without a question therefore leaves exactly four entries, one that is asked and
            // confirmed leaves twelve.
            shown << QStringLiteral("progress") << bar->title() << bar->info()
                  << QString::number(bar->maxValue());
            if (whileProgressShows)
                whileProgressShows();
        }
    }

    // The result of a batch, when its completion ran, and when.
    struct Outcome
    {
        // Empty when the completion did not run, as after a cancellation. An empty list is
        // something else: the batch ran and removed nothing.
        std::optional<QVariantList> deletedPaths;
        qint64 workerEndedAt = -1; // ms since the call
        qint64 completedAt = -1;
        // Starts as true so that a completion that did not run cannot pass for one that found the
        // dialog closed.
        bool progressOpenAtCompletion = true;
        // Two levels of absence: no value means the completion did not run, an invalid QVariant
        // inside means it ran while no choice was stored.
        std::optional<QVariant> keyAtCompletion;
    };

    // Runs one batch through the standard entry and waits until it is over.
    Outcome run(int operation, const QVariantList& items)
    {
        Outcome outcome;
        QElapsedTimer clock;
        clock.start();
        const QMetaObject::Connection ended =
            QObject::connect(controller.get(), &VTRLPathOperationController::workerDidEnd,
                             [&] { outcome.workerEndedAt = clock.elapsed(); });
        // Both callbacks write into locals of this function by reference. That holds because run
        // waits for the end of the batch before it returns.
        controller->performDeleteOperation(operation, items, [&](const QVariantMap& result) {
            outcome.completedAt = clock.elapsed();
            outcome.deletedPaths = result.value(QStringLiteral("deletedPaths")).toList();
            // Without a recorded progress dialog this is false, so the check for a closed dialog
            // means something only next to a check that `progress` is set.
            outcome.progressOpenAtCompletion = progress && progress->isOpen();
            outcome.keyAtCompletion = UserDefaults::standard().value(kDoNotAsk);
        });
        // This is expected of cancelled batches too: the call returns before the confirmation has
        // been answered, and the batch ends during the wait below.
        EXPECT_TRUE(controller->isRunning()) << "a batch runs from its call";
        EXPECT_TRUE(waitUntil([&] { return !controller->isRunning(); }));
        // The slot refers to `outcome` and `clock`, which end with this call. Left connected, the
        // next batch's worker would write through dead references.
        QObject::disconnect(ended);
        return outcome;
    }

    QString trash(const QString& folder) const { return fx.homePath(".local/share/Trash/" + folder); }

    // Declared first and so destroyed last: the elevation, the dialogs and the controller below go
    // before the folders do.
    FixtureTree fx;
    DialogFixture dialogs;
    std::unique_ptr<FakeElevation> elevation;
    int beeps = 0;
    // Made together with the fixture, hence before SetUp drops the file manager and sets the
    // defaults' domain. One controller serves all batches of a test, so state left over from one
    // batch would show in the next.
    std::unique_ptr<VTRLPathOperationController> controller = std::make_unique<VTRLPathOperationController>();
};

} // namespace

TEST_F(BatchDelete, TheConfirmationIsAskedUntilTheUserSaysNotTo)
{
    struct Case
    {
        const char* name;
        // An invalid QVariant stands for a key that is not stored at all, which differs from a
        // stored 0: both lead to the question, but a cancellation has to leave each as it was.
        QVariant stored; // "DoNotAskWhenDeletingFiles" before
        bool tick;
        bool confirm;
        bool asked;
        bool removed;
        QVariant storedAfter;
    };
    // A confirmed question stores the state of the box, 0 as well as 1. A cancelled one stores
    // nothing: in the fifth case the box is ticked and the key still stays absent. In the fourth
    // case no question is asked, and the stored true remains.
    const Case cases[] = {
        {"first time, confirmed, do not ask again", QVariant(), true, true, true, true, 1},
        {"first time, confirmed", QVariant(), false, true, true, true, 0},
        {"asked before, confirmed, do not ask again", 0, true, true, true, true, 1},
        {"not to be asked", true, false, true, false, true, true},
        {"cancelled with the box ticked", QVariant(), true, false, true, false, QVariant()},
        {"cancelled, asked before", 0, false, false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same path in every case, written again because the case before may have removed it.
        const QString file = fx.writeFile(fx.homePath("Documents/item"), "x");
        // The key is put into its starting state each time, since a confirmed case leaves its own
        // choice behind.
        if (c.stored.isValid())
            UserDefaults::standard().setValue(kDoNotAsk, c.stored);
        else
            UserDefaults::standard().remove(kDoNotAsk);
        tick = c.tick;
        confirm = c.confirm;
        shown.clear();
        progress.reset();
        std::optional<QVariant> keyWhileRunning;
        // Reads the key while the progress shows, after the question was answered but before the
        // batch is over.
        whileProgressShows = [&] { keyWhileRunning = UserDefaults::standard().value(kDoNotAsk); };

        const Outcome outcome = run(VTRLPathOperationController::kMoveToTrashOperation, {object(file)});
        ASSERT_TRUE(serveWhatIsQueued());
        if (c.asked) {
            // The standard confirmation, its box shown and unticked.
            EXPECT_EQ(shown.mid(0, 8),
                      (QStringList{"confirmation", "Move 1 item to the Trash?", shown.value(2),
                                   "Do not ask again", "1", "0", "Move to Trash", "Cancel"}));
            // The message was compared with itself above, which proves nothing about it, so here
            // it must at least not be empty. The following test looks at its words.
            EXPECT_FALSE(shown.value(2).isEmpty());
        } else {
            EXPECT_EQ(shown.value(0), "progress");
        }
        EXPECT_EQ(QFileInfo::exists(file), !c.removed);
        EXPECT_EQ(outcome.deletedPaths.has_value(), c.removed) << "the completion runs only for a batch run";
        EXPECT_EQ(UserDefaults::standard().value(kDoNotAsk), c.storedAfter);
        // An optional without a value does not equal even an invalid QVariant, so this comparison
        // also fails if the progress dialog did not show at all.
        if (c.removed) {
            // Stored once the batch has ended, before the caller hears of it.
            EXPECT_EQ(keyWhileRunning, c.stored);
            EXPECT_EQ(outcome.keyAtCompletion, c.storedAfter);
        } else {
            EXPECT_EQ(progress, nullptr) << "nothing runs after a cancellation";
        }
    }
    EXPECT_TRUE(elevation->runs().isEmpty());
    EXPECT_EQ(beeps, 0);
}

// The confirmation says what happens to how many items and how much they hold (what lies
// inside another item counted with that one; no size when one is unknown), for a move to the
// Trash and for an outright delete alike, and its button says what it does.
TEST_F(BatchDelete, TheConfirmationSaysWhatHappensToHowManyItemsAndHowMuchTheyHold)
{
    // Each file holds a single byte while its model object claims `size`, so a title that shows
    // the size can only have it from the object, not from the disk.
    const auto sized = [this](const QString& relative, quint64 size) {
        auto file = std::make_shared<VTRLFile>();
        file->setURL(QUrl::fromLocalFile(fx.writeFile(fx.homePath(relative), "x")));
        file->setFilesize(size);
        return VTRLModelObject::variant(file);
    };
    // Formatted by the application's own function, so the expected titles follow its choice of
    // units and separators.
    const QString kilobytes3 = VTRLLanguageAuxiliaries::localizedSizeString(3000);
    struct Case
    {
        const char* name;
        // 2 moves to the Trash and 1 deletes outright, as the expected titles show.
        int operation;
        QVariantList items;
        QString title;
        QString button;
    };
    // Every case that shows a size comes to 3000. The four items add up as 1000 + 1000 + 500 +
    // 500. The folder of 3000 already includes its inner file, so the title says 3000 and not
    // 4000, though it still counts 2 items. The bare URL carries no size, and one such item is
    // enough to drop the size from the title.
    const Case cases[] = {
        {"one item",
         2,
         {sized("Documents/one", 3000)},
         "Move 1 item (" + kilobytes3 + ") to the Trash?",
         "Move to Trash"},
        {"four items",
         2,
         {sized("Documents/a", 1000), sized("Documents/b", 1000), sized("Documents/c", 500),
          sized("Documents/d", 500)},
         "Move 4 items (" + kilobytes3 + ") to the Trash?",
         "Move to Trash"},
        {"a folder and a file inside it",
         2,
         {sized("Documents/folder/inner", 1000), sized("Documents/folder", 3000)},
         "Move 2 items (" + kilobytes3 + ") to the Trash?",
         "Move to Trash"},
        {"an item of unknown size",
         2,
         {sized("Documents/known", 3000), url(fx.writeFile(fx.homePath("Documents/unknown"), "x"))},
         "Move 2 items to the Trash?",
         "Move to Trash"},
        {"one item deleted outright",
         1,
         {sized("Documents/gone", 3000)},
         "Delete 1 item (" + kilobytes3 + ")?",
         "Delete"},
        {"three items deleted outright",
         1,
         {sized("Documents/x", 1000), sized("Documents/y", 1000), sized("Documents/z", 1000)},
         "Delete 3 items (" + kilobytes3 + ")?",
         "Delete"},
    };
    // Every case is cancelled: only the question matters here, and no progress dialog or removal
    // follows.
    confirm = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults::standard().remove(kDoNotAsk);
        shown.clear();
        // Cases of one operation share a file name, so the picture kept is that of the last case
        // of each kind.
        confirmationPicture = BatchDeleteFixtures::reviewFolder() +
                              (c.operation == 2 ? "/batch-delete-confirmation-trash.png"
                                                : "/batch-delete-confirmation-delete.png");
        run(c.operation, c.items);
        ASSERT_TRUE(serveWhatIsQueued());
        // An assertion rather than an expectation, because the checks below read the
        // confirmation's texts by index.
        ASSERT_EQ(shown.value(0), "confirmation");
        EXPECT_EQ(shown.value(1), c.title);
        // The message says where the items go: to the Trash, or nowhere.
        const QString message = shown.value(2);
        if (c.operation == 2) {
            EXPECT_TRUE(message.startsWith("The selected items will be moved to the Trash."))
                << message.toStdString();
        } else {
            EXPECT_TRUE(message.startsWith("The selected items will be deleted outright"))
                << message.toStdString();
            EXPECT_TRUE(message.contains("do not go to the Trash")) << message.toStdString();
        }
        EXPECT_EQ(shown.value(6), c.button);
        EXPECT_EQ(shown.value(7), "Cancel");
    }
}

TEST_F(BatchDelete, WhatThePassesRemoveComesBackAsThePassedItems)
{
    // With the question switched off, the progress dialog is the only one a case should show,
    // which the count of four texts below depends on.
    UserDefaults::standard().setValue(kDoNotAsk, true);
    const QString inTrash = fx.writeFile(trash("files/kept"), "k");
    const QString twin = fx.homePath("Documents/twin");
    // Two objects for one path, kept in variables so that the expected list can name the very same
    // objects.
    const QVariant twinObject = object(twin);
    const QVariant otherTwinObject = object(twin);
    struct Case
    {
        const char* name;
        int operation;
        QStringList files; // made before the batch
        QVariantList items;
        QVariantList expected;
        QStringList trashed; // in the Trash's files/ afterwards, each with its record
        QStringList stay;    // still there afterwards
    };
    const QString a = fx.homePath("Documents/a");
    const QString b = fx.homePath("Documents/b b");
    const QString c = fx.homePath("Library/Caches/c");
    const QVariantList three{object(a), object(b), url(c)};
    const QVariant aObject = object(a);
    // The twin case passes four items for one file: object A, object B, A again and the URL. A
    // comes back once, B and the URL come back as items of their own, so repeats are dropped by
    // identity and not by path. The empty batch and the one with operation 7 still show their
    // progress and complete, with an empty list.
    const QList<Case> cases = {
        {"three items to the Trash", 2, {a, b, c}, three, three, {"a", "b b", "c"}, {}},
        {"deleted outright", 1, {a, b, c}, three, three, {}, {}},
        {"nothing", 2, {}, {}, {}, {}, {}},
        {"an operation that removes nothing", 7, {a}, {object(a)}, {}, {}, {a}},
        {"an item already in the Trash counts as gone", 2, {}, {url(inTrash)}, {url(inTrash)}, {}, {inTrash}},
        {"a missing item is not reported", 1, {a}, {url(fx.homePath("missing")), aObject}, {aObject}, {}, {}},
        {"two objects with one URL, the same object twice",
         1,
         {twin},
         {twinObject, otherTwinObject, twinObject, url(twin)},
         {twinObject, otherTwinObject, url(twin)},
         {},
         {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The Trash is emptied so that a name such as "a" from an earlier case cannot collide with
        // the next one. The file that is already in the Trash is written back for every case.
        QDir(trash("files")).removeRecursively();
        QDir(trash("info")).removeRecursively();
        fx.writeFile(inTrash, "k");
        for (const QString& file : test.files)
            fx.writeFile(file, "x");
        shown.clear();
        progress.reset();

        const Outcome outcome = run(test.operation, test.items);
        ASSERT_TRUE(outcome.deletedPaths.has_value());
        EXPECT_TRUE(sameItems(*outcome.deletedPaths, test.expected))
            << described(*outcome.deletedPaths).join(", ").toStdString();
        // The progress dialog showed the whole count and is closed before the completion,
        // which comes at least 0.2 s after the worker ended.
        // (The worker may have moved it on before it showed.)
        const QString count = QString::number(test.items.size());
        // Four texts mean exactly one progress dialog and no confirmation. It also guards the
        // reads by index below.
        ASSERT_EQ(shown.size(), 4);
        EXPECT_EQ(shown.mid(0, 2), (QStringList{"progress", "Removing items…"}));
        EXPECT_TRUE(shown[2].endsWith(" / " + count)) << shown[2].toStdString();
        // The maximum is the number of items passed, not the number that can be removed: the case
        // with a missing item shows 2 although only one comes back.
        EXPECT_EQ(shown[3], count);
        ASSERT_NE(progress, nullptr);
        EXPECT_FALSE(outcome.progressOpenAtCompletion);
        EXPECT_GE(outcome.completedAt - outcome.workerEndedAt,
                  VTRLPathOperationController::kCompletionDelayMs);
        EXPECT_EQ(controller->currentProgressDialog(), nullptr);
        // The dialog's last state is compared with the controller's own count, so the figure
        // before the slash need not reach the one after it.
        const QString removed = QString::number(controller->deletedPathCount());
        EXPECT_EQ(progress->info(), removed + " / " + count);
        EXPECT_EQ(progress->value(), double(controller->deletedPathCount()));

        QStringList trashed = folderEntries(trash("files"));
        // Every case puts this file there, so it says nothing about what the batch moved.
        trashed.removeAll("kept");
        EXPECT_EQ(trashed, test.trashed);
        for (const QString& name : test.trashed)
            EXPECT_TRUE(QFileInfo::exists(trash("info/" + name + ".trashinfo"))) << name.toStdString();
        for (const QString& file : test.files)
            EXPECT_EQ(QFileInfo::exists(file), test.stay.contains(file)) << file.toStdString();
        // Repeats the check for files that the case did not make itself, such as the one already
        // in the Trash, which the loop above does not visit.
        for (const QString& file : test.stay)
            EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    }
    // Nothing here needed privileges: no authorization was asked.
    EXPECT_TRUE(elevation->runs().isEmpty());
}

TEST_F(BatchDelete, ASecondBatchWhileOneRunsIsRefusedWithTheAlertSound)
{
    // Qt's modal loops still run timers and queued calls: a batch can be asked for at any
    // moment of another one.
    const QStringList moments{"right after the call", "while its confirmation shows",
                              "while its progress shows", "after its worker ended"};
    for (const QString& moment : moments) {
        SCOPED_TRACE(moment.toStdString());
        // The confirmation has to appear for the moment that is set during it; for the other
        // moments it is skipped.
        UserDefaults::standard().setValue(kDoNotAsk, moment != "while its confirmation shows");
        const QString first = fx.writeFile(fx.homePath("Documents/first"), "1");
        const QString second = fx.writeFile(fx.homePath("Documents/second"), "2");
        const QVariantList firstItems{object(first)};
        bool secondCompleted = false;
        // The second batch names a real file, so if it were accepted by mistake the file would
        // vanish and its completion would set the flag.
        const auto askSecond = [&] {
            controller->performDeleteOperation(VTRLPathOperationController::kDeleteOperation, {url(second)},
                                               [&](const QVariantMap&) { secondCompleted = true; });
        };
        beeps = 0;
        tick = false;
        confirm = true;
        whileProgressShows =
            moment == "while its progress shows" ? std::function<void()>(askSecond) : nullptr;
        // Asks for the second batch before the first one's confirmation is answered, so that
        // dialog is still open; respond then answers it as usual.
        VTRLDialog::setTestResponder([&](VTRLDialog& dialog) {
            if (moment == "while its confirmation shows" && qobject_cast<VTRLMessageDialog*>(&dialog))
                askSecond();
            respond(dialog);
        });
        const QMetaObject::Connection ended =
            QObject::connect(controller.get(), &VTRLPathOperationController::workerDidEnd, [&] {
                // The worker is done here but the completion has not run yet. The batch still
                // counts as running in that gap, so a request has to be refused.
                if (moment == "after its worker ended")
                    askSecond();
            });

        std::optional<QVariantList> firstResult;
        controller->performDeleteOperation(
            VTRLPathOperationController::kDeleteOperation, firstItems, [&](const QVariantMap& result) {
                firstResult = result.value(QStringLiteral("deletedPaths")).toList();
            });
        if (moment == "right after the call")
            askSecond();
        // Waits for the completion of the first batch, which has to arrive although another was
        // asked for in between.
        ASSERT_TRUE(waitUntil([&] { return firstResult.has_value(); }));
        QObject::disconnect(ended);
        ASSERT_TRUE(serveWhatIsQueued());

        // One refused request, one sound: neither silence nor a second beep for the same request.
        EXPECT_EQ(beeps, 1);
        EXPECT_TRUE(sameItems(*firstResult, firstItems));
        EXPECT_FALSE(QFileInfo::exists(first));
        EXPECT_TRUE(QFileInfo::exists(second));
        EXPECT_FALSE(secondCompleted);
        EXPECT_EQ(controller->pathCount(), 1u) << "the running batch's figures stay its own";
        EXPECT_FALSE(controller->isRunning());
    }
    // Once one is over, the next runs.
    const QString later = fx.writeFile(fx.homePath("Documents/later"), "3");
    // The same controller that refused four requests takes this one, so a refusal leaves nothing
    // behind that blocks it.
    const Outcome outcome = run(VTRLPathOperationController::kDeleteOperation, {url(later)});
    ASSERT_TRUE(outcome.deletedPaths.has_value());
    EXPECT_EQ(described(*outcome.deletedPaths), QStringList{"url " + later});
}

TEST_F(BatchDelete, WhatAPackageOwnsIsRefusedBeforeAnyPassAndANoticeNamesIt)
{
    UserDefaults::standard().setValue(kDoNotAsk, true);
    // The package lists the folders as well as the font, so the font and the folder that holds it
    // are both owned. The file under the home belongs to no package and is the one item the batch
    // may remove.
    fx.addDebPackage("fonts-fixture", "1.0-1", 12,
                     {"/usr", "/usr/share", "/usr/share/fonts", "/usr/share/fonts/Fixture Sans.ttf"});
    const QString font = fx.writeFile(fx.path("/usr/share/fonts/Fixture Sans.ttf"), "font");
    const QString folder = fx.path("/usr/share/fonts");
    struct Case
    {
        const char* name;
        int operation;
    };
    for (const Case c : {Case{"deleted outright", VTRLPathOperationController::kDeleteOperation},
                         Case{"to the Trash", VTRLPathOperationController::kMoveToTrashOperation}}) {
        SCOPED_TRACE(c.name);
        // Written again for each operation, because the round before removed it.
        const QString mine = fx.writeFile(fx.homePath("Documents/mine"), "m");
        const QVariant fontObject = object(font);
        const QVariant mineObject = object(mine);
        QStringList notices;
        // The stored choice suppresses the confirmation, so a message dialog appearing here is the
        // notice. Progress dialogs are handed on to respond.
        VTRLDialog::setTestResponder([&](VTRLDialog& dialog) {
            auto* message = qobject_cast<VTRLMessageDialog*>(&dialog);
            if (!message) {
                respond(dialog);
                return;
            }
            notices << message->title() << message->message();
            const QString picture = BatchDeleteFixtures::reviewFolder() + "/batch-delete-protected.png";
            if (!QFileInfo::exists(picture))
                message->dialogWindow()->grab().save(picture);
            // The notice has to be answered too, or the batch would wait for it and the completion
            // would not come.
            message->confirmButton()->click();
        });

        const Outcome outcome = run(c.operation, {fontObject, url(folder), mineObject});
        ASSERT_TRUE(outcome.deletedPaths.has_value());
        EXPECT_TRUE(sameItems(*outcome.deletedPaths, {mineObject}))
            << described(*outcome.deletedPaths).join(", ").toStdString();
        EXPECT_EQ(fileContents(font), "font");
        EXPECT_FALSE(QFileInfo::exists(mine));
        // The notice, read before the completion, names both.
        ASSERT_EQ(notices.size(), 2);
        EXPECT_EQ(notices[0], KitStrings::localizedString("_PATH_OPERATION_CONTROLLER_PROTECTED_LABEL_"));
        // The paths stand one per line in the order the items were passed, the font before its
        // folder.
        EXPECT_EQ(notices[1], KitStrings::localizedFormat("_PATH_OPERATION_CONTROLLER_PROTECTED_MESSAGE_",
                                                          {font + "\n" + folder}));
        EXPECT_EQ(controller->deletedPathCount(), 1u);
    }
    // Neither pass touched them: no authorization was asked for what the user could not move.
    EXPECT_TRUE(elevation->runs().isEmpty());
}

TEST_F(BatchDelete, PathsTheHelperToolReportsAreGoneAsTheirItems)
{
    UserDefaults::standard().setValue(kDoNotAsk, true);
    const QString name = QString::fromLatin1(VTRLHelperProgressRelay::kNotificationName);
    // Posts what the helper tool's relay would, on the calling thread: the paths that are gone and
    // a position.
    const auto report = [&](const QStringList& paths, quint64 position) {
        platform::NotificationCenter::defaultCenter().post(
            name, nullptr,
            {{QStringLiteral("paths"), paths}, {QStringLiteral("progress"), QVariant::fromValue(position)}});
    };
    // Before the batch: the batch starts afresh.
    report({fx.homePath("before")}, 0);

    // Two items of one URL that the first pass cannot remove (nothing is there) and that
    // the tool reports; a path of no passed item; an empty report of a failed path.
    const QString gone = fx.homePath("Documents/removed by the tool");
    const QString elsewhere = fx.base() + "/elsewhere/file";
    const QVariant first = object(gone);
    const QVariant second = object(gone);
    const QString here = fx.writeFile(fx.homePath("Documents/here"), "h");
    const QVariant removedHere = object(here);
    // The reports are posted between the worker's end and the completion, so they are still in
    // time to be part of the result.
    const QMetaObject::Connection ended =
        QObject::connect(controller.get(), &VTRLPathOperationController::workerDidEnd, [&] {
            report({gone}, 0);
            report({}, 1);
            report({elsewhere}, 2);
        });
    const Outcome outcome = run(VTRLPathOperationController::kDeleteOperation,
                                {first, removedHere, second, url(fx.homePath("none"))});
    QObject::disconnect(ended);
    ASSERT_TRUE(outcome.deletedPaths.has_value());
    // The result follows the order of the passed items, not that of removal: `first` leads
    // although the worker removed `here` before the report arrived. The one reported URL brings
    // back both objects that hold it, the reported path without an item follows as a bare URL, and
    // the item nobody removed or reported is left out.
    EXPECT_TRUE(sameItems(*outcome.deletedPaths, {first, removedHere, second, url(elsewhere)}))
        << described(*outcome.deletedPaths).join(", ").toStdString();
    // This list is in order of arrival and has one entry per URL: the worker's removal, then the
    // two reports. The empty report adds nothing.
    EXPECT_EQ(controller->deletedURLs(), (QList<QUrl>{QUrl::fromLocalFile(here), QUrl::fromLocalFile(gone),
                                                      QUrl::fromLocalFile(elsewhere)}));
    // Counts only what the worker removed itself; the reported paths are in the list above but not
    // in this figure.
    EXPECT_EQ(controller->deletedPathCount(), 1u);
}

TEST_F(BatchDelete, TheHelperToolsReportsOnAnotherThreadMeetTheWorkerUnderOneLock)
{
    // Reports arrive on whatever thread posts them, here while the worker removes items;
    // under ThreadSanitizer a set changed by both without the lock is reported.
    UserDefaults::standard().setValue(kDoNotAsk, true);
    QVariantList items;
    for (int i = 0; i < 300; ++i)
        items << url(fx.writeFile(fx.homePath(QStringLiteral("Documents/many/%1").arg(i)), "x"));
    std::atomic<bool> stop = false;
    std::atomic<int> posted = 0;
    std::atomic<bool> started = false;
    // Posts without pause under rising numbers, /elsewhere/0, /elsewhere/1 and so on, so that a
    // lost, doubled or misplaced report shows up as a break in the sequence.
    std::thread reporter([&] {
        const QString name = QString::fromLatin1(VTRLHelperProgressRelay::kNotificationName);
        while (!stop) {
            const int n = posted;
            platform::NotificationCenter::defaultCenter().post(
                name, nullptr,
                {{QStringLiteral("paths"), QStringList{QStringLiteral("/elsewhere/%1").arg(n)}},
                 {QStringLiteral("progress"), QVariant::fromValue(quint64(n))}});
            // Raised only after the post has returned, and only by this thread, so reading
            // `posted` and storing n + 1 in separate steps loses no count.
            posted = n + 1;
            started = true;
        }
    });
    // The batch starts only once a report has gone out, so the reporter is known to be running
    // when the worker begins.
    while (!started)
        std::this_thread::yield();
    const QMetaObject::Connection ended =
        QObject::connect(controller.get(), &VTRLPathOperationController::workerDidEnd, [&] {
            // Stopping and joining here, before the completion, means no report can arrive after
            // the worker's end, and `posted` is final when it is read below.
            stop = true;
            reporter.join();
        });
    const Outcome outcome = run(VTRLPathOperationController::kDeleteOperation, items);
    QObject::disconnect(ended);
    // Reached with the thread still running only if the worker's end was not signalled. It has to
    // be joined before the assertion below can leave the function, because destroying a joinable
    // std::thread terminates the program.
    if (reporter.joinable()) {
        stop = true;
        reporter.join();
    }
    ASSERT_TRUE(outcome.deletedPaths.has_value());
    // Every item, then every reported path that came after the batch began.
    EXPECT_TRUE(sameItems(outcome.deletedPaths->mid(0, items.size()), items));
    const QVariantList reported = outcome.deletedPaths->mid(items.size());
    EXPECT_GT(reported.size(), 0);
    // Usually fewer than were posted, since those sent before the batch began are dropped when it
    // empties its list.
    EXPECT_LE(reported.size(), posted.load());
    // Those posted after the batch emptied its list, in their order.
    QList<int> numbers;
    // Takes the number back out of the path: "/elsewhere/17" gives 17.
    for (const QVariant& item : reported)
        numbers << item.toUrl().toLocalFile().section(u'/', -1).toInt();
    // The first number depends on when the batch began and is not checked. From there on each has
    // to be one more than the last: 41, 42, 43 passes, while 41, 43 means a lost report and 41, 41
    // a doubled one.
    for (qsizetype i = 1; i < numbers.size(); ++i)
        ASSERT_EQ(numbers[i], numbers[i - 1] + 1);
    // The worker's own 300 removals, with none of the reports added.
    EXPECT_EQ(controller->deletedPathCount(), 300u);
}

TEST(BatchDeleteReview, TheConsentDialog)
{
    // The community-service consent as it asks, for review.
    FixtureTree fx;
    DialogFixture dialogs;
    // This test does not use the class above, so it sets up its own home, dialogs and defaults,
    // and resets the domain itself at the end.
    UserDefaults::setStandardDomain(QStringLiteral("com.example.batchdelete"));
    bool saved = false;
    VTRLDialog::setTestResponder([&](VTRLDialog& dialog) {
        // The cast is unchecked and holds only as long as this request shows a message dialog and
        // no other kind.
        auto& message = static_cast<VTRLMessageDialog&>(dialog);
        saved =
            message.dialogWindow()->grab().save(BatchDeleteFixtures::reviewFolder() + "/consent-dialog.png");
        message.denyButton()->click();
    });
    std::optional<bool> answer;
    VTRLKwivoAuxiliaries::askForKwivoUsage([&](bool consent) { answer = consent; });
    // Only that an answer arrives is checked, not which one. The wait has to come first, as the
    // picture is taken while the dialog is being answered.
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(saved);
    // The responder refers to `saved`, so it is removed before that variable goes out of scope.
    VTRLDialog::setTestResponder({});
    UserDefaults::setStandardDomain(QString());
}
