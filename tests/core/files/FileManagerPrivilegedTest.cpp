/*
 * Checks how the file manager carries out operations that need root: which command line goes to
 * the elevation command, which number the caller gets back, and what the open transaction records.
 * A test queues the elevation's answers, makes calls through the shared manager, then reads the
 * recorded runs and the transaction's errors. A result of 1 means done or started, 0 a failure,
 * and negative codes a dismissed or refused authorization. The manager is a singleton holding the
 * helper path, the authorization and the open transactions, so it is destroyed around each test.
 * Run counts add up within a test, which is why many checks compare against a count taken earlier.
 */
#include "core/daemon/VTRLDaemonPreferences.h"
#include "core/files/VTRLFileManager.h"

#include "core/support/VTRLLanguageAuxiliaries.h"

#include "platform/proc/Authorization.h"
#include "platform/proc/ToolPaths.h"
#include "platform/system/SystemLog.h"

#include "tests/support/FakeElevation.h"
#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/KextFixtures.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Unprivileged.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// With this answer the fake elevation really executes the program, so output and exit status come
// from the test's own script. With a plain number such as 0 or 126 nothing has to exist at the
// helper's path.
constexpr int kRun = FakeElevation::kRunProgram;

// Each test: a fixture tree, a fake elevation command and a fake helper path.
class FileManagerPrivileged : public testing::Test
{
protected:
    void SetUp() override
    {
        // An instance left by an earlier test could still hold a transaction, an authorization or
        // another helper path, so the fixture begins with a new one.
        VTRLFileManager::destroy();
        elevation = std::make_unique<FakeElevation>(fx.base());
        // Only the path is fixed here. Tests that let the program run write a script to it first;
        // the others just compare the path.
        helper = fx.base() + QStringLiteral("/bundle/VantrelCoreHelper");
        fm()->setVantrelCoreHelperPath(helper);
    }
    void TearDown() override { VTRLFileManager::destroy(); }

    VTRLFileManager* fm() { return VTRLFileManager::sharedInstance(); }
    // The helper's arguments (after its path) in each run so far.
    QList<QStringList> helperRuns() const
    {
        // Checks as it collects: a run whose first word is not the helper fails the test that
        // called this. Use it only where the helper is the one program expected, and
        // elevation->runs() where scripts or adapters run too.
        QList<QStringList> runs;
        // Each run is taken by value, so removing the helper's path below leaves the recorded list
        // as it was.
        for (QStringList run : elevation->runsWithoutProgressReceiver()) {
            EXPECT_EQ(run.value(0), helper);
            run.removeFirst();
            runs << run;
        }
        return runs;
    }
    QUrl url(const QString& path) const { return QUrl::fromLocalFile(path); }

    // Declared first and therefore destroyed last: the fake elevation is given a place inside this
    // tree and has to go before it.
    FixtureTree fx;
    std::unique_ptr<FakeElevation> elevation;
    QString helper;
};

} // namespace

