#include "platform/fs/PathResolver.h"

#include "platform/fs/FileOperations.h"

#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Unprivileged.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

bool ownLink(const QString& link, uid_t uid)
{
    return ::lchown(native(link).constData(), uid, uid) == 0;
}

// The (device, inode) of an open descriptor or of a path; zeros when there is none.
std::pair<dev_t, ino_t> identity(int fd)
{
    struct stat st = {};
    ::fstat(fd, &st);
    return {st.st_dev, st.st_ino};
}

std::pair<dev_t, ino_t> identity(const QString& path)
{
    const struct stat st = statusOf(path);
    return {st.st_dev, st.st_ino};
}

bool own(const QString& path, uid_t uid)
{
    return ::lchown(native(path).constData(), uid, uid) == 0;
}

struct Openat2Off
{
    explicit Openat2Off(bool off) { PathResolver::setOpenat2DisabledForTesting(off); }
    ~Openat2Off() { PathResolver::setOpenat2DisabledForTesting(false); }
};

// A tree with links owned by root and by the unprivileged user:
//   target/inner/      the folder the links lead to
//   user               -> target (the user's)
//   rootAbsolute       -> <base>/target
//   rootRelative       -> target
//   rootUp             -> sub/.. (back to the base, by way of "..")
//   rootViaUser        -> user/inner (root's, but its text passes through the user's)
//   loopA -> loopB -> loopA, dangling -> missing, toFile -> file (all root's)
//   rootTwice          -> target, with a second name (a hard link, secondName)
class PathResolverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        base = fx.mkdir(fx.base() + "/r");
        fx.mkdir(base + "/target/inner");
        fx.mkdir(base + "/sub");
        fx.writeFile(base + "/file", "x");
        makeSymlink("target", base + "/user");
        ownLink(base + "/user", kUnprivilegedUid);
        makeSymlink(base + "/target", base + "/rootAbsolute");
        makeSymlink("target", base + "/rootRelative");
        makeSymlink("sub/..", base + "/rootUp");
        makeSymlink("user/inner", base + "/rootViaUser");
        makeSymlink("loopB", base + "/loopA");
        makeSymlink("loopA", base + "/loopB");
        makeSymlink("missing", base + "/dangling");
        makeSymlink("file", base + "/toFile");
        makeSymlink("target", base + "/rootTwice");
        ::linkat(AT_FDCWD, native(base + "/rootTwice").constData(), AT_FDCWD,
                 native(base + "/secondName").constData(), 0);
    }

    FixtureTree fx;
    QString base;
};

} // namespace

TEST_F(PathResolverTest, RootFollowsOnlyItsOwnLinksOnTheWay)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "the rule applies to root; needs root to own and hand out links";
    ASSERT_TRUE(PathResolver::followsOnlyRootsLinks());
    struct Case
    {
        const char* path;
        int error;
        const char* reached; // the folder it must open, for success
    };
    const Case cases[] = {
        {"target/inner", 0, "target/inner"},
        {"rootAbsolute/inner", 0, "target/inner"},
        {"rootRelative/inner", 0, "target/inner"},
        {"rootUp/target", 0, "target"},
        {"rootAbsolute", 0, "target"}, // the last component follows the same rule
        {"user/inner", EACCES, nullptr},
        {"user", EACCES, nullptr},
        {"rootRelative/../user/inner", EACCES, nullptr},
        {"rootViaUser", EACCES, nullptr},
        {"rootTwice/inner", EACCES, nullptr}, // root's, but with a second name anyone could have made
        {"loopA/x", ELOOP, nullptr},
        {"dangling/x", ENOENT, nullptr},
        {"toFile/x", ENOTDIR, nullptr},
        {"file", ENOTDIR, nullptr},
    };
    for (const bool withoutOpenat2 : {false, true}) {
        const Openat2Off off(withoutOpenat2);
        for (const Case& c : cases) {
            const std::string what = std::string(c.path) + (withoutOpenat2 ? " (no openat2)" : "");
            FileDescriptor folder;
            EXPECT_EQ(PathResolver::openFolder(native(base + u'/' + QLatin1String(c.path)), folder), c.error)
                << what;
            if (c.reached) {
                EXPECT_EQ(identity(folder.get()), identity(base + u'/' + QLatin1String(c.reached))) << what;
            }
        }
    }
}

