/*
 * Exercises the daemon's property-list settings store with real files in temporary trees: whole
 * reads, changes to single keys, writes that fail, and root acting for another user. The fixture
 * puts the console user's uid and home into two environment variables, from which the store finds
 * its file, so they have to be in place before the first store call. Tests that need a second user
 * run part of their work under an unprivileged uid. One of them also starts a thread that answers
 * elevation requests over named pipes and changes the tree while a request is pending. The last
 * test covers file references kept as UTF-8 paths.
 */
#include "core/daemon/VTRLDaemonPreferences.h"
#include "core/daemon/VTRLFSRefSerialization.h"
#include "core/files/VTRLFileManager.h"

#include "platform/fs/FileDescriptor.h"
#include "platform/plist/PropertyList.h"
#include "platform/system/SystemLog.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Unprivileged.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. posix_spawn takes it below, so a program run as
// root sees this process's environment, the test's variables included.
extern char** environ;

namespace {

using Store = VTRLDaemonPreferences;

// The store's key names are C strings, while its methods and QVariantMap take QString.
QString key(const char* name)
{
    return QString::fromLatin1(name);
}

// A stand-in for pkexec that, as the real one does once the password is typed, runs what
// it is given as root, and lets the test act while the password dialog would be up. The
// elevation command (VANTREL_ELEVATE) hands its command line to this process through a
// named pipe and waits for the exit status on another, so any user's process may ask.
class RootElevation
{
public:
    // The callback runs on the serving thread, not on the test's, and whatever it captures by
    // reference must outlive this object.
    RootElevation(const QString& folder, std::function<void()> whileAsked)
        : m_folder(folder), m_whileAsked(std::move(whileAsked))
    {
        // With 0755 other users can reach the script and the pipes in the folder but cannot
        // replace them.
        QDir().mkpath(folder);
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        // mkfifo cuts its mode by the umask: under 022, 0666 becomes 0644 and another user could
        // not write a request. The chmod restores the full mode.
        for (const QString& pipe : {request(), reply()}) {
            ::mkfifo(QFile::encodeName(pipe).constData(), 0666);
            ::chmod(QFile::encodeName(pipe).constData(), 0666);
        }
        // The script finds the pipes through its own folder, so it needs no arguments beyond the
        // command line to be run.
        const QString script = folder + QStringLiteral("/elevate.sh");
        QFile file(script);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // printf repeats its format for each argument and so ends each word with a NUL, which
        // keeps spaces and line breaks inside a word intact. The script then blocks on the reply
        // pipe until a status line arrives, and exits with that number.
        file.write("#!/bin/sh\n"
                   "dir=$(dirname \"$0\")\n"
                   "printf '%s\\0' \"$@\" > \"$dir/request\"\n"
                   "read status < \"$dir/reply\"\n"
                   "exit \"$status\"\n");
        // Closing writes out what QFile still buffers, so the script is whole before its path is
        // announced.
        file.close();
        ::chmod(QFile::encodeName(script).constData(), 0755);
        m_environment.set("VANTREL_ELEVATE", QFile::encodeName(script));
        // Started last, when the folder, the pipes and all members that serve() uses are ready.
        m_thread = std::thread([this] { serve(); });
    }
    ~RootElevation()
    {
        // An empty request ends the serving.
        platform::FileDescriptor end(::open(QFile::encodeName(request()).constData(), O_WRONLY | O_CLOEXEC));
        // The open blocks until serve() has the pipe open for reading. Closing it with nothing
        // written makes the read there return 0, so the request stays empty and the loop returns.
        end.reset();
        // serve() uses the mutex, the list and the callback, so it must have ended before they are
        // destroyed. Destroying a thread that is still joinable would also end the whole process.
        m_thread.join();
    }
    // The serving thread holds this object's address, so the object can neither be copied nor
    // moved.
    RootElevation(const RootElevation&) = delete;
    RootElevation& operator=(const RootElevation&) = delete;

