// The file manager's file operations: in this process for what root may do, through
// vantrel-probe as an ordinary user for what needs the helper tool.
#include "core/files/VTRLFileManager.h"
#include "core/files/VTRLHelperProgressRelay.h"

#include "core/support/CoreBundle.h"
#include "core/support/VTRLLanguageAuxiliaries.h"
#include "platform/bus/NotificationCenter.h"
#include "platform/bus/SystemBus.h"
#include "platform/fs/Alias.h"
#include "platform/fs/ExtendedAttributes.h"
#include "platform/proc/MainQueue.h"

#include "tests/support/FakeElevation.h"
#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kRun = FakeElevation::kRunProgram;

QUrl url(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

// A location as records show it (its localized path).
QString shown(const QString& path)
{
    const auto localized = VTRLLanguageAuxiliaries::localizedFileURL(QUrl::fromLocalFile(path));
    // Where no localized path is found the plain one serves, so an expectation can still be built.
    return localized ? localized->toLocalFile() : path;
}

// The local progress notifications the file manager passes on, from any thread.
struct ProgressLog
{
    // Each notification adds one entry to both lists, even when it carries no paths, so equal
    // indexes belong together. The lock is needed because the observer may be called on another
    // thread than the one running the test.
    ProgressLog()
        : observation(QString::fromLatin1(VTRLHelperProgressRelay::kNotificationName), nullptr,
                      [this](const platform::Notification& n) {
                          const std::lock_guard lock(mutex);
                          paths.append(n.userInfo.value(QStringLiteral("paths")).toStringList());
                          progress.append(n.userInfo.value(QStringLiteral("progress")).toULongLong());
                      })
    {}
    std::mutex mutex;
    QList<QStringList> paths;
    QList<quint64> progress;
    // Declared last on purpose: the observation starts when the lock and the lists exist, and it
    // ends before they are destroyed, so its callback never meets a dead member.
    platform::NotificationObservation observation;
};

class FileManagerOperations : public testing::Test
{
protected:
    // The manager is shared by the whole process, so it is dropped before a test as well as after
    // it, whatever ran earlier.
    void SetUp() override { VTRLFileManager::destroy(); }
    void TearDown() override { VTRLFileManager::destroy(); }

    VTRLFileManager* fm() { return VTRLFileManager::sharedInstance(); }
    // An empty name gives the work folder itself, which one test uses to list what is left in it.
    QString at(const QString& relative) const { return fx.base() + QStringLiteral("/work/") + relative; }
    QString trash(const QString& name = {}) const
    {
        return fx.homePath(QStringLiteral(".local/share/Trash/files")) +
               (name.isEmpty() ? QString() : u'/' + name);
    }
    // The records of a transaction as (code, file) pairs and their descriptions.
    static QList<std::pair<int, QString>> records(const VTRLFileManagerTransaction& transaction)
    {
        QList<std::pair<int, QString>> result;
        for (const VTRLFileManagerError& error : transaction.errors())
            result.append({error.code(), error.file()});
        return result;
    }

    FixtureTree fx;
};

} // namespace

TEST_F(FileManagerOperations, ItemsInATrashCountAsTrashed)
{
    // One item lies in the home trash and one in a volume's own .Trash-501 folder. Both count as
    // done and stay where they are: the item on the volume is not gathered into the home trash.
    const QString inTrash = fx.writeFile(trash("old.txt"), "old");
    const QString onVolume = fx.writeFile(fx.path("/Volumes/Disk/.Trash-501/files/x"), "x");
    const QString fresh = fx.writeFile(at("fresh.txt"), "fresh");

    EXPECT_EQ(fm()->moveFileAtURLToTrash(url(inTrash)), 1);
    EXPECT_EQ(fm()->moveFileAtURLToTrash(url(onVolume)), 1);
    EXPECT_EQ(fileContents(inTrash), "old");
    EXPECT_EQ(fileContents(onVolume), "x");
    // A batch holding such items drops them and finishes.
    EXPECT_EQ(fm()->moveFilesAtURLsToTrash({url(inTrash), url(fresh), url(onVolume)}), 1);
    EXPECT_EQ(folderEntries(trash()), (QStringList{"fresh.txt", "old.txt"}));
    // An empty batch answers 0 here, while an empty batch of deletions answers 1. Callers have to
    // know the difference.
    EXPECT_EQ(fm()->moveFilesAtURLsToTrash({}), 0);
}

TEST_F(FileManagerOperations, TrashingMovesTheNamedItemNeverALinksTarget)
{
    const QString target = fx.writeFile(at("target.txt"), "target");
    ASSERT_TRUE(makeSymlink(target, at("link")));
    // The target of this link does not exist, so a test for existence that follows links would
    // call the item missing and refuse it.
    ASSERT_TRUE(makeSymlink(at("gone"), at("dangling")));
    const QString app =
        fx.makeApplication(at("Apps"), QStringLiteral("Tool"), QStringLiteral("com.example.tool"));

    EXPECT_EQ(fm()->moveFileAtURLToTrash(url(at("link"))), 1);
    EXPECT_EQ(fm()->moveFilesAtURLsToTrash({url(at("dangling")), url(app)}), 1);
    EXPECT_TRUE(QFileInfo(trash("link")).isSymLink());
    EXPECT_TRUE(QFileInfo(trash("dangling")).isSymLink());
    EXPECT_TRUE(QFileInfo(trash("Tool.app")).isDir());
    EXPECT_EQ(fileContents(target), "target");
}