TEST_F(PathResolverTest, LocateNeverLooksAtTheLastComponent)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root";
    PathResolver::Location location;
    ASSERT_EQ(PathResolver::locate(native(base + "/user"), location), 0);
    EXPECT_EQ(location.name, "user");
    EXPECT_EQ(identity(location.folder.get()), identity(base));
    ASSERT_EQ(PathResolver::locate(native(base + "/rootAbsolute/inner/"), location), 0);
    EXPECT_EQ(location.name, "inner");
    EXPECT_EQ(identity(location.folder.get()), identity(base + "/target"));
    EXPECT_EQ(PathResolver::locate(native(base + "/user/inner"), location), EACCES);
    EXPECT_EQ(PathResolver::locate("/", location), EINVAL);
    EXPECT_EQ(PathResolver::locate("", location), EINVAL);
}

TEST_F(PathResolverTest, AnOrdinaryUserFollowsEveryLink)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root to drop to an ordinary user";
    fx.makeWorldWritable();
    const int status = runUnprivileged([&] {
        FileDescriptor a, b, c;
        // A relative path starts at the working folder, as the kernel takes it.
        return !PathResolver::followsOnlyRootsLinks() &&
                       PathResolver::openFolder(native(base + "/user/inner"), a) == 0 &&
                       PathResolver::openFolder(native(base + "/rootViaUser"), b) == 0 &&
                       identity(a.get()) == identity(b.get()) && ::chdir(native(base).constData()) == 0 &&
                       PathResolver::openFolder("target/../user/inner", c) == 0 &&
                       identity(a.get()) == identity(c.get())
                   ? 0
                   : 1;
    });
    EXPECT_EQ(status, 0);
}

TEST_F(PathResolverTest, BeneathATopLinksStayInsideIt)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root to own and hand out links";
    // A top with a root link whose absolute text names a folder of the top ("/target"),
    // one that climbs above the top, and the user's link.
    const QString top = fx.mkdir(fx.base() + "/top");
    fx.mkdir(top + "/target/inner");
    fx.mkdir(top + "/outside"); // what "/outside" would be if the top were ignored
    makeSymlink("/target", top + "/absolute");
    makeSymlink("../../../../../../target", top + "/climbing");
    makeSymlink("target", top + "/user");
    ownLink(top + "/user", kUnprivilegedUid);
    FileDescriptor root;
    ASSERT_EQ(PathResolver::openFolder(native(top), root), 0);

    struct Case
    {
        QList<QByteArray> components;
        int error;
        const char* reached;
    };
    const QList<Case> cases = {
        {{"absolute", "inner"}, 0, "target/inner"},
        {{"climbing", "inner"}, 0, "target/inner"},
        {{"target"}, 0, "target"},
        {{}, 0, ""},
        {{"user", "inner"}, EACCES, nullptr},
        {{"missing"}, ENOENT, nullptr},
    };
    for (const bool withoutOpenat2 : {false, true}) {
        const Openat2Off off(withoutOpenat2);
        for (const Case& c : cases) {
            const std::string what =
                c.components.join('/').toStdString() + (withoutOpenat2 ? " (no openat2)" : "");
            FileDescriptor folder;
            EXPECT_EQ(PathResolver::openFolderBeneath(root.get(), root.get(), c.components, folder), c.error)
                << what;
            if (c.reached) {
                EXPECT_EQ(identity(folder.get()), identity(top + u'/' + QLatin1String(c.reached))) << what;
            }
        }
    }
}

namespace {

// Root resolving paths in folders an ordinary user owns (and may move about):
//   <base>/u/          the user's, with b/, userLink -> b (the user's link) and
//                      rootLink -> <base>/elsewhere/inner (root's)
//   <base>/elsewhere/  root's, with inner/ and b/: where "rootLink/.." would lead if
//                      ".." were taken from the folders rather than from the path
class RootResolutionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!canDropPrivileges()) {
            if (rootTestsRequired())
                FAIL() << "CI runs the tests as root";
            GTEST_SKIP() << "root's resolution needs root";
        }
        ASSERT_EQ(::chmod(native(fx.base()).constData(), 0755), 0);
        base = fx.mkdir(fx.base() + "/r");
        fx.mkdir(base + "/elsewhere/inner");
        fx.mkdir(base + "/elsewhere/b");
        u = fx.mkdir(base + "/u");
        fx.mkdir(u + "/b");
        makeSymlink("b", u + "/userLink");
        makeSymlink(base + "/elsewhere/inner", u + "/rootLink");
        for (const QString& item : {u, u + "/b", u + "/userLink"})
            ASSERT_TRUE(own(item, kUnprivilegedUid)) << item.toStdString();
    }

    FixtureTree fx;
    QString base;
    QString u;
};