    // Every command line asked for so far, the program first.
    QList<QStringList> runs() const
    {
        // The caller gets a copy made under the lock and can walk it while the thread adds further
        // runs.
        std::lock_guard lock(m_mutex);
        return m_runs;
    }

private:
    // The script spells these two names itself, so a change here needs the same change there.
    QString request() const { return m_folder + QStringLiteral("/request"); }
    QString reply() const { return m_folder + QStringLiteral("/reply"); }

    // Handles one request at a time: reads the words, records them, lets the test act, runs the
    // program and sends back its status. The asking script stays blocked from its request until
    // the reply, so the callback falls between the asking and the run.
    void serve()
    {
        for (;;) {
            QByteArray asked;
            {
                // The open waits for a writer, and the read loop ends once the last writer has
                // closed. O_CLOEXEC keeps the descriptor out of programs that other threads start
                // meanwhile.
                const platform::FileDescriptor in(
                    ::open(QFile::encodeName(request()).constData(), O_RDONLY | O_CLOEXEC));
                char buffer[4096];
                ssize_t n = 0;
                while (in && (n = ::read(in.get(), buffer, sizeof buffer)) > 0)
                    asked.append(buffer, n);
            }
            if (asked.isEmpty())
                return;
            // Splitting "prog", NUL, NUL, "b", NUL gives "prog", "", "b" and a last "". Just that
            // last part is dropped, so an empty argument in the middle survives.
            QStringList line;
            for (const QByteArray& word : asked.split('\0'))
                line << QString::fromUtf8(word);
            line.removeLast(); // after the final separator
            {
                // The lock covers the append alone. It is free again before the callback, which
                // may therefore call runs() without a deadlock.
                std::lock_guard lock(m_mutex);
                m_runs << line;
            }
            m_whileAsked();
            // The newline completes the line the script's read waits for: a program that exits
            // with 3 sends "3" and a newline, and the script exits with 3 too.
            const QByteArray status = QByteArray::number(runAsRoot(line)) + '\n';
            const platform::FileDescriptor out(
                ::open(QFile::encodeName(reply()).constData(), O_WRONLY | O_CLOEXEC));
            if (out)
                platform::writeFully(out.get(), status.constData(), size_t(status.size()));
        }
    }

    // The program gets this process's own identity, so it runs as root just where the test does.
    // The result is its exit status, 127 when it could not be started or waited for, and 1 when a
    // signal ended it.
    static int runAsRoot(const QStringList& line)
    {
        // argv holds pointers into these byte arrays, so they are all in place before the first
        // pointer is taken, and they live until the spawn has returned.
        std::vector<QByteArray> words;
        for (const QString& word : line)
            words.push_back(QFile::encodeName(word));
        std::vector<char*> argv;
        for (QByteArray& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        // The closing null pointer counts too, so a size of 1 means an empty command line.
        // posix_spawn does not search PATH, so the first word has to be a path to the program.
        if (argv.size() < 2 || ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            return 127;
        int status = 0;
        // A signal can interrupt the wait before the child has ended. Trying again avoids
        // reporting a failure for a program that is still running.
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR)
                return 127;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    }

    QString m_folder;
    std::function<void()> m_whileAsked;
    ScopedEnvironment m_environment;
    // Guards m_runs, which the serving thread fills and the test reads. It is mutable so that the
    // const runs() can lock it.
    mutable std::mutex m_mutex;
    QList<QStringList> m_runs;
    std::thread m_thread;
};

// The console user and home for one test: this process's user, or another one.
class DaemonPreferencesTest : public ::testing::Test
{
protected:
    // By default the console user is the one running the test, with the tree's own home. Tests for
    // another user call atConsole() again before they touch the store.
    void SetUp() override { atConsole(::getuid(), tree.home()); }

    void atConsole(uid_t uid, const QString& home)
    {
        environment.set("VANTREL_CONSOLE_USER", QByteArray::number(uid));
        environment.set("VANTREL_CONSOLE_HOME", QFile::encodeName(home));
    }

    // Spelled out rather than asked of the store, so a change of the store's place shows as a
    // failure. It holds for the default home alone; tests with another home build their own path.
    QString location() const
    {
        return tree.homePath(QStringLiteral(".config/vantrel/com.orbecksoftware.VantrelDaemon.plist"));
    }