TEST_F(FileManagerOperations, DeletingTriesEveryItemAndNeverFollowsLinks)
{
    const QString outside = fx.writeFile(at("outside/keep"), "keep");
    fx.writeFile(at("tree/file"), "x");
    ASSERT_TRUE(makeSymlink(at("outside"), at("tree/link")));
    const QString a = fx.writeFile(at("a"), "a");

    // A missing item fails, the others still go.
    EXPECT_EQ(fm()->deleteItemsAtURLs({url(at("missing")), url(at("tree")), url(a)}), 0);
    // The folder went with the link inside it, but only the link was removed; the file behind it
    // is checked below.
    EXPECT_FALSE(QFileInfo::exists(at("tree")));
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_EQ(fileContents(outside), "keep");
    EXPECT_EQ(fm()->deleteItemsAtURLs({}), 1);

    // Here the link is the named item and points to a folder. A recursive deletion that looked
    // through it would empty that folder.
    ASSERT_TRUE(makeSymlink(at("outside"), at("folderLink")));
    EXPECT_EQ(fm()->deleteItemAtURL(url(at("folderLink"))), 1);
    EXPECT_EQ(fileContents(outside), "keep");
}

TEST_F(FileManagerOperations, ABatchWithoutTheToolAnswersOneOnlyWhenEveryItemWent)
{
    // The result stands for the whole batch: 1 only when each item went, wherever in the list the
    // failing one stands. Placing the missing item first and last shows that a later success does
    // not cover an earlier failure.
    struct Case
    {
        const char* what;
        QStringList items; // beneath work/; "missing" is never made
        int result;
    };
    const QList<Case> cases = {
        {"every item there", {"a", "b"}, 1},
        {"an early missing item, then one that goes", {"missing", "b"}, 0},
        {"a missing item last", {"a", "missing"}, 0},
    };
    for (const bool trashing : {false, true}) {
        for (const Case& c : cases) {
            const std::string what = std::string(trashing ? "trash: " : "delete: ") + c.what;
            QList<QUrl> urls;
            for (const QString& item : c.items) {
                // The URL of "missing" still joins the batch; only its file is left out.
                if (item != QLatin1String("missing"))
                    fx.writeFile(at(item), item.toUtf8());
                urls.append(url(at(item)));
            }
            const int result = trashing ? fm()->moveFilesAtURLsToTrash(urls) : fm()->deleteItemsAtURLs(urls);
            EXPECT_EQ(result, c.result) << what;
            // A failure must not stop the batch: in the second case b has to be gone although the
            // item before it failed.
            for (const QString& item : c.items)
                EXPECT_FALSE(QFileInfo::exists(at(item))) << what << ": " << item.toStdString() << " stayed";
            // Clears the whole Trash folder, so that an "a" trashed by the first case does not
            // meet the "a" of the third. In the rounds that delete there is nothing to clear.
            QDir(trash() + QStringLiteral("/..")).removeRecursively();
        }
    }
}

