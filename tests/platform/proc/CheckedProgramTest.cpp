/*
 * Checks which programs CheckedProgram accepts and that what it starts is the very file it looked
 * at. The path is open(), which checks the place and the file, then optionally confirm(), the last
 * look, then spawn(), which runChecked() wraps. The first test spoils one thing at a time in a
 * small tree owned by root and compares the refusal's text. The second exchanges the file on
 * either side of confirm(). Marker files and exit statuses tell which program really ran, if one
 * did.
 */
#include "platform/proc/CheckedProgram.h"

#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace platform;

namespace {

// A script that leaves its mark (the file `marker`) and exits 0.
QByteArray marking(const QString& marker, const QByteArray& interpreter = "/bin/sh")
{
    // The colon is built into the shell, so the redirection makes the file without starting
    // another program. The path goes between single quotes as it is and must not contain one.
    return "#!" + interpreter + "\n: > '" + QFile::encodeName(marker) + "'\n";
}

// lchown changes a link itself and not what it points to, which the case of another user's link
// relies on. The number serves as both user and group.
bool setOwner(const QString& path, uid_t uid)
{
    return ::lchown(QFile::encodeName(path).constData(), uid, uid) == 0;
}

// The program's exit status once started from its checked descriptor; -1 when it did not
// start or end normally.
int runChecked(const CheckedProgram& program)
{
    const QByteArray path = QFile::encodeName(program.path());
    // exec wants a list that ends in a null pointer. The pointer leads into path, which therefore
    // has to live until spawn() has returned.
    std::vector<char*> argv{const_cast<char*>(path.constData()), nullptr};
    const pid_t pid = program.spawn(argv.data(), environ);
    int status = 0;
    // Death by a signal gives -1 as well. Exit statuses lie between 0 and 255, so -1 can't be
    // confused with an answer of the program.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Gives each test a fresh top/bin/program owned by root, with mode 0755 on both folders and the
// script. The marker files lie outside top, because the cases change the owner and mode of top and
// of the folder in it.
class CheckedProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!canDropPrivileges()) {
            if (rootTestsRequired())
                FAIL() << "CI runs the tests as root";
            GTEST_SKIP() << "needs root: whose files these are is what is tested";
        }
        // Nobody but root may change anything on the way to the fixture's programs.
        top = tree.mkdir(tree.base() + QStringLiteral("/top"));
        folder = tree.mkdir(top + QStringLiteral("/bin"));
        for (const QString& made : {top, folder})
            setMode(made, 0755);
        program = folder + QStringLiteral("/program");
        marker = tree.base() + QStringLiteral("/ran");
        foreignMarker = tree.base() + QStringLiteral("/foreign-ran");
        write(program, marking(marker));
    }
    // The hook belongs to the class, not to one object, and the hook set below refers to locals of
    // its test. Clearing it here keeps it from outliving them when an ASSERT leaves the test
    // early.
    void TearDown() override { CheckedProgram::setBeforeStartHookForTesting({}); }

    void write(const QString& path, const QByteArray& bytes, mode_t mode = 0755) const
    {
        tree.writeFile(path, bytes);
        setMode(path, mode);
    }

    FixtureTree tree;
    QString top;
    QString folder;
    QString program;
    QString marker;
    QString foreignMarker;
};

} // namespace