    // Writes the file without going through the store, so that the reading tests do not depend on
    // its writing.
    QString writePlist(const QVariantMap& map) const
    {
        return tree.writeFile(location(),
                              platform::PropertyList::toData(map, platform::PropertyList::Format::Xml));
    }

    // A missing or unreadable file gives the same empty result as an empty one.
    QByteArray contents() const
    {
        QFile file(location());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // lstat describes a link itself rather than its target. A path that cannot be examined gives
    // no value, which the tests take as nothing being there.
    static std::optional<struct stat> status(const QString& path)
    {
        struct stat result
        {};
        if (::lstat(QFile::encodeName(path).constData(), &result) != 0)
            return std::nullopt;
        return result;
    }

    FixtureTree tree;
    ScopedEnvironment environment;
};

} // namespace

// Tells three outcomes apart: no file reads as an empty dictionary, a property-list dictionary as
// itself, and anything else as no value. The first lets a new user start from nothing, while the
// last marks a file that must not be mistaken for empty settings.
TEST_F(DaemonPreferencesTest, WhatTheFileHoldsReadsAsADictionaryOrAsNil)
{
    const QVariantMap settings{{key(Store::kTrashWindowBehaviourKey), 2}};
    const QString elsewhere = tree.base() + QStringLiteral("/elsewhere.plist");
    struct Case
    {
        const char* what;
        std::function<void()> place; // what lies at the location
        // No value means that something lies there but gives no dictionary.
        std::optional<QVariantMap> expected;
    };
    const QList<Case> cases{
        {"no file: empty", [] {}, QVariantMap()},
        {"a property list", [&] { writePlist(settings); }, settings},
        {"a link to a property list is followed",
         [&] {
             tree.writeFile(elsewhere,
                            platform::PropertyList::toData(settings, platform::PropertyList::Format::Xml));
             QFile::link(elsewhere, location());
         },
         settings},
        {"no property list", [&] { tree.writeFile(location(), "{ not: a plist"); }, std::nullopt},
        {"a property list whose root is no dictionary",
         [&] {
             // This parses as a property list, so it is the array at its root that has to be
             // turned down.
             tree.writeFile(location(), platform::PropertyList::toData(QVariantList{1, 2},
                                                                       platform::PropertyList::Format::Xml));
         },
         std::nullopt},
        // A reader would wait for a writer that never comes.
        {"a named pipe, at once", [&] { ::mkfifo(QFile::encodeName(location()).constData(), 0600); },
         std::nullopt},
        {"a file of 2 MiB", [&] { tree.writeFile(location(), QByteArray(2 * 1024 * 1024, ' ')); },
         std::nullopt},
        {"a folder", [&] { tree.mkdir(location()); }, std::nullopt},
    };
    for (const Case& c : cases) {
        // Clears whatever the case before left, be it a file, a link, a pipe or a folder. Making a
        // pipe or a link at a name still taken would fail, and the case would then test the old
        // object.
        QDir(tree.homePath(QStringLiteral(".config"))).removeRecursively();
        // The link's target lies outside the configuration folder, so the removal above does not
        // reach it.
        QFile::remove(elsewhere);
        tree.mkdir(tree.homePath(QStringLiteral(".config/vantrel")));
        c.place();
        EXPECT_EQ(Store::location(), location()) << c.what;
        EXPECT_EQ(Store::loadPreferences(), c.expected) << c.what;
        // Every key reads as absent when the file gives no dictionary.
        EXPECT_EQ(Store::objectForKey(key(Store::kTrashWindowBehaviourKey)),
                  c.expected ? c.expected->value(key(Store::kTrashWindowBehaviourKey)) : QVariant())
            << c.what;
    }
}

// Three keys are set and one is removed again, which must leave exactly the other two. Removing a
// key that was never set succeeds and changes nothing.
TEST_F(DaemonPreferencesTest, SettingAKeyKeepsTheOthersAndNilRemovesIt)
{
    // Dates in an XML property list are in UTC and whole seconds, so this value comes back equal
    // to what was stored.
    const QDateTime cleaned = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    const QVariantList excluded{QStringLiteral("/Applications/A.app"), QStringLiteral("vim")};
    // The folders on the way are made: a new home has no configuration folder.
    EXPECT_TRUE(Store::setObject(excluded, key(Store::kExcludedApplicationsKey)));
    EXPECT_TRUE(Store::setObject(cleaned, key(Store::kDatabaseCleaningDateKey)));
    EXPECT_TRUE(Store::setObject(1, key(Store::kTrashWindowBehaviourKey)));
    EXPECT_TRUE(Store::setObject(QVariant(), key(Store::kTrashWindowBehaviourKey)));
    EXPECT_TRUE(Store::setObject(QVariant(), QStringLiteral("never set")));
    EXPECT_EQ(Store::loadPreferences(), (QVariantMap{{key(Store::kExcludedApplicationsKey), excluded},
                                                     {key(Store::kDatabaseCleaningDateKey), cleaned}}));
    // An XML property list, whole, with the store's mode.
    EXPECT_TRUE(contents().startsWith("<?xml"));
    // The mask drops the file type from st_mode but keeps the setuid, setgid and sticky bits, so
    // none of those may be set either.
    EXPECT_EQ(status(location())->st_mode & 07777, 0600u);

    // A file that is no property list: every write is lost until it is removed.
    tree.writeFile(location(), "garbage");
    // The refusal must also leave the bytes alone, so that a damaged file is not replaced by a
    // dictionary holding just the new key.
    EXPECT_FALSE(Store::setObject(2, key(Store::kTrashWindowBehaviourKey)));
    EXPECT_EQ(contents(), "garbage");
}

// The large map holds 200 strings of 22 characters, 4400 bytes before any markup, so it cannot fit
// under a limit of 4096 and the write has to break off partway.
TEST_F(DaemonPreferencesTest, AWriteThatFailsMidwayLeavesTheOldFileWhole)
{
    const QVariantMap old{{key(Store::kTrashWindowBehaviourKey), 1}};
    ASSERT_TRUE(Store::writePreferences(old));
    const QByteArray before = contents();
    QVariantMap large = old;
    large.insert(key(Store::kExcludedApplicationsKey),
                 QVariantList(200, QStringLiteral("/Applications/Some.app")));
    {
        const FileSizeLimit limit(4096);
        // Without a limit in force the write would simply succeed and say nothing about a failure
        // midway.
        ASSERT_TRUE(limit.isActive());
        EXPECT_FALSE(Store::writePreferences(large));
    }
    EXPECT_EQ(contents(), before);
    // Hidden files are listed too, as a temporary file may have a name that starts with a dot.
    EXPECT_EQ(QDir(tree.homePath(QStringLiteral(".config/vantrel"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("com.orbecksoftware.VantrelDaemon.plist")})
        << "no temporary file is left behind";
    // With the limit gone the same map is written, which shows that the size limit alone caused
    // the failure.
    EXPECT_TRUE(Store::writePreferences(large));
    EXPECT_EQ(Store::loadPreferences(), large);
}

// Root cannot know the desktop's variables of the user at the console, so both sides use
// the fixed place below that user's home, whatever the user's environment says.
TEST_F(DaemonPreferencesTest, TheDaemonAndTheUsersProgramsShareOneFileWhateverTheUsersVariables)
{
    // Acting as another user takes root. Where root runs are required, the assertion turns a
    // silent skip into a failure.
    if (!canDropPrivileges()) {
        ASSERT_FALSE(rootTestsRequired()) << "CI runs this as root";
        GTEST_SKIP() << "writes as root for another user";
    }
    // This is mode 0705: the other user needs search permission on each folder above the home to
    // reach it at all.
    ASSERT_TRUE(QFile::setPermissions(tree.base(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                       QFile::ReadOther | QFile::ExeOther));
    const QString home = tree.mkdir(tree.base() + QStringLiteral("/home/u"));
    // The store creates .config with the user's rights, which works only in a home that user may
    // write to.
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), kUnprivilegedUid, kUnprivilegedGid), 0);
    atConsole(kUnprivilegedUid, home);
    const QString file = home + QStringLiteral("/.config/vantrel/com.orbecksoftware.VantrelDaemon.plist");
    ASSERT_TRUE(Store::setObject(1, key(Store::kTrashWindowBehaviourKey)));
    EXPECT_EQ(Store::location(), file);

    // The user's program, with its configuration home elsewhere.
    const QString elsewhere = tree.mkdir(tree.base() + QStringLiteral("/elsewhere"));
    // Each hex digit holds read, write and execute for one class of user, so anyone may write
    // here. The folder being empty at the end then means the variable was ignored, not that a
    // write was denied.
    ASSERT_TRUE(QFile::setPermissions(elsewhere, QFileDevice::Permissions(0x7777)));
    environment.set("XDG_CONFIG_HOME", QFile::encodeName(elsewhere));
    // The answer names the step that failed: 1 for a wrong place or value, 2 for a refused write,
    // 0 when all went well.
    const int answer = runUnprivileged([&] {
        if (Store::location() != file ||
            Store::objectForKey(key(Store::kTrashWindowBehaviourKey)) != QVariant(1))
            return 1;
        return Store::setObject(2, key(Store::kTrashWindowBehaviourKey)) ? 0 : 2;
    });
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(Store::objectForKey(key(Store::kTrashWindowBehaviourKey)), QVariant(2))
        << "root reads the user's write";
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    const std::optional<struct stat> made = status(file);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->st_uid, kUnprivilegedUid);
    EXPECT_EQ(made->st_mode & 07777, 0600u);
}

// The first half writes into an empty home and checks who owns what was made. The second half puts
// links at the file's place and checks that a write through them is refused and leaves their
// targets as they were.
TEST_F(DaemonPreferencesTest, RootWritesForTheConsoleUserWithThatUsersRights)
{
    if (!canDropPrivileges()) {
        ASSERT_FALSE(rootTestsRequired()) << "CI runs this as root";
        GTEST_SKIP() << "writes as root for another user";
    }
    // The user's home, which the user may fill with anything.
    ASSERT_TRUE(QFile::setPermissions(tree.base(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                       QFile::ReadOther | QFile::ExeOther));
    const QString home = tree.mkdir(tree.base() + QStringLiteral("/home/u"));
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), kUnprivilegedUid, kUnprivilegedGid), 0);
    atConsole(kUnprivilegedUid, home);
    const QString preferences = home + QStringLiteral("/.config/vantrel");
    const QString file = preferences + QStringLiteral("/com.orbecksoftware.VantrelDaemon.plist");
    const QDateTime cleaned = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

    // A first write makes the folders and the file, all the user's, no chown needed.
    ASSERT_TRUE(Store::setObject(cleaned, key(Store::kDatabaseCleaningDateKey)));
    for (const QString& path : {home + QStringLiteral("/.config"), preferences, file}) {
        const std::optional<struct stat> made = status(path);
        ASSERT_TRUE(made) << path.toStdString();
        EXPECT_EQ(made->st_uid, kUnprivilegedUid) << path.toStdString();
        EXPECT_EQ(made->st_gid, kUnprivilegedGid) << path.toStdString();
    }
    EXPECT_EQ(status(file)->st_mode & 07777, 0600u);
    EXPECT_EQ(Store::objectForKey(key(Store::kDatabaseCleaningDateKey)), QVariant(cleaned));

    // Links the user planted at the location lead nowhere the user could not go.
    const QString rootOnly = tree.mkdir(tree.base() + QStringLiteral("/root-only"));
    // The user may enter and list this folder but not create anything in it, so a file appearing
    // here could only be root's work.
    ASSERT_EQ(::chmod(QFile::encodeName(rootOnly).constData(), 0755), 0);
    const QString existing = tree.writeFile(rootOnly + QStringLiteral("/existing"), "root's");
    struct Case
    {
        const char* what;
        QString target;
    };
    const Case cases[] = {
        {"a dangling link into a folder of root's", rootOnly + QStringLiteral("/made-by-root")},
        {"a link to a file of root's", existing},
    };
    for (const Case& c : cases) {
        // QFile::link does not replace an existing entry. The removal takes away the settings file
        // or the previous link, never a link's target.
        QFile::remove(file);
        // Root makes the link, so lchown then gives it to the user. It acts on the link itself,
        // whereas chown would follow it and hand over the target.
        ASSERT_TRUE(QFile::link(c.target, file));
        ::lchown(QFile::encodeName(file).constData(), kUnprivilegedUid, kUnprivilegedGid);
        EXPECT_FALSE(Store::setObject(2, key(Store::kTrashWindowBehaviourKey))) << c.what;
        const std::optional<struct stat> target = status(c.target);
        // The existing file must keep its owner and its text, while the dangling link's target
        // must still not exist.
        if (c.target == existing) {
            ASSERT_TRUE(target) << c.what;
            EXPECT_EQ(target->st_uid, 0u) << c.what;
            QFile kept(existing);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), "root's") << c.what;
        } else {
            EXPECT_FALSE(target) << c.what;
        }
        // The listing also catches a stray file made beside the target, such as a temporary one.
        EXPECT_EQ(QDir(rootOnly).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QStringLiteral("existing")})
            << c.what;
    }
}