TEST_F(FileManagerOperations, FailuresAreRecordedWithTheirOwnTexts)
{
    fx.writeFile(at("exists/file"), "content");
    const QString target = fx.writeFile(at("target"), "target");
    ASSERT_TRUE(makeSymlink(target, at("link")));
    const QString emptyFile = fx.writeFile(at("empty"), "");
    const QString full = fx.writeFile(at("full"), "full");

    // Each case must leave one record whose text is the localized string of key with its "%@"
    // markers filled by arguments in order. The first argument is also the item the record names.
    // An error of -1 stands for failures without one expected errno, where any reason that is not
    // empty will do.
    struct Case
    {
        const char* what;
        std::function<int()> call;
        const char* key;
        QStringList arguments; // of the text
        int error;             // what the system said, as an errno; -1: something
    };
    const QString missing = at("missing");
    const Case cases[] = {
        {"folder exists",
         [&] { return fm()->createDirectoryAtURL(url(at("exists"))); },
         "FILE_MANAGER_ERROR_CREATE_DIRECTORY",
         {at("exists")},
         EEXIST},
        {"folder without parent",
         [&] { return fm()->createDirectoryAtURL(url(at("none/new"))); },
         "FILE_MANAGER_ERROR_CREATE_DIRECTORY",
         {at("none/new")},
         ENOENT},
        {"delete missing",
         [&] { return fm()->deleteItemAtURL(url(missing)); },
         "FILE_MANAGER_ERROR_DELETE_FILE",
         {missing},
         ENOENT},
        {"trash missing",
         [&] { return fm()->moveFileAtURLToTrash(url(missing)); },
         "FILE_MANAGER_ERROR_MOVE_FILE_TO_TRASH",
         {missing},
         ENOENT},
        {"copy onto itself",
         [&] { return fm()->copyFileAtURL(url(full), url(full)); },
         "FILE_MANAGER_ERROR_COPY_FILE",
         {full, full},
         -1},
        {"copy a folder into itself",
         [&] { return fm()->copyFileAtURL(url(at("exists")), url(at("exists/in"))); },
         "FILE_MANAGER_ERROR_COPY_DIRECTORY",
         {at("exists"), at("exists/in")},
         -1},
        // A missing source is not moved by making an empty destination.
        {"move missing",
         [&] { return fm()->moveFileAtURL(url(missing), url(at("moved"))); },
         "FILE_MANAGER_ERROR_MOVE_FILE",
         {missing, at("moved")},
         ENOENT},
        {"touch existing",
         [&] { return fm()->touchFileAtURL(url(full)); },
         "FILE_MANAGER_ERROR_TOUCH_FILE",
         {full},
         EEXIST},
        {"touch through a link",
         [&] { return fm()->touchFileAtURL(url(at("link"))); },
         "FILE_MANAGER_ERROR_TOUCH_FILE",
         {at("link")},
         EEXIST},
        // Copying an empty file makes the destination anew, so an existing one fails.
        {"copy empty onto existing",
         [&] { return fm()->copyFileAtURL(url(emptyFile), url(full)); },
         "FILE_MANAGER_ERROR_TOUCH_FILE",
         {full},
         EEXIST},
        {"alias over an item",
         [&] { return fm()->createAliasAtURL(url(full), url(target)); },
         "FILE_MANAGER_ERROR_CREATE_ALIAS",
         {full, target},
         EEXIST},
        {"alias of nothing",
         [&] { return fm()->createAliasAtURL(url(at("alias")), url(missing)); },
         "FILE_MANAGER_ERROR_CREATE_ALIAS",
         {at("alias"), missing},
         ENOENT},
        {"symlink over an item",
         [&] { return fm()->createSymlinkAtURL(url(full), url(target), false); },
         "FILE_MANAGER_ERROR_CREATE_SYMLINK",
         {full, target},
         EEXIST},
    };
    for (const Case& c : cases) {
        // A transaction for each case keeps the records apart, so exactly one is expected below.
        // The pointer stays usable after endTransaction(), where the records are read.
        const auto transaction = fm()->beginTransactionWithAuthorizationOptions(1);
        EXPECT_EQ(c.call(), 0) << c.what;
        fm()->endTransaction();
        ASSERT_EQ(transaction->errors().size(), 1) << c.what;
        const VTRLFileManagerError error = transaction->errors().front();
        EXPECT_EQ(error.code(), 0) << c.what;
        EXPECT_EQ(error.file(), shown(c.arguments.front())) << c.what;
        QString expected = VTRLCoreLocalizedString(QString::fromLatin1(c.key));
        // Markers are filled one at a time, each argument taking the first one left. For "copy a
        // folder into itself" the first turn puts in the folder and the second the place inside
        // it. Replacing them all at once would put the first path into both.
        for (const QString& argument : c.arguments)
            expected.replace(expected.indexOf(QLatin1String("%@")), 2, shown(argument));
        EXPECT_EQ(error.description(), expected) << c.what;
        EXPECT_FALSE(error.reason().isEmpty()) << c.what;
        // Beside the message: the item's real path and the system's own reason.
        EXPECT_EQ(error.realPath(), c.arguments.front()) << c.what;
        if (c.error < 0) {
            EXPECT_FALSE(error.systemReason().isEmpty()) << c.what;
        } else {
            // The reason must be the system's own text for this errno, which shows that the first
            // failure was kept and not overwritten by a later call.
            EXPECT_EQ(error.systemReason(), QString::fromLocal8Bit(std::strerror(c.error))) << c.what;
        }
    }
    // Nothing was emptied or made on the way.
    EXPECT_EQ(fileContents(full), "full");
    EXPECT_EQ(fileContents(target), "target");
    EXPECT_FALSE(QFileInfo::exists(at("moved")));
    // The folder still holds its one file: copying it into itself did not leave a half-made "in"
    // behind.
    EXPECT_EQ(folderEntries(at("exists")), QStringList{"file"});
}