// Every row is one manager call with the exact words the helper must receive. The words are the
// contract between manager and helper, so a change on one side has to be made on the other and
// here.
TEST_F(FileManagerPrivileged, EachCommandSendsItsWords)
{
    // The helper is given the loaded module's name as the kernel spells it.
    const ScopedEnvironment modules(
        "VANTREL_MODULES", fx.writeFile(fx.base() + "/proc-modules",
                                        kextfixture::modulesTable({{"snd", {"foo_bar"}}, {"foo_bar", {}}}))
                               .toUtf8());
    // The bundle says Foo-Bar while the module table lists foo_bar. The expected word is foo_bar,
    // so the lookup has to match across letter case and hyphens and then send the table's
    // spelling.
    const QString kext =
        kextfixture::makeKext(fx.base() + "/Extensions", "Foo", "com.example.foo", "Foo-Bar");
    // The content is a single letter, so the name can only come from the file name:
    // snd-dummy.ko.xz loses its endings and the hyphen becomes an underscore, giving snd_dummy.
    // The table does not list that module, yet the command is still sent.
    const QString module = fx.writeFile(fx.base() + "/modules/snd-dummy.ko.xz", "x");

    // The last answer set is used again for later runs, so this single 0 serves all the cases.
    elevation->setAnswers({0});
    const struct
    {
        const char* what;
        std::function<int()> call;
        // Without the helper's own path, which helperRuns() has already taken off.
        QStringList words;
    } cases[] = {
        {"bash",
         [&] { return fm()->executeBashCommandWithRootPrivileges("echo 'a b'"); },
         {"--bash", "echo 'a b'"}},
        {"trash one", [&] { return fm()->moveFileToTrashWithAuthorization(url("/v/a")); }, {"--mtt", "/v/a"}},
        {"trash several, in order",
         [&] {
             // The order is deliberately not alphabetical, so sorting on the way would show. The
             // path with a space must arrive as one word, not two.
             return fm()->moveFilesToTrashWithAuthorization({url("/v/b"), url("/v/a"), url("/v/c d")});
         },
         {"--mtt", "/v/b", "/v/a", "/v/c d"}},
        {"mkdir",
         [&] { return fm()->createDirectoryAtURLWithAuthorization(url("/v/new")); },
         {"--mkdir", "/v/new"}},
        {"copy",
         [&] { return fm()->copyFileAtURLWithAuthorization(url("/v/s"), url("/w/d")); },
         {"--cp", "/v/s", "/w/d"}},
        {"delete several",
         [&] {
             return fm()->deleteItemsAtURLsWithAuthorization({url("/v/2"), url("/v/1")});
         },
         {"--rm", "/v/2", "/v/1"}},
        {"delete one", [&] { return fm()->deleteItemAtURLWithAuthorization(url("/v/x")); }, {"--rm", "/v/x"}},
        {"load",
         [&] { return fm()->loadDaemonWithPropertyListURL(url("/L/job.plist")); },
         {"--daemon", "load", "--plist", "/L/job.plist"}},
        {"unload",
         [&] { return fm()->unloadDaemonWithPropertyListURL(url("/L/job.plist")); },
         {"--daemon", "unload", "--plist", "/L/job.plist"}},
        {"kernel extension bundle",
         [&] { return fm()->unloadKernelExtensionWithURL(url(kext)); },
         {"--ukext", "foo_bar"}},
        {"kernel module file",
         [&] { return fm()->unloadKernelExtensionWithURL(url(module)); },
         {"--ukext", "snd_dummy"}},
    };
    for (const auto& c : cases) {
        // Counted over all runs but compared below with the helper's runs. The two agree only if
        // the call caused exactly one run and that run was the helper's.
        const qsizetype before = elevation->runs().size();
        EXPECT_EQ(c.call(), 1) << c.what;
        // Has to be an ASSERT: the next line calls last(), which needs a list that is not empty.
        ASSERT_EQ(helperRuns().size(), before + 1) << c.what;
        EXPECT_EQ(helperRuns().last(), c.words) << c.what;
    }

    // Something that is neither a bundle nor a module, or a bundle whose module is not
    // loaded: nothing runs, nothing is recorded.
    const auto transaction = fm()->beginTransactionWithAuthorizationOptions(1);
    const qsizetype before = elevation->runs().size();
    // The module table has no entry for idle, so there is nothing to unload and the helper is not
    // bothered.
    EXPECT_EQ(fm()->unloadKernelExtensionWithURL(
                  url(kextfixture::makeKext(fx.base() + "/Extensions", "Idle", "com.example.idle", "idle"))),
              0);
    EXPECT_EQ(fm()->unloadKernelExtensionWithURL(url(fx.writeFile(fx.base() + "/plain.txt", "x"))), 0);
    EXPECT_EQ(fm()->unloadKernelExtensionWithURL(url(fx.base() + "/missing.kext")), 0);
    EXPECT_EQ(elevation->runs().size(), before);
    // The answer 0 alone does not tell this from a helper that failed. The difference is in the
    // transaction, where a failed helper run leaves an error and these calls leave none.
    EXPECT_TRUE(transaction->errors().isEmpty());
    fm()->endTransaction();
}

// Follows one delete through the ways a run can end, then contrasts it with the bare helper call,
// which leaves judging the outcome to its caller.
TEST_F(FileManagerPrivileged, HelperResultsAndTheirRecords)
{
    // The elevation's answer stands for how the run ended: 126 dismissed, 127 refused,
    // otherwise the helper's own exit status.
    const struct
    {
        const char* what;
        int answer;
        int result;
        // Only success goes unrecorded. The answer 1 gives result 0 and still leaves an error.
        bool recorded;
    } cases[] = {
        {"the tool did its work", 0, 1, false},
        {"the tool ran and failed", 1, 0, true},
        {"the password dialog was dismissed", 126, -2, true},
        {"not authorized", 127, -1, true},
    };
    for (const auto& c : cases) {
        elevation->setAnswers({c.answer});
        // A new transaction for each case keeps the error count at 0 or 1 and stops the dismissed
        // dialog of one case from affecting the next.
        const auto transaction = fm()->beginTransactionWithAuthorizationOptions(2);
        EXPECT_EQ(fm()->deleteItemAtURLWithAuthorization(url("/v/item")), c.result) << c.what;
        ASSERT_EQ(transaction->errors().size(), c.recorded ? 1 : 0) << c.what;
        if (c.recorded) {
            const VTRLFileManagerError error = transaction->errors()[0];
            EXPECT_EQ(error.code(), c.result) << c.what;
            // The record names the program that was run, not the item /v/item it was asked to
            // delete.
            EXPECT_EQ(error.file(), helper) << c.what;
            EXPECT_TRUE(error.description().contains(helper)) << error.description().toStdString();
            EXPECT_FALSE(error.reason().isEmpty()) << c.what;
        }
        // A recorded code of 0 does not count here. The tool that ran and failed has one error and
        // still gives 1, while the dismissed dialog gives -2 and the refusal -1.
        EXPECT_EQ(transaction->firstErrorCode(), c.result < 0 ? c.result : 1) << c.what;
        fm()->endTransaction();
    }

    // The bare run hands the output over and records nothing.
    elevation->setAnswers({kRun});
    // The shell's "$*" joins the arguments with single spaces, so --touch and /v/f come back as
    // "out:--touch /v/f". That shows both the arguments and the captured output in one comparison.
    fx.writeFile(helper, "#!/bin/sh\nprintf 'out:%s' \"$*\"\nexit 0\n");
    // The script is started by its path, which needs the owner's execute permission.
    QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const auto transaction = fm()->beginTransactionWithAuthorizationOptions(1);
    QByteArray output;
    EXPECT_EQ(fm()->runVantrelCoreHelperWithArguments({"--touch", "/v/f"}, &output), 1);
    EXPECT_EQ(output, "out:--touch /v/f");
    fx.writeFile(helper, "#!/bin/sh\nexit 1\n");
    // The output argument may be left out. Exit status 1 still turns into 0, and unlike the delete
    // above it leaves no error in the open transaction.
    EXPECT_EQ(fm()->runVantrelCoreHelperWithArguments({"--touch", "/v/f"}), 0);
    EXPECT_TRUE(transaction->errors().isEmpty());
    fm()->endTransaction();
}