TEST_F(DaemonPreferencesTest, NoWriterGivesRootsJobFileToTheConsoleUserBySwappingItsFolder)
{
    if (!canDropPrivileges()) {
        ASSERT_FALSE(rootTestsRequired()) << "CI runs this as root";
        GTEST_SKIP() << "elevates for real, as another user";
    }
    // The console user (the attacker) keeps a settings folder that anyone may write to;
    // root's job folder holds a file of the settings file's name. While root is being
    // asked for, the user puts a link to the job folder in place of the settings folder.
    const QByteArray job = "root's job";
    struct Case
    {
        const char* what;
        // When true, the settings file is removed first, so that the write has to create it. The
        // file manager's cases need an existing file to change.
        bool writerMakesTheFile;
        std::function<void(const QString& settingsFile)> write;
    };
    const Case cases[] = {
        {"a settings write by a third user", true,
         [](const QString&) {
             const int answer = runUnprivileged(
                 [] {
                     QStringList logged;
                     platform::setSystemLogSink([&logged](const QString& line) { logged << line; });
                     const bool written = Store::setObject(1, key(Store::kTrashWindowBehaviourKey));
                     // The sink refers to the local list, so it is taken out before that list
                     // goes.
                     platform::setSystemLogSink({});
                     if (written)
                         return 1;
                     // Here 1 means the write went through, and 2 that it was refused but not
                     // logged as exactly one line with the uid.
                     return logged.size() == 1 && logged.front().contains(QString::number(::getuid())) ? 0
                                                                                                       : 2;
                 },
                 kSecondUnprivilegedUid, kSecondUnprivilegedGid);
             EXPECT_EQ(answer, 0) << "refused, and the refusal logged with the writer's uid";
         }},
        {"the file manager changing the settings file's owner", false,
         [](const QString& settingsFile) {
             EXPECT_EQ(VTRLFileManager::sharedInstance()->changeOwnerOfFileAtURL(
                           QUrl::fromLocalFile(settingsFile),
                           {QStringLiteral("%1:%2").arg(kUnprivilegedUid).arg(kUnprivilegedGid)}),
                       0);
         }},
        {"the file manager changing the settings file's mode", false,
         [](const QString& settingsFile) {
             EXPECT_EQ(VTRLFileManager::sharedInstance()->changePermissionsOfFileAtURL(
                           QUrl::fromLocalFile(settingsFile), {QStringLiteral("666")}),
                       0);
         }},
    };
    for (const Case& c : cases) {
        // A tree for each case, since the swap leaves a link where the settings folder was.
        FixtureTree chain;
        ASSERT_TRUE(QFile::setPermissions(chain.base(), QFile::ReadOwner | QFile::WriteOwner |
                                                            QFile::ExeOwner | QFile::ReadOther |
                                                            QFile::ExeOther));
        const QString home = chain.mkdir(chain.base() + QStringLiteral("/home/u"));
        const QString settings = chain.mkdir(home + QStringLiteral("/.config/vantrel"));
        for (const QString& path : {home, home + QStringLiteral("/.config"), settings})
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kUnprivilegedUid, kUnprivilegedGid), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(settings).constData(), 0777), 0);
        const QString settingsFile = settings + u'/' + QLatin1String(Store::kFileName);
        chain.writeFile(settingsFile, "<plist/>");
        ASSERT_EQ(::chown(QFile::encodeName(settingsFile).constData(), kSecondUnprivilegedUid,
                          kSecondUnprivilegedGid),
                  0);
        const QString jobs = chain.mkdir(chain.path(QStringLiteral("/etc/vantrel")));
        const QString jobFile = chain.writeFile(jobs + u'/' + QLatin1String(Store::kFileName), job);
        // The checks below compare with this mode, so it is set explicitly rather than left to the
        // umask.
        ASSERT_TRUE(setMode(jobFile, 0644));
        atConsole(kUnprivilegedUid, home);
        if (c.writerMakesTheFile)
            QFile::remove(settingsFile);

        RootElevation elevation(chain.base() + QStringLiteral("/elevation"), [&] {
            // After these steps the settings path plus the file name resolves to the job file,
            // because both files share that name.
            QDir().rename(settings, settings + QStringLiteral(".before"));
            makeSymlink(jobs, settings);
            ::lchown(QFile::encodeName(settings).constData(), kUnprivilegedUid, kUnprivilegedGid);
        });
        // Drops an instance left from earlier, so the one used here is made after the console user
        // and the elevation command were set.
        VTRLFileManager::destroy();
        VTRLFileManager::sharedInstance()->setVantrelCoreHelperPath(coreHelperProgram());
        c.write(settingsFile);
        VTRLFileManager::destroy();

        const struct stat after = statusOf(jobFile);
        EXPECT_EQ(after.st_uid, 0u) << c.what;
        EXPECT_EQ(after.st_gid, 0u) << c.what;
        EXPECT_EQ(after.st_mode & 07777, 0644u) << c.what;
        EXPECT_EQ(fileContents(jobFile), job) << c.what;
        EXPECT_EQ(folderEntries(jobs), QStringList{QLatin1String(Store::kFileName)}) << c.what;
        // A case that never asked for elevation passes with an empty list. value(0) gives an empty
        // string for an empty command line, which then fails the comparison instead of crashing.
        for (const QStringList& run : elevation.runs())
            EXPECT_EQ(run.value(0), coreHelperProgram()) << c.what << ": " << run.join(u' ').toStdString();
    }
}