TEST_F(FileManagerOperations, ARefusingTransactionAnswersItsCodeEverywhere)
{
    const QString file = fx.writeFile(at("file"), "x");
    const auto transaction = fm()->beginTransactionWithAuthorizationOptions(3);
    // Unlike a record with code 0, one with -2 makes the transaction refuse what follows, so each
    // call below is turned away before it touches the disk.
    fm()->addTransactionError(VTRLFileManagerError(QStringLiteral("cancelled"), -2, QStringLiteral("/x")));
    struct Case
    {
        const char* what;
        std::function<int()> call;
        int result;
        bool recorded;
    };
    // The answers are not uniform, and callers depend on them. Nearly all give the refusing code,
    // but a move gives 0. Single operations add a record of their own, while the batches and the
    // creation with parent folders return the code without one.
    const Case cases[] = {
        {"mkdir", [&] { return fm()->createDirectoryAtURL(url(at("new"))); }, -2, true},
        {"mkdir -p", [&] { return fm()->createDirectoryAtURLWithIntermediateDirectories(url(at("a/b"))); },
         -2, false},
        {"delete", [&] { return fm()->deleteItemAtURL(url(file)); }, -2, true},
        {"delete several", [&] { return fm()->deleteItemsAtURLs({url(file)}); }, -2, false},
        {"trash", [&] { return fm()->moveFileAtURLToTrash(url(file)); }, -2, true},
        {"trash several", [&] { return fm()->moveFilesAtURLsToTrash({url(file)}); }, -2, false},
        {"copy", [&] { return fm()->copyFileAtURL(url(file), url(at("copy"))); }, -2, true},
        {"move", [&] { return fm()->moveFileAtURL(url(file), url(at("moved"))); }, 0, true},
        {"alias", [&] { return fm()->createAliasAtURL(url(at("alias")), url(file)); }, -2, true},
        {"symlink", [&] { return fm()->createSymlinkAtURL(url(at("link")), url(file), false); }, -2, true},
        {"touch", [&] { return fm()->touchFileAtURL(url(at("touched"))); }, -2, true},
    };
    for (const Case& c : cases) {
        const qsizetype before = transaction->errors().size();
        EXPECT_EQ(c.call(), c.result) << c.what;
        ASSERT_EQ(transaction->errors().size(), before + (c.recorded ? 1 : 0)) << c.what;
        if (c.recorded) {
            // The new record carries the refusing code and not the 0 of an ordinary failure.
            EXPECT_EQ(transaction->errors().last().code(), -2) << c.what;
        }
    }
    fm()->endTransaction();
    EXPECT_EQ(folderEntries(at("")), QStringList{"file"});
    // Not even the trash folder was prepared, so the refusal comes before any preparation.
    EXPECT_FALSE(QFileInfo::exists(trash()));
}

TEST_F(FileManagerOperations, CreatesFoldersWithTheirParents)
{
    fx.mkdir(at("exists"));
    // An existing folder counts as success when parents may be made. The plain creation reports
    // EEXIST for the same folder.
    EXPECT_EQ(fm()->createDirectoryAtURLWithIntermediateDirectories(url(at("exists"))), 1);
    EXPECT_EQ(fm()->createDirectoryAtURLWithIntermediateDirectories(url(at("a/b/c"))), 1);
    EXPECT_TRUE(QFileInfo(at("a/b/c")).isDir());
    // The plain creation works here only because the line above it made the parent a/b.
    EXPECT_EQ(fm()->createDirectoryAtURL(url(at("a/b/d"))), 1);
    fx.writeFile(at("file"), "x");
    // A file stands where a parent folder would be needed, and it is not replaced to make room.
    EXPECT_EQ(fm()->createDirectoryAtURLWithIntermediateDirectories(url(at("file/sub"))), 0);
}

TEST_F(FileManagerOperations, CopiesAndMovesReplacingWhatIsThere)
{
    fx.writeFile(at("src/file"), "new");
    fx.writeFile(at("src/folder/a"), "a");
    fx.writeFile(at("dst/file"), "old");
    // This file must disappear with the copy. The old folder is replaced and not merged with the
    // new one.
    fx.writeFile(at("dst/folder/stale"), "stale");
    const QString emptyFile = fx.writeFile(at("src/empty"), "");

    EXPECT_EQ(fm()->copyFileAtURL(url(at("src/file")), url(at("dst/file"))), 1);
    EXPECT_EQ(fileContents(at("dst/file")), "new");
    EXPECT_EQ(fm()->copyFileAtURL(url(at("src/folder")), url(at("dst/folder"))), 1);
    EXPECT_EQ(folderEntries(at("dst/folder")), QStringList{"a"});
    EXPECT_EQ(fm()->copyFileAtURL(url(emptyFile), url(at("dst/empty"))), 1);
    EXPECT_EQ(fileContents(at("dst/empty")), "");
    // The exact listing also shows that no temporary file stays beside the destinations.
    EXPECT_EQ(folderEntries(at("dst")), (QStringList{"empty", "file", "folder"}));

    // Moving an empty file moves it; moving replaces.
    EXPECT_EQ(fm()->moveFileAtURL(url(emptyFile), url(at("dst/moved-empty"))), 1);
    EXPECT_FALSE(QFileInfo::exists(emptyFile));
    EXPECT_TRUE(QFileInfo::exists(at("dst/moved-empty")));
    // The destination is the folder the earlier copy filled, so this move has something to
    // replace.
    EXPECT_EQ(fm()->moveFileAtURL(url(at("src/folder")), url(at("dst/folder"))), 1);
    EXPECT_FALSE(QFileInfo::exists(at("src/folder")));
}