// Moves a folder of the user's to another place and back, as that user, in a child
// process, until the object goes away: the folder moves while root resolves paths
// through it. Started once the first move is done.
class FolderMover
{
public:
    FolderMover(const QByteArray& from, const QByteArray& to)
    {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedGid) != 0 ||
                ::setuid(kUnprivilegedUid) != 0)
                ::_exit(1);
            for (bool told = false;;) {
                if (::rename(from.constData(), to.constData()) == 0 &&
                    ::rename(to.constData(), from.constData()) == 0 && !told) {
                    told = ::write(ready[1], "x", 1) == 1;
                    ::close(ready[1]);
                }
            }
        }
        ::close(ready[1]);
        char byte = 0;
        m_moving = m_pid > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~FolderMover()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    FolderMover(const FolderMover&) = delete;
    FolderMover& operator=(const FolderMover&) = delete;

    bool isMoving() const { return m_moving; }

private:
    pid_t m_pid = -1;
    bool m_moving = false;
};

} // namespace

TEST_F(RootResolutionTest, DotsAreTakenFromThePathAsWritten)
{
    struct Case
    {
        QString path;
        int error;
        QString reached; // the folder it must open, for success
    };
    const QList<Case> cases = {
        // ".." takes away the component before it, whatever that component is.
        {u + "/b/../b", 0, u + "/b"},
        {u + "/userLink/../b", 0, u + "/b"}, // the user's link is never looked at
        {u + "/rootLink/../b", 0, u + "/b"}, // not <base>/elsewhere/b
        {u + "/missing/../b", 0, u + "/b"},
        {u + "/./b/./", 0, u + "/b"},
        {u + "/b/..", 0, u},
        {"/../.." + base + "/u/b", 0, u + "/b"}, // "/.." is "/"
        // Relative paths, and so "." and ".." that no component before them takes away.
        {"./x", EINVAL, {}},
        {"../x", EINVAL, {}},
        {"u/b", EINVAL, {}},
        {".", EINVAL, {}},
        {"..", EINVAL, {}},
    };
    // Every relative path would name something from here.
    struct InBase
    {
        const QString before = QDir::currentPath();
        ~InBase()
        {
            if (!QDir::setCurrent(before))
                QDir::setCurrent(QStringLiteral("/"));
        }
    } inBase;
    ASSERT_TRUE(QDir::setCurrent(base));
    for (const bool withoutOpenat2 : {false, true}) {
        const Openat2Off off(withoutOpenat2);
        for (const Case& c : cases) {
            const std::string what = c.path.toStdString() + (withoutOpenat2 ? " (no openat2)" : "");
            FileDescriptor folder;
            EXPECT_EQ(PathResolver::openFolder(native(c.path), folder), c.error) << what;
            if (!c.reached.isEmpty()) {
                EXPECT_EQ(identity(folder.get()), identity(c.reached)) << what;
            }
        }
    }

    PathResolver::Location location;
    ASSERT_EQ(PathResolver::locate(native(u + "/b/.."), location), 0);
    EXPECT_EQ(location.name, "u");
    EXPECT_EQ(identity(location.folder.get()), identity(base));
    ASSERT_EQ(PathResolver::locate(native(u + "/rootLink/../b"), location), 0);
    EXPECT_EQ(location.name, "b");
    EXPECT_EQ(identity(location.folder.get()), identity(u));
    EXPECT_EQ(PathResolver::locate("u/b", location), EINVAL);
    EXPECT_EQ(PathResolver::locate("../u", location), EINVAL);
}