TEST_F(FileManagerPrivileged, AHelperThatOutlivesItsTimeOutIsStillRunning)
{
    // The helper waits at a pipe nobody writes to: the run outlives any time-out.
    const QString gate = fx.base() + "/gate";
    // Opening a pipe for reading blocks until somebody opens it for writing, so the script hangs
    // at its redirection without a sleep whose length would have to be guessed.
    ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
    fx.writeFile(helper, "#!/bin/sh\nread line < '" + gate.toUtf8() + "'\n");
    QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    elevation->setAnswers({kRun});
    // Short enough to keep the test quick. The setting belongs to the class and not to the
    // manager, so destroying the manager would not undo it.
    platform::Authorization::setRunTimeout(std::chrono::milliseconds(300));
    // A guard rather than a call at the end, because a failing ASSERT leaves the function early
    // and later tests would inherit the 300 ms.
    const auto restore = qScopeGuard([] { platform::Authorization::setRunTimeout({}); });

    // Told apart from a failure, with its own words; a transaction that stops at a
    // failure stops here too, without asking again.
    const auto transaction = fm()->beginTransactionWithAuthorizationOptions(3);
    // Both URLs travel in one helper run, so they give one result and one error between them.
    EXPECT_EQ(fm()->deleteItemsAtURLsWithAuthorization({url("/v/1"), url("/v/2")}),
              VTRLFileManagerResult::StillRunning);
    EXPECT_EQ(fm()->deleteItemAtURLWithAuthorization(url("/v/3")), VTRLFileManagerResult::StillRunning);
    // The second delete answered from the transaction's state without a run of its own, yet it did
    // add an error: one run, two records.
    EXPECT_EQ(elevation->runs().size(), 1);
    ASSERT_EQ(transaction->errors().size(), 2);
    EXPECT_EQ(transaction->errors()[0].code(), VTRLFileManagerResult::StillRunning);
    EXPECT_EQ(transaction->errors()[0].reason(),
              "The operation is still running with administrator rights and may still change files.");
    // Unlike a plain failure with code 0, this code does show up as the transaction's first error.
    EXPECT_EQ(transaction->firstErrorCode(), VTRLFileManagerResult::StillRunning);
    fm()->endTransaction();
}

// Two nested transactions share one authorization, and the outermost end releases it. The options
// differ on purpose: opening an inner transaction with other options must not drop what the outer
// one obtained.
TEST_F(FileManagerPrivileged, OneAuthorizationServesATransaction)
{
    elevation->setAnswers({0});
    fm()->beginTransactionWithAuthorizationOptions(1);
    // Opening a transaction asks for nothing. The authorization comes with the first operation
    // that needs it.
    EXPECT_FALSE(fm()->hasAuthorization());
    EXPECT_EQ(fm()->deleteItemAtURLWithAuthorization(url("/v/1")), 1);
    EXPECT_TRUE(fm()->hasAuthorization());
    fm()->beginTransactionWithAuthorizationOptions(2);
    EXPECT_EQ(fm()->deleteItemAtURLWithAuthorization(url("/v/2")), 1);
    fm()->endTransaction();
    EXPECT_TRUE(fm()->hasAuthorization()) << "ending the inner transaction keeps it";
    fm()->endTransaction();
    EXPECT_FALSE(fm()->hasAuthorization());

    // Without a transaction each run authorizes and frees on its own, also when it fails.
    for (int answer : {0, 126, 1}) {
        elevation->setAnswers({answer});
        fm()->deleteItemAtURLWithAuthorization(url("/v/3"));
        // Success, dismissal and a failing tool must all leave nothing behind, or a later call
        // could go through on an authorization nobody meant to keep.
        EXPECT_FALSE(fm()->hasAuthorization()) << answer;
    }
    // One run in each of the two transactions and three outside them, so 5.
    EXPECT_EQ(elevation->runs().size(), 5);
}

