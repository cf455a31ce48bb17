#include "platform/fs/PathResolver.h"

#include "FileSystemFixtures.h"
#include "FixtureTree.h"
#include "QtPrinters.h"
#include "Unprivileged.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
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
        FileDescriptor a, b;
        return !PathResolver::followsOnlyRootsLinks() &&
                       PathResolver::openFolder(native(base + "/user/inner"), a) == 0 &&
                       PathResolver::openFolder(native(base + "/rootViaUser"), b) == 0 &&
                       identity(a.get()) == identity(b.get())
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