TEST_F(FileManagerOperations, ReplacingARunningProgramNeverWritesIntoIt)
{
    // Writing into a program that runs is refused by the system ("text file busy"); the
    // copy puts a new file in its place instead, and the running one is untouched.
    const QString program = at("bin/sleeper");
    fx.mkdir(at("bin"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    const QString replacement = fx.writeFile(at("replacement"), "#!/bin/sh\nexit 0\n");
    QProcess running;
    running.start(program, {QStringLiteral("30")});
    // The copy must not begin before the program runs, or there would be no busy file to write
    // into.
    ASSERT_TRUE(running.waitForStarted());

    EXPECT_EQ(fm()->copyFileAtURL(url(replacement), url(program)), 1);
    EXPECT_EQ(fileContents(program), "#!/bin/sh\nexit 0\n");
    // The process still runs from the old file, which lives on without a name after another took
    // its place.
    EXPECT_EQ(running.state(), QProcess::Running);
    running.kill();
    running.waitForFinished();
}

TEST_F(FileManagerOperations, AliasesAndTheirCopiesKeepTheirTarget)
{
    const QString target = fx.writeFile(at("target.txt"), "t");
    if (!platform::ExtendedAttributes::supported(target))
        GTEST_SKIP() << "the fixture's file system has no user attributes";
    EXPECT_EQ(fm()->createAliasAtURL(url(at("alias")), url(target)), 1);
    EXPECT_TRUE(fm()->isAliasAtURL(url(at("alias"))));
    // The alias answers with the path it was given, and the copy below must lead to that same file
    // and not to the alias it was copied from.
    EXPECT_EQ(fm()->targetOfLinkAtURL(url(at("alias"))), url(target));

    // An alias is an empty file: its copy must still be an alias, not a new empty file.
    EXPECT_EQ(fm()->copyFileAtURL(url(at("alias")), url(at("copy"))), 1);
    EXPECT_TRUE(fm()->isAliasAtURL(url(at("copy"))));
    EXPECT_EQ(platform::Alias::aliasTarget(at("copy")), std::optional<QString>(target));
}

TEST_F(FileManagerOperations, SymbolicLinksTakeRelativeOrFullTargets)
{
    // The link will stand in a/b, so "../c/f" leads from there to a/c/f, this very file. Read from
    // the test's working directory the same text would lead elsewhere.
    const QString target = fx.writeFile(at("a/c/f"), "f");
    fx.mkdir(at("a/b"));
    EXPECT_EQ(fm()->createSymlinkAtURL(url(at("a/b/relative")), QUrl(QStringLiteral("../c/f")), true), 1);
    EXPECT_EQ(fm()->createSymlinkAtURL(url(at("a/b/full")), url(target), false), 1);
    // symLinkTarget() resolves the link to a full path, so it cannot tell the two kinds apart. The
    // text stored in the link, compared next, can.
    EXPECT_EQ(QFile::symLinkTarget(at("a/b/relative")), target);
    EXPECT_EQ(linkText(at("a/b/relative")), QStringLiteral("../c/f"));
    EXPECT_EQ(linkText(at("a/b/full")), target);
}

TEST_F(FileManagerOperations, TheToolsBatchProgressIsPassedOn)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    FakeElevation elevation(fx.base());
    elevation.setAnswers({kRun});
    // The path is set on the shared manager and goes with it in TearDown. It has to be set before
    // the run, as does the log's observer, which would otherwise miss the first report.
    fm()->setVantrelCoreHelperPath(coreHelperProgram());
    ProgressLog log;
    const QString a = fx.writeFile(at("a"), "a");
    const QString c = fx.writeFile(at("c"), "c");

    // The missing item makes the answer 0, yet the item after it is still trashed.
    EXPECT_EQ(fm()->moveFilesToTrashWithAuthorization({url(a), url(at("missing")), url(c)}), 0);
    // Progress is the item's position in the batch, counted from 0. An item that failed is
    // reported as well, with no path, so the positions have no gap: 0 is a, 1 the missing item and
    // 2 is c.
    EXPECT_EQ(log.paths, (QList<QStringList>{{a}, {}, {c}}));
    EXPECT_EQ(log.progress, (QList<quint64>{0, 1, 2}));
    EXPECT_EQ(folderEntries(trash()), (QStringList{"a", "c"}));
    // The tool was told to report to this process alone (the bus refuses its report to all).
    EXPECT_EQ(elevation.progressReceivers(), QStringList{platform::systemBus().baseService()});
}

TEST_F(FileManagerOperations, ProgressReachesTheMainThreadWhereverTheRunWaits)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    FakeElevation elevation(fx.base());
    elevation.setAnswers({kRun});
    fm()->setVantrelCoreHelperPath(coreHelperProgram());
    // An observer that needs the main thread itself: it must neither deadlock the run
    // (waited for on the main thread, or on a worker while the main thread waits for
    // that worker) nor be called anywhere else.
    QList<quint64> progress;
    bool everyCallOnTheMainThread = true;
    const platform::NotificationObservation observation(
        QString::fromLatin1(VTRLHelperProgressRelay::kNotificationName), nullptr,
        [&](const platform::Notification& n) {
            // Combining with the earlier value keeps a single call on a wrong thread visible to
            // the end; a plain assignment would let the next call hide it.
            everyCallOnTheMainThread = everyCallOnTheMainThread && platform::MainQueue::isMainThread();
            platform::MainQueue::sync(
                [&] { progress.append(n.userInfo.value(QStringLiteral("progress")).toULongLong()); });
        });
    const QString a = fx.writeFile(at("a"), "a");
    // Here the main thread itself waits for the run. The report must have been delivered by the
    // time the call returns, as the next line reads it without serving the queue.
    EXPECT_EQ(fm()->moveFilesToTrashWithAuthorization({url(a)}), 1);
    EXPECT_EQ(progress, QList<quint64>{0});

    const QString b = fx.writeFile(at("b"), "b");
    int result = 0;
    // Now a worker runs the batch while the main thread waits for the worker, so a report that
    // could only be delivered after the wait would block both.
    ASSERT_TRUE(runOffMainThread([&] { result = fm()->moveFilesToTrashWithAuthorization({url(b)}); }));
    EXPECT_EQ(result, 1);
    // Queued for the main thread ahead of anything the worker queued after its run.
    ASSERT_TRUE(serveWhatIsQueued());
    // Each run counts from 0 again, so two batches of one item give two zeros.
    EXPECT_EQ(progress, (QList<quint64>{0, 0}));
    EXPECT_TRUE(everyCallOnTheMainThread);
}