// Plays the same dismissed dialog against options 3, 1 and 2. The run counts tell the three apart,
// because two of them give the same results.
TEST_F(FileManagerPrivileged, AfterACancellationTheOptionsDecide)
{
    // Options 3: every later operation answers -2 at once, asks nothing, and records -2.
    elevation->setAnswers({126, 0});
    auto stop = fm()->beginTransactionWithAuthorizationOptions(3);
    EXPECT_EQ(fm()->deleteItemAtURLWithAuthorization(url("/v/1")), -2);
    EXPECT_EQ(fm()->createDirectoryAtURLWithAuthorization(url("/v/2")), -2);
    // Stopped before the path is looked at: no such script was ever written, and the answer is
    // still the cancellation's -2.
    EXPECT_EQ(fm()->executeShellScriptAtURLWithAuthorization(url("/v/s.sh"), {}, nullptr), -2);
    EXPECT_EQ(fm()->authorize(), -2);
    EXPECT_EQ(elevation->runs().size(), 1);
    // Three operations, three records. The authorize() call answers -2 as well but adds none.
    ASSERT_EQ(stop->errors().size(), 3);
    for (const VTRLFileManagerError& error : stop->errors())
        EXPECT_EQ(error.code(), -2);
    fm()->endTransaction();

    // Options 1: operations go on, but no longer ask; each records -2.
    elevation->setAnswers({126, 0});
    // Setting the answers anew discards the 0 left over from the block above, so the first run
    // here is dismissed again.
    auto collect = fm()->beginTransactionWithAuthorizationOptions(1);
    EXPECT_EQ(fm()->deleteItemAtURLWithAuthorization(url("/v/1")), -2);
    EXPECT_EQ(fm()->deleteItemAtURLWithAuthorization(url("/v/2")), -2);
    // One run from the first block and one from this one. The second delete was answered without
    // reaching the elevation, where the queued 0 would have made it succeed.
    EXPECT_EQ(elevation->runs().size(), 2);
    EXPECT_EQ(collect->errors().size(), 2);
    fm()->endTransaction();

    // Options 2: the next run asks again.
    elevation->setAnswers({126, 0});
    auto retry = fm()->beginTransactionWithAuthorizationOptions(2);
    EXPECT_EQ(fm()->deleteItemAtURLWithAuthorization(url("/v/1")), -2);
    // The proof that the dialog came up again: this run takes the second answer, 0, and so
    // succeeds within the same transaction.
    EXPECT_EQ(fm()->deleteItemAtURLWithAuthorization(url("/v/2")), 1);
    // Two runs from before and two from this block, the dismissed one and the one that worked.
    EXPECT_EQ(elevation->runs().size(), 4);
    EXPECT_EQ(retry->errors().size(), 1);
    fm()->endTransaction();
}

TEST_F(FileManagerPrivileged, ProgramsAnswerStartedAndHandTheirStatusBeside)
{
    elevation->setAnswers({kRun});
    // The bar after each argument makes the borders visible: "a b" and "c" print as "a b|c|",
    // while a split at the space would give "a|b|c|".
    const QString script = fx.writeFile(fx.base() + "/task.sh", "printf '%s|' \"$@\"\nexit 3\n");
    const auto transaction = fm()->beginTransactionWithAuthorizationOptions(3);
    QString output;
    std::optional<int> status;
    // The answer 1 says the script started, not that it succeeded. Its exit status 3 is found only
    // in status, and being non-zero it leaves no error either.
    EXPECT_EQ(fm()->executeShellScriptAtURLWithAuthorization(url(script), {"a b", "c"}, &output, &status), 1);
    EXPECT_EQ(output, "a b|c|");
    EXPECT_EQ(status, 3);
    // The shell is the program and the script its first argument, so the script itself needs no
    // execute permission.
    EXPECT_EQ(elevation->runs().last(),
              (QStringList{platform::toolPath(platform::Tool::Shell), script, "a b", "c"}));

    // Empty output is not handed over.
    output = "untouched";
    EXPECT_EQ(fm()->executeFileAtPathWithAuthorization("/bin/true", {}, true, &output, &status), 1);
    EXPECT_EQ(output, "untouched");
    EXPECT_EQ(status, 0);

    EXPECT_TRUE(transaction->errors().isEmpty());

    // A program that cannot start is -1 with its record.
    elevation->setAnswers({127});
    // Nothing was started, so there is no status to hand over and the failure shows in the answer
    // itself.
    EXPECT_EQ(fm()->executeShellScriptAtURLWithAuthorization(url(script), {}, nullptr), -1);
    ASSERT_EQ(transaction->errors().size(), 1);
    // The record names the script the caller asked for, not the shell that would have run it, and
    // in the localized form of its path.
    EXPECT_EQ(transaction->errors()[0].file(),
              VTRLLanguageAuxiliaries::localizedFileURL(url(script))->toLocalFile());
    EXPECT_EQ(transaction->errors()[0].code(), -1);
    fm()->endTransaction();
}