// Every folder from "/" down to the program, the program itself, and a script's
// interpreter: a place another user could change is refused, and the refusal names it.
TEST_F(CheckedProgramTest, AProgramAnotherUserCouldExchangeIsRefusedNamingWhere)
{
    // Open to everybody and without the sticky bit, so another user could rename or replace what
    // lies in it. Programs and interpreters put here are refused for their folder, even though
    // root owns them.
    const QString shared = tree.mkdir(tree.base() + QStringLiteral("/shared"));
    setMode(shared, 0777);
    // A refusal is compared in two parts: refusal is its beginning and names the place, says is a
    // piece of the reason. Both have to fit, so being refused at the wrong place fails the case.
    struct Case
    {
        const char* what;
        std::function<void()> prepare;
        CheckedProgram::LinkAtItsPlace link;
        QString refusal; // its beginning; empty: accepted
        const char* says;
    };
    const QString subject = QStringLiteral("the program ") + program;
    const auto fine = CheckedProgram::LinkAtItsPlace::TrustedFollowed;
    const auto noLink = CheckedProgram::LinkAtItsPlace::Refused;
    const Case cases[] = {
        {"root's program in root's folders", [] {}, fine, {}, nullptr},
        {"its folder writable by its group", [&] { setMode(folder, 0775); }, fine,
         QStringLiteral("the folder of ") + subject, "is writable by its group or by others (mode 0775)"},
        {"a folder above writable by others", [&] { setMode(top, 0777); }, fine,
         QStringLiteral("the folder %1 above %2").arg(top, subject), "is writable by its group or by others"},
        {"a folder above another user's", [&] { setOwner(top, kUnprivilegedUid); }, fine,
         QStringLiteral("the folder %1 above %2").arg(top, subject), "is owned by uid 65534, not by root"},
        {"a sticky folder above of another user's",
         [&] {
             // The sticky bit stops others from renaming entries that aren't theirs, but not the
             // folder's own owner. So this one is refused, while root's folder with the same mode
             // passes in the next case.
             setMode(top, 01777);
             setOwner(top, kUnprivilegedUid);
         },
         fine, QStringLiteral("the folder %1 above %2").arg(top, subject), "is owned by uid 65534"},
        {"root's sticky folder above, root's folder in it", [&] { setMode(top, 01777); }, fine, {}, nullptr},
        {"root's sticky folder above, another user's folder in it",
         [&] {
             // top passes here, being root's and sticky; the refusal has to come from the folder
             // below it, whose owner could exchange the program.
             setMode(top, 01777);
             setOwner(folder, kUnprivilegedUid);
         },
         fine, QStringLiteral("the folder of ") + subject, "is owned by uid 65534"},
        {"the program another user's", [&] { setOwner(program, kUnprivilegedUid); }, fine, subject,
         "is owned by uid 65534, not by root"},
        {"the program writable by others", [&] { setMode(program, 0757); }, fine, subject,
         "is writable by its group or by others"},
        {"a link at its place where none is allowed",
         [&] {
             // The link's target is root's own script in the same folder, so the link itself is
             // the one thing that can be refused.
             QFile::rename(program, program + QStringLiteral(".real"));
             makeSymlink(QStringLiteral("program.real"), program);
         },
         noLink, subject, "is a symbolic link"},
        {"root's link at its place, followed",
         [&] {
             QFile::rename(program, program + QStringLiteral(".real"));
             makeSymlink(QStringLiteral("program.real"), program);
         },
         fine,
         {},
         nullptr},
        {"another user's link at its place",
         [&] {
             QFile::rename(program, program + QStringLiteral(".real"));
             makeSymlink(QStringLiteral("program.real"), program);
             // This changes the link alone; program.real stays root's. The refusal is thus about
             // who could point the link elsewhere.
             setOwner(program, kUnprivilegedUid);
         },
         fine, subject, "is a symbolic link that another user than root owns"},
        {"root's link at its place to a program others may exchange",
         [&] {
             // The link is root's and is followed, but then its target's folder is judged as well.
             // The refusal still names the program by the path it was opened with.
             write(shared + QStringLiteral("/program"), marking(marker));
             QFile::remove(program);
             makeSymlink(shared + QStringLiteral("/program"), program);
         },
         fine, QStringLiteral("the folder of ") + subject, "is writable by its group or by others"},
        {"an interpreter others may exchange",
         [&] {
             // The script and the copied shell are both root's with mode 0755; just the folder
             // holding the shell is open to others. It shows that the interpreter's folders are
             // checked like the program's.
             QFile::copy(QStringLiteral("/bin/sh"), shared + QStringLiteral("/sh"));
             setMode(shared + QStringLiteral("/sh"), 0755);
             write(program, marking(marker, QFile::encodeName(shared + QStringLiteral("/sh"))));
         },
         fine, QStringLiteral("the folder of the interpreter %1/sh of %2").arg(shared, subject),
         "is writable by its group or by others"},
        {"an interpreter that is a script",
         [&] {
             // Owner, mode and folder of the wrapper are all in order, so it is refused purely for
             // being a script. Linux itself would accept such a chain of interpreters.
             write(folder + QStringLiteral("/wrapper"), "#!/bin/sh\nexec /bin/sh \"$@\"\n");
             write(program, marking(marker, QFile::encodeName(folder + QStringLiteral("/wrapper"))));
         },
         fine, QStringLiteral("the interpreter %1/wrapper of %2").arg(folder, subject), "is a script itself"},
        {"an interpreter named by a relative path", [&] { write(program, marking(marker, "sh")); }, fine,
         QStringLiteral("the interpreter sh of ") + subject, "is not named by an absolute path"},
    };
    for (const Case& c : cases) {
        // Each case from a sound start.
        for (const QString& made : {top, folder}) {
            setOwner(made, 0);
            setMode(made, 0755);
        }
        // Removed before it is written anew, because an earlier case may have left a link here,
        // and writing would then go through the link into its target.
        QFile::remove(program);
        QFile::remove(program + QStringLiteral(".real"));
        QFile::remove(marker);
        write(program, marking(marker));
        c.prepare();

        const CheckedProgram checked = CheckedProgram::open(program, c.link);
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(checked.isValid()) << c.what << ": " << checked.refusal().toStdString();
            // Being accepted is not enough: the program has to start from its descriptor, exit
            // with 0 and leave its mark.
            EXPECT_EQ(runChecked(checked), 0) << c.what;
            EXPECT_TRUE(QFile::exists(marker)) << c.what;
            continue;
        }
        EXPECT_FALSE(checked.isValid()) << c.what;
        EXPECT_TRUE(checked.refusal().startsWith(c.refusal) &&
                    checked.refusal().contains(QLatin1String(c.says)))
            << c.what << ": " << checked.refusal().toStdString();
        // A refused program must not start even when spawn() is called regardless: -1 and no mark
        // show that nothing ran.
        EXPECT_EQ(runChecked(checked), -1) << c.what;
        EXPECT_FALSE(QFile::exists(marker)) << c.what;
    }
}