TEST_F(FileManagerOperations, TheRelayPassesOnlyWhatRootSaidAboutThisRun)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root to run a second user";
    // A bus that lets anyone send anything: the relay's own checks decide.
    PrivateBus bus(PrivateBus::Rules::Open);
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    // The log observes what the relay passes on, so it must exist before the relay is made and
    // sees its first notification.
    ProgressLog log;
    const QString client = testProgram(QStringLiteral("vantrel-bus-client"));
    const QString name = QString::fromLatin1(VTRLHelperProgressRelay::kNotificationName);

    // The relay is made by hand here, without a run of the tool. Position 0 belongs to /x/a and
    // position 1 to /x/b, and a notification has to agree with both its position and its path.
    VTRLHelperProgressRelay relay({QStringLiteral("/x/a"), QStringLiteral("/x/b")});
    // Another user's notification about this run.
    EXPECT_EQ(runProgramUnprivileged(client, {"post", name, "--progress", "1", "--", "/x/b"}).status, 0);
    // Root's, about a path at another position, and about a position the run lacks.
    EXPECT_EQ(runProgram(client, {"post", name, "--", "/x/b"}).status, 0);
    // Position 5 does not exist in a run of two items, even though /x/a itself belongs to it.
    EXPECT_EQ(runProgram(client, {"post", name, "--progress", "5", "--", "/x/a"}).status, 0);
    // Position 1 exists but belongs to /x/b, so a path from outside the run is not accepted there.
    EXPECT_EQ(runProgram(client, {"post", name, "--progress", "1", "--", "/etc"}).status, 0);
    // The true one, twice: passed on once.
    EXPECT_EQ(runProgram(client, {"post", name, name, "--", "/x/a"}).status, 0);
    // Another root process chiming in later is not the run's tool.
    EXPECT_EQ(runProgram(client, {"post", name, "--progress", "1", "--", "/x/b"}).status, 0);
    relay.finish();

    // Of the seven notifications sent, one is passed on. The last one names the right path at the
    // right position and comes from root, so only its sender rules it out: the process heard first
    // is the one the relay keeps to.
    EXPECT_EQ(log.paths, (QList<QStringList>{{"/x/a"}}));
    EXPECT_EQ(log.progress, (QList<quint64>{0}));
    EXPECT_EQ(relay.reportedPaths(), QStringList{"/x/a"});
}

// ---- As an ordinary user, through vantrel-probe --------------------------------------

namespace {

class FileManagerAsUser : public FileManagerOperations
{
protected:
    void SetUp() override
    {
        FileManagerOperations::SetUp();
        if (!canDropPrivileges())
            GTEST_SKIP() << "needs root to run an ordinary user";
        elevation = std::make_unique<FakeElevation>(fx.base());
        // What the user owns, and a folder of root's that the user cannot change.
        mine = [this](const QString& name) { return fx.writeFile(at("mine/") + name, name.toUtf8()); };
        roots = [this](const QString& name) { return fx.writeFile(at("roots/") + name, name.toUtf8()); };
        // Writing these files makes both folders, so that they exist when the modes are set below.
        mine(QStringLiteral(".keep"));
        roots(QStringLiteral(".keep"));
        fx.makeWorldWritable();
        // This has to follow makeWorldWritable(), which would open the folder again. Removing or
        // adding a name needs write permission on the folder around it, so closing "roots" is
        // enough to make the user need the tool for what is in it.
        setMode(at("roots"), 0755);
    }

    // The first values are ones that no expected answer uses, so a probe that crashed or printed
    // no result cannot pass for one that answered.
    struct ProbeRun
    {
        int status = -1;
        QList<QJsonObject> reports; // progress passed on by the file manager
        int result = 99;
        QList<std::pair<int, QString>> errors; // code, file
    };