TEST_F(FileManagerPrivileged, DiskutilRunsTheNamedAdapterElseTheCoreBundlesOwn)
{
    elevation->setAnswers({kRun});
    // Echoes its arguments and then exits with 1, so that one script shows both the words passed
    // on and a failing status.
    const QString fake = fx.writeFile(fx.base() + "/diskutil", "#!/bin/sh\nprintf '%s|' \"$@\"\nexit 1\n");
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::ExeOwner);
    const auto transaction = fm()->beginTransactionWithAuthorizationOptions(3);
    QString output;
    std::optional<int> status;
    {
        // Lives only in this block, so the variable has its former value back before it is unset
        // for the second half.
        const ScopedEnvironment named("VANTREL_DISKUTIL", QFile::encodeName(fake));
        // As with scripts, 1 stands for started. The adapter's own exit status of 1 must not turn
        // the answer into a failure.
        EXPECT_EQ(fm()->executeDiskutilWithArguments({"verifyVolume", "/media/a b"}, &output, &status), 1);
        EXPECT_EQ(output, "verifyVolume|/media/a b|");
        EXPECT_EQ(status, 1);
        EXPECT_EQ(elevation->runs().last(), (QStringList{fake, "verifyVolume", "/media/a b"}));
    }

    // Without the variable: the adapter installed in the core bundle, which answers a
    // command line it does not know with its usage.
    const ScopedEnvironment unnamed("VANTREL_DISKUTIL", std::nullopt);
    EXPECT_EQ(fm()->executeDiskutilWithArguments({"list"}, &output, &status), 1);
    EXPECT_TRUE(output.startsWith("usage: vantrel-diskutil")) << output.toStdString();
    EXPECT_EQ(status, 64);
    // Both sides are resolved first, because the same file may be reached through links or a
    // differently spelled folder.
    EXPECT_EQ(QFileInfo(elevation->runs().last().value(0)).canonicalFilePath(),
              QFileInfo(VANTREL_CORE_BUNDLE "/vantrel-diskutil").canonicalFilePath());
    EXPECT_TRUE(transaction->errors().isEmpty());
    fm()->endTransaction();

    // The file index's adapter is found the same way.
    const ScopedEnvironment unnamedIndex("VANTREL_MDUTIL", std::nullopt);
    EXPECT_EQ(QFileInfo(platform::toolPath(platform::Tool::Mdutil)).canonicalFilePath(),
              QFileInfo(VANTREL_CORE_BUNDLE "/vantrel-mdutil").canonicalFilePath());
    // Set on top of the unset variable. The two guards are undone in reverse order, which brings
    // back the value from before the test. No program is run here; only the path that would be
    // chosen is compared.
    const ScopedEnvironment namedIndex("VANTREL_MDUTIL", "/opt/elsewhere/mdutil");
    EXPECT_EQ(platform::toolPath(platform::Tool::Mdutil), "/opt/elsewhere/mdutil");
}