TEST(VTRLFSRefSerialization, AReferenceIsAnAbsolutePathAsUtf8)
{
    // The umlaut and the sharp s take two bytes each in UTF-8, so "Grüße" is 5 characters but 7
    // bytes, and a conversion that loses them would show.
    const QString path = QStringLiteral("/Applications/Grüße.app/Contents/MacOS/Grüße");
    EXPECT_EQ(VTRLFSRefSerialization::dataFromFSRef(path), path.toUtf8());
    EXPECT_EQ(VTRLFSRefSerialization::FSRefFromData(VTRLFSRefSerialization::dataFromFSRef(path)), path);

    struct Case
    {
        const char* what;
        QByteArray data;
    };
    // The NUL case needs its length given, 19 + 1 + 11 = 31 bytes; otherwise the array would stop
    // at the NUL and hold a valid path. In the cut sequence, 0xC3 announces a second byte that
    // does not follow.
    const Case noReferences[] = {
        {"empty", QByteArray()},
        {"relative", "Applications/A.app"},
        {"a NUL inside", QByteArray("/Applications/A.app\0/etc/passwd", 31)},
        {"not UTF-8", "/Applications/\xff\xfe.app"},
        {"a cut UTF-8 sequence", "/Applications/Gr\xc3"},
        {"80 bytes of an old reference", QByteArray(80, '\x01')},
    };
    for (const Case& c : noReferences)
        EXPECT_EQ(VTRLFSRefSerialization::FSRefFromData(c.data), std::nullopt) << c.what;
    // A path that cannot be a reference gives empty data, which the first case above reads back as
    // no reference.
    for (const QString& bad : {QString(), QStringLiteral("relative/path"), QStringLiteral("/a\u0000b")})
        EXPECT_TRUE(VTRLFSRefSerialization::dataFromFSRef(bad).isEmpty()) << bad.toStdString();
}