    // Runs "vantrel-probe fileop ARGS" as the ordinary user.
    ProbeRun fileop(const QStringList& arguments)
    {
        const ProgramResult run = runProgramUnprivileged(QStringLiteral(VANTREL_BIN_DIR "/vantrel-probe"),
                                                         QStringList{QStringLiteral("fileop")} + arguments);
        ProbeRun result;
        result.status = run.status;
        // The probe prints one JSON object to a line. An empty line or other text parses to an
        // object without keys and falls through both branches.
        for (const QByteArray& line : run.output.split('\n')) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            if (object.contains(QStringLiteral("result"))) {
                result.result = object.value(QStringLiteral("result")).toInt();
                for (const QJsonValue& error : object.value(QStringLiteral("errors")).toArray())
                    result.errors.append(
                        {error[QStringLiteral("code")].toInt(), error[QStringLiteral("file")].toString()});
            } else if (object.contains(QStringLiteral("progress"))) {
                result.reports.append(object);
            }
        }
        return result;
    }

    // The helper's arguments in each elevated run so far.
    QList<QStringList> toolRuns() const
    {
        QList<QStringList> runs;
        // The run is taken by value because the program's name is removed from it. value(0) gives
        // a null string for an empty run, which the check reports.
        for (QStringList run : elevation->runsWithoutProgressReceiver()) {
            EXPECT_EQ(run.value(0), coreHelperProgram());
            run.removeFirst();
            runs << run;
        }
        return runs;
    }

    std::unique_ptr<FakeElevation> elevation;
    std::function<QString(const QString&)> mine;
    std::function<QString(const QString&)> roots;
};

} // namespace

TEST_F(FileManagerAsUser, SingleItemsFallBackToTheToolUnlessOptionsOneForbidIt)
{
    const QString file = roots(QStringLiteral("file"));
    // One answer serves all the elevated runs of the loop below.
    elevation->setAnswers({0}); // the tool "did its work" without running
    struct Case
    {
        QStringList arguments;
        int result;
        QList<QStringList> runs; // tool runs it caused
        QList<std::pair<int, QString>> errors;
    };
    // The tool never really runs here, so this path is never made and several cases can ask for it
    // anew.
    const QString fresh = at("roots/fresh");
    const QList<Case> cases = {
        // Options 1: refused for lack of rights, recorded, no password asked.
        {{"--options", "1", "delete", file}, 0, {}, {{0, shown(file)}}},
        {{"--options", "1", "trash", file}, 0, {}, {{0, shown(file)}}},
        {{"--options", "1", "touch", fresh}, 0, {}, {{0, shown(fresh)}}},
        // Any other transaction, or none: the tool does it.
        {{"--options", "2", "delete", file}, 1, {{"--rm", file}}, {}},
        {{"--options", "0", "delete", file}, 1, {{"--rm", file}}, {}},
        {{"--options", "3", "trash", file}, 1, {{"--mtt", file}}, {}},
        {{"mkdir", fresh}, 1, {{"--mkdir", fresh}}, {}},
        // Only made, never emptied: the tool's exclusive creation.
        {{"touch", fresh}, 1, {{"--mkfile", fresh}}, {}},
        {{"copy", mine(QStringLiteral("source")), fresh}, 1, {{"--cp", at("mine/source"), fresh}}, {}},
    };
    for (const Case& c : cases) {
        // The record of elevated runs keeps growing, so each case looks only at those after this
        // count. An empty remainder means that nobody was asked for a password.
        const qsizetype before = elevation->runs().size();
        const ProbeRun run = fileop(c.arguments);
        const std::string what = c.arguments.join(u' ').toStdString();
        EXPECT_EQ(run.result, c.result) << what;
        EXPECT_EQ(toolRuns().mid(before), c.runs) << what;
        EXPECT_EQ(run.errors, c.errors) << what;
    }
    EXPECT_EQ(fileContents(file), "file");

    // A tool that ran and failed is recorded like every other single item's.
    elevation->setAnswers({1});
    for (const char* verb : {"delete", "touch"}) {
        const ProbeRun run = fileop({verb, verb == QLatin1String("touch") ? fresh : file});
        EXPECT_EQ(run.result, 0) << verb;
        // When the tool itself fails, the record names the tool's program and not the item, unlike
        // a refusal under options 1.
        EXPECT_EQ(run.errors, (QList<std::pair<int, QString>>{{0, coreHelperProgram()}})) << verb;
    }
}