TEST_F(FileManagerPrivileged, OwnerAndModeAreTheHelpersCommandsNeverAToolOnAPath)
{
    // Names become numbers here: the helper may run with pkexec's cleared environment.
    const ScopedEnvironment console("VANTREL_CONSOLE_USER", QByteArray::number(kUnprivilegedUid));
    // Looked up rather than written as a number, since which group "staff" means depends on the
    // console user set above.
    const std::optional<gid_t> staffGid = platform::groupIdForName("staff");
    ASSERT_TRUE(staffGid);
    const QString staff = QString::number(*staffGid);
    const auto transaction =
        fm()->beginTransactionWithAuthorizationOptions(VTRLFileManagerTransaction::ProceedAlwaysAsk);
    struct Case
    {
        const char* what;
        // The status is passed in from outside because each case is called twice, each time with
        // an empty one.
        std::function<int(std::optional<int>*)> call;
        QStringList words; // empty: refused here, nothing run
    };
    // For example "root:wheel" must reach the helper as 0:0, and "2:staff" keeps its 2 and gets
    // only the group replaced. The refused rows differ from an accepted one by a single flaw each.
    const Case cases[] = {
        {"owner and group by name",
         [&](auto status) { return fm()->changeOwnerOfFileAtURL(url("/v/f"), {"root:wheel"}, status); },
         {"--chown", "0:0", "/v/f"}},
        {"everything beneath",
         [&](auto status) {
             // The -R goes ahead of the owner as a word of its own, and only the owner is
             // translated.
             return fm()->changeOwnerOfFileAtURL(url("/v/f"), {"-R", "root"}, status);
         },
         {"--chown", "-R", "0", "/v/f"}},
        {"numbers, and the console user's group",
         [&](auto status) { return fm()->changeOwnerOfFileAtURL(url("/v/f"), {"2:staff"}, status); },
         {"--chown", "2:" + staff, "/v/f"}},
        {"a mode",
         [&](auto status) { return fm()->changePermissionsOfFileAtURL(url("/v/f"), {"444"}, status); },
         {"--chmod", "444", "/v/f"}},
        {"an option chown has and the helper lacks",
         [&](auto status) {
             return fm()->changeOwnerOfFileAtURL(url("/v/f"), {"-h", "root"}, status);
         },
         {}},
        {"no owner",
         [&](auto status) { return fm()->changeOwnerOfFileAtURL(url("/v/f"), {"-R"}, status); },
         {}},
        {"two owners",
         [&](auto status) {
             return fm()->changeOwnerOfFileAtURL(url("/v/f"), {"root", "root"}, status);
         },
         {}},
        {"an unknown user",
         [&](auto status) {
             // A name without a number has nothing the helper could use, so it is refused here,
             // before a password is asked for.
             return fm()->changeOwnerOfFileAtURL(url("/v/f"), {"no-such-user-here"}, status);
         },
         {}},
        {"an unknown group",
         [&](auto status) {
             return fm()->changeOwnerOfFileAtURL(url("/v/f"), {"root:no-such-group"}, status);
         },
         {}},
        {"a mode with an option",
         [&](auto status) {
             // The same -R that is accepted for an owner is refused for a mode, which has to be
             // exactly one word.
             return fm()->changePermissionsOfFileAtURL(url("/v/f"), {"-R", "444"}, status);
         },
         {}},
        {"no mode",
         [&](auto status) { return fm()->changePermissionsOfFileAtURL(url("/v/f"), {}, status); },
         {}},
    };
    for (const Case& c : cases) {
        // Both ends of a helper run, done and failed. A refused case never reaches the elevation
        // and must act the same in both rounds.
        for (const int exit : {0, 1}) {
            elevation->setAnswers({exit});
            // All cases share one transaction and one list of runs, so only the growth since this
            // point says something about the current case.
            const qsizetype runs = elevation->runs().size();
            const qsizetype errors = transaction->errors().size();
            std::optional<int> status;
            const int answer = c.call(&status);
            if (c.words.isEmpty()) {
                EXPECT_EQ(answer, 0) << c.what;
                EXPECT_EQ(elevation->runs().size(), runs) << c.what;
                // A refusal is recorded although nothing ran, so the transaction's owner learns of
                // it.
                EXPECT_EQ(transaction->errors().size(), errors + 1) << c.what;
                continue;
            }
            // Done only when the helper did it; its status is handed over beside.
            EXPECT_EQ(answer, exit == 0 ? 1 : 0) << c.what;
            // Handed over in both rounds. Unlike the script and adapter calls above, the answer
            // follows this status too.
            EXPECT_EQ(status, exit) << c.what;
            ASSERT_EQ(helperRuns().size(), runs + 1) << c.what;
            EXPECT_EQ(helperRuns().last(), c.words) << c.what;
            // The exit status doubles as the expected growth: 0 adds no error, 1 adds one.
            EXPECT_EQ(transaction->errors().size(), errors + exit) << c.what;
        }
    }
    fm()->endTransaction();

    // The settings of the logging service, written by each kind of writer, elevate
    // nothing else.
    if (canDropPrivileges()) {
        fx.makeWorldWritable(); // where a writer's elevation would record its run
        const QString home = fx.mkdir(fx.base() + "/home/u");
        // The console user must be able to create files in this home, and the third user must not.
        ASSERT_EQ(::chown(QFile::encodeName(home).constData(), kUnprivilegedUid, kUnprivilegedGid), 0);
        const ScopedEnvironment consoleHome("VANTREL_CONSOLE_HOME", QFile::encodeName(home));
        // An elevation that should not happen would be answered with success and recorded, so the
        // loop at the end would find it.
        elevation->setAnswers({0});
        // Reduced to 1 or 0 so that the direct call and the ones under another user give numbers
        // that compare alike.
        const auto write = [](int value) {
            return VTRLDaemonPreferences::setObject(value, VTRLDaemonPreferences::kTrashWindowBehaviourKey)
                       ? 1
                       : 0;
        };
        EXPECT_EQ(write(1), 1) << "root";
        EXPECT_EQ(runUnprivileged([&] { return write(2); }), 1) << "the console user";
        // Removed so that the third user cannot write into an existing file and would have to
        // create one in a home owned by the console user.
        QFile::remove(VTRLDaemonPreferences::location());
        EXPECT_EQ(runUnprivileged([&] { return write(3); }, kSecondUnprivilegedUid, kSecondUnprivilegedGid),
                  0)
            << "a third user";
    } else {
        // Without the right to switch users this part is left out, except where the environment
        // demands the root tests; there, leaving it out is a failure.
        ASSERT_FALSE(rootTestsRequired()) << "CI runs this as root";
    }

    const QStringList tools{platform::toolPath(platform::Tool::Chown),
                            platform::toolPath(platform::Tool::Chmod)};
    // Goes over every run of the test, including any made by the unprivileged writers.
    for (const QStringList& run : elevation->runs()) {
        EXPECT_EQ(run.value(0), helper) << run.join(u' ').toStdString();
        for (const QString& word : run) {
            // Looks at every word, not just the first, so a tool started through another program
            // is found as well. The helper's own "--chown" passes: it is neither "chown" nor does
            // it end in "/chown".
            EXPECT_FALSE(tools.contains(word) || word.endsWith(QLatin1String("/chown")) ||
                         word.endsWith(QLatin1String("/chmod")) || word == QLatin1String("chown") ||
                         word == QLatin1String("chmod"))
                << run.join(u' ').toStdString();
        }
    }
}