// What starts is what was checked: a program exchanged before the last look is refused,
// one exchanged after it is not what runs.
TEST_F(CheckedProgramTest, WhatStartsIsWhatWasChecked)
{
    // The copies of true and false differ in their exit status, 0 against 1, so the status alone
    // tells which of them ran. The scripts are told apart by their marker files.
    const QString elf = folder + QStringLiteral("/elf");
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), elf));
    setMode(elf, 0755);
    const QString foreignElf = folder + QStringLiteral("/foreign-elf");
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/false"), foreignElf));
    setMode(foreignElf, 0755);
    const QString foreignScript = folder + QStringLiteral("/foreign-script");
    write(foreignScript, marking(foreignMarker));

    struct Case
    {
        const char* what;
        QString path;
        QString replacement;
        int status; // of the checked program
        bool marks; // the checked program leaves its mark
    };
    const Case cases[] = {
        {"a script", program, foreignScript, 0, true},
        {"a program of the machine's kind", elf, foreignElf, 0, false},
    };
    for (const Case& c : cases) {
        QFile::remove(marker);
        QFile::remove(foreignMarker);
        const QString aside = c.path + QStringLiteral(".checked");
        const QString spare = c.replacement + QStringLiteral(".spare");
        ASSERT_TRUE(QFile::copy(c.replacement, spare)) << c.what;
        setMode(spare, 0755);
        // Exchanging by renaming puts a different file at the same path and leaves the checked one
        // untouched under another name. Overwriting it in place would change the very file that is
        // held open.
        const auto exchange = [&] {
            QFile::rename(c.path, aside);
            QFile::rename(spare, c.path);
        };
        // Brings the checked file itself back to its path, and makes a new spare because the
        // exchange used up the last one.
        const auto restore = [&] {
            QFile::remove(c.path);
            QFile::rename(aside, c.path);
            QFile::copy(c.replacement, spare);
            setMode(spare, 0755);
        };

        // Exchanged between the check and the start: refused, nothing runs.
        CheckedProgram before = CheckedProgram::open(c.path);
        ASSERT_TRUE(before.isValid()) << c.what << ": " << before.refusal().toStdString();
        // confirm() calls the hook before its last look, so the exchange falls exactly between
        // open() and that look.
        CheckedProgram::setBeforeStartHookForTesting([&](const QString& path) {
            if (path == c.path)
                exchange();
        });
        EXPECT_FALSE(before.confirm()) << c.what;
        // Cleared before the second half, whose confirm() would otherwise exchange the file too
        // and be refused.
        CheckedProgram::setBeforeStartHookForTesting({});
        EXPECT_EQ(before.refusal(),
                  QStringLiteral("the program %1 changed between its check and its start").arg(c.path))
            << c.what;
        EXPECT_EQ(runChecked(before), -1) << c.what;
        restore();

        // Exchanged after the last look: the checked program runs, not the new one.
        CheckedProgram after = CheckedProgram::open(c.path);
        ASSERT_TRUE(after.confirm()) << c.what << ": " << after.refusal().toStdString();
        exchange();
        // The path now leads to the replacement. Starting by path would answer 1 for the copy of
        // false, or leave the foreign mark for the script; 0 shows that the checked file ran.
        EXPECT_EQ(runChecked(after), c.status) << c.what;
        restore();
        EXPECT_FALSE(QFile::exists(foreignMarker)) << c.what;
        // The refused start left no mark, so a mark found here comes from the second half. The
        // copy of true never leaves one.
        EXPECT_EQ(QFile::exists(marker), c.marks) << c.what;
    }
}