TEST_F(FileManagerAsUser, BatchesGiveTheToolEverythingFromTheFirstRefusal)
{
    elevation->setAnswers({0});
    const QString a = mine(QStringLiteral("a"));
    const QString b = roots(QStringLiteral("b"));
    const QString c = mine(QStringLiteral("c"));
    const ProbeRun trashed = fileop({"trash", a, b, c});
    EXPECT_EQ(trashed.result, 1);
    // The user's process moves a and is refused at b. From there the rest goes to the tool in one
    // run, c included, although the user could have moved c; a is not handed over again.
    EXPECT_EQ(toolRuns(), (QList<QStringList>{{"--mtt", b, c}}));
    EXPECT_EQ(folderEntries(trash()), QStringList{"a"}); // handled without privileges
    EXPECT_TRUE(trashed.errors.isEmpty());

    const QString d = mine(QStringLiteral("d"));
    const QString e = mine(QStringLiteral("e"));
    ::chown(QFile::encodeName(d).constData(), kUnprivilegedUid, kUnprivilegedGid);
    const ProbeRun deleted = fileop({"delete", d, b, e});
    EXPECT_EQ(deleted.result, 1);
    // Deletion splits its batch in the same way: d is gone by the user's own hand, while b and e
    // are left to the tool.
    EXPECT_EQ(toolRuns().last(), (QStringList{"--rm", b, e}));
    EXPECT_FALSE(QFileInfo::exists(d));
    EXPECT_TRUE(deleted.errors.isEmpty());
}

TEST_F(FileManagerAsUser, ABatchAnswersForItsItemsBeforeTheToolToo)
{
    struct Case
    {
        const char* what;
        QStringList items; // "mine", "roots" (the user cannot change it), "missing"
        int toolAnswer;    // how the elevated run ends (0 done, 1 failed, 126 dismissed, 127 refused)
        int result;
    };
    // 126 and 127 are how pkexec ends when the dialog is dismissed and when authorization is not
    // given; they become -2 and -1. The missing item turns a successful run of the tool into 0,
    // but it does not hide a refusal: the last case answers -1 and not 0.
    const QList<Case> cases = {
        {"every item goes", {"mine", "roots"}, 0, 1},
        {"an early missing item, then a root-owned one", {"missing", "roots"}, 0, 0},
        {"the tool fails", {"mine", "roots"}, 1, 0},
        {"the password dialog is dismissed", {"mine", "roots"}, 126, -2},
        {"no authorization", {"missing", "roots"}, 127, -1},
    };
    for (const QString& verb : {QStringLiteral("delete"), QStringLiteral("trash")}) {
        for (const Case& c : cases) {
            const std::string what = verb.toStdString() + ": " + c.what;
            QStringList paths;
            for (const QString& item : c.items) {
                // Files are written anew for each case, as the round before has taken "m" away.
                if (item == QLatin1String("mine"))
                    paths << mine(QStringLiteral("m"));
                else if (item == QLatin1String("roots"))
                    paths << roots(QStringLiteral("r"));
                else
                    paths << at(QStringLiteral("mine/missing"));
            }
            // The files just written belong to root, so the rights are set up again in the order
            // SetUp uses: open everything, then close "roots".
            fx.makeWorldWritable();
            setMode(at("roots"), 0755);
            elevation->setAnswers({c.toolAnswer});
            const qsizetype before = elevation->runs().size();
            const ProbeRun run = fileop(QStringList{"--options", "0", verb} + paths);
            EXPECT_EQ(run.result, c.result) << what;
            // The root-owned item still reached the tool, whatever came before it.
            const QString command =
                verb == QLatin1String("delete") ? QStringLiteral("--rm") : QStringLiteral("--mtt");
            // A missing item is a failure but no refusal for lack of rights, so it is not handed
            // to the tool. In each case the tool sees the root-owned item alone.
            EXPECT_EQ(toolRuns().mid(before), (QList<QStringList>{{command, at("roots/r")}})) << what;
            // The user's own item went before the tool was asked, and it stays gone even when the
            // dialog is dismissed.
            EXPECT_FALSE(QFileInfo::exists(at("mine/m"))) << what;
        }
    }
}

TEST_F(FileManagerAsUser, ProgressOfTheElevatedRunIsPassedOn)
{
    // The elevation command runs the real tool, as this same ordinary user: the
    // file manager believes that user while an elevation command stands in for pkexec.
    PrivateBus bus(PrivateBus::Rules::Open);
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    elevation->setAnswers({kRun});
    const QString b = roots(QStringLiteral("b"));
    const QString c = mine(QStringLiteral("c"));

    // The refusal comes at the first item, so the whole batch goes to the tool and its positions
    // are those of the batch.
    const ProbeRun run = fileop({"trash", b, c});
    EXPECT_EQ(toolRuns(), (QList<QStringList>{{"--mtt", b, c}}));
    // An ASSERT, since the lines below index the list and would read past its end if a report were
    // lost.
    ASSERT_EQ(run.reports.size(), 2);
    // Run as the ordinary user, the tool fails on b as well, and its report carries the position
    // without a path. For c, which that user may move, the path is there.
    EXPECT_EQ(run.reports[0], (QJsonObject{{"progress", 0}, {"paths", QJsonArray{}}}));
    EXPECT_EQ(run.reports[1], (QJsonObject{{"progress", 1}, {"paths", QJsonArray{c}}}));
    EXPECT_EQ(run.result, 0); // b stayed: the tool failed
    EXPECT_EQ(fileContents(b), "b");
    EXPECT_EQ(folderEntries(trash()), QStringList{"c"});
}