// With root there is no elevation command between manager and helper, so results come straight
// from the process: its exit status, or the failure to start it.
TEST_F(FileManagerPrivileged, RootRunsTheHelperDirectly)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a direct run needs root";
    elevation.reset(); // no elevation command: root runs programs itself
    // The script's status is that of the last command run, so mkdir's failure on an existing
    // folder becomes the helper's failure.
    fx.writeFile(helper, "#!/bin/sh\n[ \"$1\" = --mkdir ] && mkdir \"$2\"\n");
    QFile::setPermissions(helper, QFile::ReadOwner | QFile::ExeOwner);
    const QString folder = fx.base() + "/made";
    const auto transaction = fm()->beginTransactionWithAuthorizationOptions(1);
    EXPECT_EQ(fm()->createDirectoryAtURLWithAuthorization(url(folder)), 1);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // mkdir of an existing folder fails inside the tool: a failure, recorded with code 0.
    EXPECT_EQ(fm()->createDirectoryAtURLWithAuthorization(url(folder)), 0);
    ASSERT_EQ(transaction->errors().size(), 1);
    EXPECT_EQ(transaction->errors()[0].code(), 0);
    EXPECT_EQ(transaction->firstErrorCode(), 1);

    fm()->setVantrelCoreHelperPath(fx.base() + "/no-such-helper");
    // A helper that cannot be started gives -1, the same as a refused authorization, and not the 0
    // of a helper that ran and failed.
    EXPECT_EQ(fm()->createDirectoryAtURLWithAuthorization(url(folder)), -1);
    fm()->endTransaction();
}

// Works without the fixture on purpose: no fake elevation and no helper path set, so the real tool
// at the default path does the work.
TEST(FileManagerHelper, TheToolBesideTheLibraryAnswersByItsExitStatus)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a direct run needs root";
    // Needed before the path is read below, since an instance from another test could still carry
    // a path that was set by hand.
    VTRLFileManager::destroy();
    FixtureTree fx;
    // A value from the surrounding environment would put an elevation command back in between.
    const ScopedEnvironment noElevation("VANTREL_ELEVATE", std::nullopt);
    VTRLFileManager* fm = VTRLFileManager::sharedInstance();
    ASSERT_EQ(fm->vantrelCoreHelperPath(), coreHelperProgram());
    ASSERT_TRUE(QFileInfo(fm->vantrelCoreHelperPath()).isExecutable());

    const QString folder = fx.base() + "/made";
    const QString source = fx.writeFile(fx.base() + "/source", "data");
    const auto transaction = fm->beginTransactionWithAuthorizationOptions(3);
    EXPECT_EQ(fm->createDirectoryAtURLWithAuthorization(QUrl::fromLocalFile(folder)), 1);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(transaction->errors().isEmpty());
    // Failures inside the tool are failures: an existing folder, a copy into a missing one.
    EXPECT_EQ(fm->createDirectoryAtURLWithAuthorization(QUrl::fromLocalFile(folder)), 0);
    EXPECT_EQ(fm->copyFileAtURLWithAuthorization(QUrl::fromLocalFile(source),
                                                 QUrl::fromLocalFile(fx.base() + "/missing/copy")),
              0);
    // The copy does not create the missing folder on its way to failing.
    EXPECT_FALSE(QFileInfo::exists(fx.base() + "/missing"));
    ASSERT_EQ(transaction->errors().size(), 2);
    EXPECT_EQ(transaction->errors()[1].code(), 0);
    EXPECT_EQ(transaction->firstErrorCode(), 1) << "with options 3 the transaction goes on";
    // Shows that the transaction really goes on. After a dismissed dialog or a run still going,
    // options 3 would have answered this call without running anything.
    EXPECT_EQ(fm->copyFileAtURLWithAuthorization(QUrl::fromLocalFile(source),
                                                 QUrl::fromLocalFile(folder + "/copy")),
              1);
    EXPECT_TRUE(QFileInfo::exists(folder + "/copy"));
    fm->endTransaction();
    // No fixture tears down here, so the test removes the shared instance itself.
    VTRLFileManager::destroy();
}