TEST_F(RootResolutionTest, BeneathAFolderDotsStayInsideIt)
{
    // A root link inside the user's folder that climbs two levels from where it lies.
    makeSymlink("../..", u + "/b/up");
    FileDescriptor top;
    ASSERT_EQ(PathResolver::openFolder(native(u), top), 0);
    FileDescriptor b;
    ASSERT_EQ(PathResolver::openFolder(native(u + "/b"), b), 0);

    struct Case
    {
        int from; // 0: the top, 1: b
        QList<QByteArray> components;
        int error;
        const char* reached; // beneath u, for success
    };
    const QList<Case> cases = {
        {0, {"b", "..", "b"}, 0, "b"},     {0, {".", "b", "."}, 0, "b"},
        {0, {"b", ".."}, 0, ""},           {0, {"b", "up"}, 0, ""}, // its ".." stops at the top
        {0, {"..", "b"}, EINVAL, nullptr}, {0, {"b", "..", ".."}, EINVAL, nullptr},
        {0, {"b/.."}, EINVAL, nullptr}, // not a single name
        {1, {"up"}, EACCES, nullptr},   // above b, whose way from the top is not known
        {1, {".."}, EINVAL, nullptr},
    };
    for (const bool withoutOpenat2 : {false, true}) {
        const Openat2Off off(withoutOpenat2);
        for (const Case& c : cases) {
            const std::string what =
                c.components.join('|').toStdString() + (withoutOpenat2 ? " (no openat2)" : "");
            FileDescriptor folder;
            EXPECT_EQ(PathResolver::openFolderBeneath(top.get(), c.from == 0 ? top.get() : b.get(),
                                                      c.components, folder),
                      c.error)
                << what;
            if (c.reached) {
                EXPECT_EQ(identity(folder.get()), identity(u + u'/' + QLatin1String(c.reached))) << what;
            }
        }
    }
}

TEST_F(RootResolutionTest, AFolderMovedDuringTheResolutionNeverSendsRootOutside)
{
    // Root touches "<a>/b/c/../../x", and "<a>/b/c/up/x" through a link of root's in c
    // whose text is "../..": both mean <a>/x. Meanwhile the user who owns the folders
    // keeps moving c one level higher and back; a ".." taken from c as it then stands
    // would lead to <a>'s parent, where the victim lies.
    const QString a = u;
    fx.mkdir(a + "/b/c");
    ASSERT_TRUE(own(a + "/b/c", kUnprivilegedUid));
    ASSERT_TRUE(makeSymlink("../..", a + "/b/c/up"));
    const QByteArray victimBytes = "the victim's";
    const QString victim = fx.writeFile(base + "/x", victimBytes);
    const QStringList baseEntries = {QStringLiteral("elsewhere"), QStringLiteral("u"), QStringLiteral("x")};
    const auto victimIntact = [&] {
        return fileContents(victim) == victimBytes && folderEntries(base) == baseEntries;
    };

    const FolderMover mover(native(a + "/b/c"), native(a + "/c"));
    ASSERT_TRUE(mover.isMoving());
    constexpr int kRuns = 1000;
    struct Case
    {
        const char* path; // beneath <a>
        bool withoutOpenat2;
    };
    const Case cases[] = {
        {"/b/c/../../x", false},
        {"/b/c/../../x", true},
        {"/b/c/up/x", false},
        {"/b/c/up/x", true},
    };
    for (const Case& c : cases) {
        const Openat2Off off(c.withoutOpenat2);
        const QByteArray path = native(a) + c.path;
        int touched = 0;
        for (int run = 0; run < kRuns; ++run) {
            ASSERT_EQ(::unlink(native(a + "/x").constData()) == 0 || errno == ENOENT, true);
            const int error = FileOperations::touchFile(path, FileOperations::Touch::CreateOrTruncate, 0644);
            ASSERT_TRUE(error == 0 || error == ENOENT) << path.constData() << ": " << error;
            if (error == 0) {
                ++touched;
                ASSERT_TRUE(pathExists(a + "/x")) << path.constData() << ", run " << run;
            }
            ASSERT_TRUE(victimIntact()) << path.constData() << ", run " << run;
        }
        // The lexical path never passes through c at all.
        if (QByteArray(c.path).contains("..")) {
            EXPECT_EQ(touched, kRuns) << c.path;
        }
    }
}