// Root starts the program (or the shell its script) by its path after the password: one
// that anyone but root and the asking user could exchange until then, itself or through a
// folder above it, is not run at all, and the system log says why.
TEST_F(FileManagerPrivileged, AProgramOrScriptOthersCouldExchangeIsNotRunAsRoot)
{
    // Every access takes loggedMutex, so a line logged from another thread cannot meet the test
    // while it reads or clears the list.
    QStringList logged;
    std::mutex loggedMutex;
    platform::setSystemLogSink([&](const QString& line) {
        const std::lock_guard lock(loggedMutex);
        logged.append(line);
    });
    // The sink refers to the list and the mutex above. Declared after them, this guard is
    // destroyed before them, so the sink is gone while both still exist.
    const auto sinkReset = qScopeGuard([] { platform::setSystemLogSink({}); });
    elevation->setAnswers({kRun});
    const QString sound = fx.mkdir(fx.base() + "/sound");
    const QString open = fx.mkdir(fx.base() + "/open");
    setMode(sound, 0755);
    // Mode 0777 lets anyone replace a file in this folder, whatever the file's own mode, while
    // 0755 leaves that to the owner.
    setMode(open, 0777);
    const auto program = [&](const QString& folder, const char* name, mode_t mode) {
        const QString path = fx.writeFile(folder + u'/' + QLatin1String(name), "#!/bin/sh\nexit 0\n");
        setMode(path, mode);
        return path;
    };
    struct Case
    {
        const char* what;
        std::function<int()> run;
        const char* refusal; // part of what the log says; null: run
    };
    const QString soundScript = program(sound, "task.sh", 0644);
    // The file's own mode is the same as the accepted script's. Only the folder differs, so the
    // refusal has to come from looking above the file.
    const QString openScript = program(open, "task.sh", 0644);
    // The opposite case: the folder is closed to others, but mode 0666 lets anyone rewrite the
    // script in place.
    const QString writableScript = program(sound, "writable.sh", 0666);
    const QString openTool = program(open, "diskutil", 0755);
    const QString soundTool = program(sound, "diskutil", 0755);
    const auto script = [&](const QString& path) {
        // The path is copied into the returned function, which is called only later, in the loop.
        return
            [this, path] { return fm()->executeShellScriptAtURLWithAuthorization(url(path), {}, nullptr); };
    };
    const auto diskutil = [&](const QString& path) {
        return [this, path] {
            // Set only while the call runs, so each adapter case picks its own program and the
            // others are not affected.
            const ScopedEnvironment named("VANTREL_DISKUTIL", QFile::encodeName(path));
            return fm()->executeDiskutilWithArguments({"verifyVolume", "/"}, nullptr);
        };
    };
    const Case cases[] = {
        {"a script in a sound folder", script(soundScript), nullptr},
        {"a script in a folder others may write", script(openScript),
         "is writable by its group or by others"},
        {"a script others may write", script(writableScript), "is writable by its group or by others"},
        {"an adapter in a sound folder", diskutil(soundTool), nullptr},
        {"an adapter in a folder others may write", diskutil(openTool),
         "is writable by its group or by others"},
        {"a program in a folder others may write",
         [&] { return fm()->executeFileAtPathWithAuthorization(openTool, {}, true, nullptr); },
         "is writable by its group or by others"},
    };
    for (const Case& c : cases) {
        const qsizetype runsBefore = elevation->runs().size();
        {
            const std::lock_guard lock(loggedMutex);
            // Otherwise the refusal logged for one case could satisfy the check of the next.
            logged.clear();
        }
        // Called without holding the lock. The sink takes the same mutex, so a line logged during
        // the call would otherwise block for good.
        const int result = c.run();
        if (!c.refusal) {
            EXPECT_EQ(result, 1) << c.what;
            EXPECT_EQ(elevation->runs().size(), runsBefore + 1) << c.what;
            continue;
        }
        EXPECT_EQ(result, 0) << c.what;
        // The check comes before the password, so the elevation command itself must not have been
        // started.
        EXPECT_EQ(elevation->runs().size(), runsBefore) << c.what << ": nothing asked for or run";
        const std::lock_guard lock(loggedMutex);
        // One matching line is enough, and other messages may stand beside it. The start and the
        // reason must be in the same line, so that the reason belongs to this refusal.
        EXPECT_TRUE(std::any_of(logged.cbegin(), logged.cend(),
                                [&](const QString& line) {
                                    return line.startsWith(QLatin1String("Not run as root: ")) &&
                                           line.contains(QLatin1String(c.refusal));
                                }))
            << c.what << ": " << logged.join(u'|').toStdString();
    }
}
