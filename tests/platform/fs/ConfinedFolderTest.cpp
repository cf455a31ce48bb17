/*
 * Checks that work done through an open ConfinedFolder stays beneath that folder, whatever links
 * lie in it. Each test of the fixture builds a Tree, opens its dest as the root, acts by component
 * names, and then looks at the real paths to see that nothing outside was touched. These tests run
 * twice, once with openat2 and once with it disabled, and both ways have to give the same answers.
 * The parsing of paths into components is tested once, since it opens nothing.
 */
#include "platform/fs/ConfinedFolder.h"
#include "platform/fs/ExtendedAttributes.h"

#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

using platform::ConfinedFolder;
using platform::FileDescriptor;

namespace {

// Makes a single write call, so a short write counts as failure just as an error does.
bool writeAll(const FileDescriptor& fd, const QByteArray& bytes)
{
    return ::write(fd.get(), bytes.constData(), size_t(bytes.size())) == bytes.size();
}

// A destination with a real folder, a file, and links that lead inside and outside.
struct Tree
{
    // Has to stay the first member: the initialisers of dest and outside use it.
    FixtureTree fixture;
    QString dest = fixture.mkdir(fixture.base() + "/dest");
    QString outside = fixture.mkdir(fixture.base() + "/outside");

    // Each link points at something that exists, so a refusal in the tests comes from the link and
    // not from a missing target. The root of dest ends up with five entries: a, file, in, out and
    // relin.
    Tree()
    {
        fixture.mkdir(dest + "/a/b");
        fixture.writeFile(dest + "/file", "file");
        fixture.writeFile(outside + "/secret", "secret");
        QFile::link(outside, dest + "/out");
        QFile::link(dest + "/a", dest + "/in");
        QFile::link("a", dest + "/relin");
    }
};

// The parameter says whether openat2 is disabled.
class ConfinedFolderTest : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override { ConfinedFolder::setOpenat2DisabledForTesting(GetParam()); }
    // The switch is static and would otherwise stay set for the tests that follow.
    void TearDown() override { ConfinedFolder::setOpenat2DisabledForTesting(false); }
};

} // namespace

TEST(ConfinedFolderNames, ComponentsRefuseEmptyDotAndDotDot)
{
    struct Case
    {
        QByteArray path;
        bool absolute;
        std::optional<QList<QByteArray>> expected;
    };
    // The flag and the leading slash have to agree, so "a/b" fails as absolute and "/a/b" as
    // relative. "/" is valid and gives an empty list, which is not the same as nullopt. "/a/"
    // fails because its last component is empty, while "..." is an ordinary name. The length 4
    // keeps the zero byte inside its path instead of ending it there.
    const QList<Case> cases = {
        {"/Users/u/a.plist", true, QList<QByteArray>{"Users", "u", "a.plist"}},
        {"/", true, QList<QByteArray>{}},
        {"/a.txt", true, QList<QByteArray>{"a.txt"}},
        {"a/b", false, QList<QByteArray>{"a", "b"}},
        {"/a/../etc", true, std::nullopt},
        {"/a/./b", true, std::nullopt},
        {"/a//b", true, std::nullopt},
        {"/a/", true, std::nullopt},
        {"/..", true, std::nullopt},
        {"a/b", true, std::nullopt},
        {"/a/b", false, std::nullopt},
        {"", false, std::nullopt},
        {QByteArray("/a\0b", 4), true, std::nullopt},
        {"/...", true, QList<QByteArray>{"..."}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConfinedFolder::components(c.path, c.absolute), c.expected) << c.path.constData();
}

TEST_P(ConfinedFolderTest, OpensOnlyRealFoldersBeneath)
{
    Tree t;
    ConfinedFolder root = ConfinedFolder::openRoot(t.dest);
    ASSERT_TRUE(root.isValid());
    struct Case
    {
        QList<QByteArray> components;
        bool opens;
    };
    // An empty list opens the root itself. {"relin", "b"} would lead to the real folder a/b if
    // links were followed, so its refusal shows that a link is refused on the way as well as at
    // the end.
    const QList<Case> cases = {
        {{}, true},
        {{"a"}, true},
        {{"a", "b"}, true},
        {{"out"}, false},        // link leading outside
        {{"in"}, false},         // link leading inside is refused too
        {{"relin", "b"}, false}, // a relative link on the way
        {{"a", ".."}, false},
        {{".."}, false},
        {{"file"}, false}, // not a folder
        {{"missing"}, false},
        {{"a", ""}, false},
    };
    for (const Case& c : cases) {
        ConfinedFolder f = root.openFolder(c.components);
        EXPECT_EQ(f.isValid(), c.opens) << c.components.join('/').constData();
    }
    EXPECT_EQ(root.openFolder({"a", "b"}).path(), t.dest + "/a/b");
}

TEST_P(ConfinedFolderTest, ListsNamesAndReadsLinksWithoutFollowingThem)
{
    Tree t;
    t.fixture.writeFile(t.dest + "/.hidden");
    const ConfinedFolder root = ConfinedFolder::openRoot(t.dest);
    // The names come sorted and include hidden ones; links appear under their own names.
    EXPECT_EQ(root.names(), (QList<QByteArray>{".hidden", "a", "file", "in", "out", "relin"}));
    EXPECT_EQ(root.openFolder({"a", "b"}).names(), QList<QByteArray>{});
    EXPECT_EQ(ConfinedFolder().names(), QList<QByteArray>{}) << "an invalid folder lists nothing";

    EXPECT_EQ(root.linkContent("relin"), QByteArray("a"));
    // The text stored in the link is returned as it stands, an absolute path here and the bare "a"
    // above.
    EXPECT_EQ(root.linkContent("out"), QFile::encodeName(t.outside));
    EXPECT_EQ(root.linkContent("file"), std::nullopt) << "a file is no link";
    EXPECT_EQ(root.linkContent("a"), std::nullopt);
    EXPECT_EQ(root.linkContent("missing"), std::nullopt);
}

TEST_P(ConfinedFolderTest, MakesFoldersWithoutPassingLinks)
{
    Tree t;
    ConfinedFolder root = ConfinedFolder::openRoot(t.dest);
    // Makes the missing levels one after another and hands back the innermost, so the file below
    // lands in x/y/z.
    ConfinedFolder made = root.makeFolders({"x", "y", "z"});
    ASSERT_TRUE(made.isValid());
    EXPECT_TRUE(QFileInfo(t.dest + "/x/y/z").isDir());
    EXPECT_TRUE(made.createFile("f").isValid());
    EXPECT_TRUE(QFile::exists(t.dest + "/x/y/z/f"));

    // out leads to an existing folder, so following it would have worked and left "planted"
    // outside.
    EXPECT_FALSE(root.makeFolders({"out", "planted"}).isValid());
    EXPECT_FALSE(QFile::exists(t.outside + "/planted"));
    EXPECT_FALSE(root.makeFolders({"file", "sub"}).isValid());
    // x exists by now and x/.. would still be within the root, yet ".." is refused whatever it
    // leads to.
    EXPECT_FALSE(root.makeFolders({"x", "..", "escape"}).isValid());
}

TEST_P(ConfinedFolderTest, MakesFoldersThroughRootsLinksThatClimb)
{
    if (!canDropPrivileges()) {
        // Where root tests are required, a missing privilege has to fail, since a skip would go
        // unnoticed.
        if (rootTestsRequired())
            FAIL() << "CI runs the tests as root";
        GTEST_SKIP() << "root's links are followed only when root made them";
    }
    // The system's own layout: var/run -> ../run, beneath a top whose root links count.
    Tree t;
    t.fixture.mkdir(t.dest + "/var");
    t.fixture.mkdir(t.dest + "/run");
    ASSERT_TRUE(makeSymlink("../run", t.dest + "/var/run"));
    // RootOwned makes the folder follow links that root owns; the links made by this test are
    // root's because it runs as root.
    ConfinedFolder top = ConfinedFolder::openRoot(t.dest, ConfinedFolder::Links::RootOwned);
    ASSERT_TRUE(top.isValid());
    // Resolves var, then the link run to ../run, which climbs to dest and down to dest/run, so x
    // is made as dest/run/x.
    ConfinedFolder made = top.makeFolders({"var", "run", "x"});
    ASSERT_TRUE(made.isValid());
    EXPECT_TRUE(QFileInfo(t.dest + "/run/x").isDir());
    // From a folder beneath the top, a link climbing above it has no known way back.
    EXPECT_FALSE(top.openFolder({"var"}).makeFolders({"run", "y"}).isValid());
    // Opened from var, the same link would climb above the folder it started from, so y must not
    // appear.
    EXPECT_FALSE(QFile::exists(t.dest + "/run/y"));
}

TEST_P(ConfinedFolderTest, NeverWritesThroughALink)
{
    Tree t;
    ConfinedFolder root = ConfinedFolder::openRoot(t.dest);
    // A link to an existing file, which a create or a change of mode that followed it would alter.
    QFile::link(t.outside + "/secret", t.dest + "/tofile");

    EXPECT_FALSE(root.createFile("tofile").isValid());
    EXPECT_FALSE(root.createFile("out").isValid());
    // The link itself occupies the name, so making a folder or another link there reports EEXIST.
    EXPECT_EQ(root.makeFolder("out"), EEXIST);
    EXPECT_EQ(root.makeSymbolicLink("out", "/etc"), EEXIST);
    EXPECT_NE(root.setPermissions("tofile", 0777), 0);
    EXPECT_FALSE(platform::ExtendedAttributes::set(root.descriptorPath("tofile"), "test", "x"));
    // descriptorPath answers an empty path for a name that would leave the folder.
    EXPECT_TRUE(root.descriptorPath("..").isEmpty());
    EXPECT_FALSE(root.createFile("../escape").isValid());
    EXPECT_EQ(fileContents(t.outside + "/secret"), "secret");
    // 0777 is the mode asked for above, so finding it here would mean the link had been followed.
    EXPECT_NE(modeOf(t.outside + "/secret"), 0777u);
    EXPECT_FALSE(QFile::exists(t.fixture.base() + "/escape"));
}

TEST_P(ConfinedFolderTest, RemovingAFolderLeavesWhatItsLinksPointAt)
{
    Tree t;
    ConfinedFolder root = ConfinedFolder::openRoot(t.dest);
    // Puts a link deep inside the folder to be removed, where a recursive removal could wander
    // out.
    QFile::link(t.outside, t.dest + "/a/b/out");
    t.fixture.writeFile(t.dest + "/a/b/inner", "x");

    EXPECT_EQ(root.remove("a"), 0);
    EXPECT_FALSE(QFileInfo::exists(t.dest + "/a"));
    EXPECT_EQ(fileContents(t.outside + "/secret"), "secret");
    EXPECT_EQ(root.remove("out"), 0); // the link itself
    EXPECT_TRUE(QFileInfo(t.outside).isDir());
    // Removing what is not there counts as success.
    EXPECT_EQ(root.remove("never-there"), 0);
    // A name that is not allowed gives EINVAL, whereas an invalid folder gives EBADF.
    EXPECT_EQ(root.remove(".."), EINVAL);
    EXPECT_EQ(ConfinedFolder().remove("a"), EBADF);
}

TEST_P(ConfinedFolderTest, ReplacesOnlyWithAWholeItem)
{
    struct Case
    {
        const char* name;
        bool newIsFolder;
        // What occupies the target's place before the replacement.
        enum
        {
            Nothing,
            File,
            Folder,
            LinkOutside
        } old;
    };
    const Case cases[] = {
        {"file into nothing", false, Case::Nothing},   {"file over file", false, Case::File},
        {"file over folder", false, Case::Folder},     {"folder over file", true, Case::File},
        {"folder over folder", true, Case::Folder},    {"file over link", false, Case::LinkOutside},
        {"folder over link", true, Case::LinkOutside},
    };
    for (const Case& c : cases) {
        // A fresh tree for each case keeps the count of entries below exact.
        Tree t;
        ConfinedFolder root = ConfinedFolder::openRoot(t.dest);
        const QString target = t.dest + "/target";
        switch (c.old) {
        case Case::Nothing:
            break;
        case Case::File:
            t.fixture.writeFile(target, "old");
            break;
        case Case::Folder:
            t.fixture.writeFile(target + "/old-inner", "old");
            break;
        case Case::LinkOutside:
            QFile::link(t.outside, target);
            break;
        }
        FileDescriptor fd;
        // Passing a descriptor asks for a file, opened into fd; passing nullptr asks for a folder.
        // The answer is the item's name within root, hidden by its leading dot until replace puts
        // it in place.
        const auto work = root.makeWorkingItem(c.newIsFolder ? nullptr : &fd);
        ASSERT_TRUE(work) << c.name;
        EXPECT_TRUE(work->startsWith('.')) << c.name;
        if (c.newIsFolder) {
            ConfinedFolder w = root.openFolder({*work});
            // The result of the write is not looked at here; a failed one shows when the target's
            // content is compared.
            writeAll(w.createFile("new-inner"), "new");
        } else {
            writeAll(fd, "new");
        }
        EXPECT_EQ(root.replace(*work, "target"), 0) << c.name;
        EXPECT_EQ(fileContents(c.newIsFolder ? target + "/new-inner" : target), "new") << c.name;
        // The link at the target is itself replaced; had it been followed, the target would still
        // be a link.
        EXPECT_FALSE(QFileInfo(target).isSymLink()) << c.name;
        EXPECT_FALSE(QFileInfo::exists(t.dest + "/" + QFile::decodeName(*work))) << c.name;
        EXPECT_EQ(QDir(t.dest)
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System)
                      .size(),
                  6)
            << c.name; // a, file, out, in, relin, target: the old item is gone
        EXPECT_EQ(fileContents(t.outside + "/secret"), "secret") << c.name;
    }
}

TEST_P(ConfinedFolderTest, DescriptorPathsReachTheItemThroughTheOpenFolder)
{
    Tree t;
    ConfinedFolder root = ConfinedFolder::openRoot(t.dest);
    // Opened before the move below, since the point is that an open folder keeps its identity.
    ConfinedFolder b = root.openFolder({"a", "b"});
    t.fixture.writeFile(t.dest + "/a/b/f", "f");
    // Moving the folder away and planting a link in its place does not redirect a
    // descriptor path: it follows the folder that was opened.
    ASSERT_TRUE(QDir().rename(t.dest + "/a", t.dest + "/moved"));
    QFile::link(t.outside, t.dest + "/a");
    // By path, dest/a/b/f no longer exists, as outside has no b. Reading "f" therefore proves that
    // the descriptor was used.
    EXPECT_EQ(fileContents(b.descriptorPath("f")), "f");
    // Asked only now, so that the check of the content has run even where attributes are not
    // supported.
    if (!platform::ExtendedAttributes::supported(t.dest))
        GTEST_SKIP() << "user extended attributes are not supported here";
    EXPECT_TRUE(platform::ExtendedAttributes::set(b.descriptorPath("f"), "kept", "1"));
    EXPECT_EQ(platform::ExtendedAttributes::get(t.dest + "/moved/b/f", "kept"), QByteArray("1"));
}

TEST_P(ConfinedFolderTest, OwnersAndModesStayOnTheItem)
{
    Tree t;
    ConfinedFolder root = ConfinedFolder::openRoot(t.dest);
    QFile::link(t.outside + "/secret", t.dest + "/tofile");
    // Kept for comparison because the mode of a new file depends on the umask.
    const mode_t before = modeOf(t.outside + "/secret");

    EXPECT_EQ(root.setPermissions("file", 0640), 0);
    EXPECT_EQ(modeOf(t.dest + "/file"), 0640u);
    // A change of mode on a link is refused, while setOwner below succeeds because it can act on
    // the link itself.
    EXPECT_NE(root.setPermissions("tofile", 0777), 0);
    EXPECT_EQ(modeOf(t.outside + "/secret"), before);
    // Uses the ids of the running process, which needs no privilege.
    EXPECT_EQ(root.setOwner("file", ::getuid(), ::getgid()), 0);
    EXPECT_EQ(root.setOwner("tofile", ::getuid(), ::getgid()), 0); // the link itself
}

INSTANTIATE_TEST_SUITE_P(Resolution, ConfinedFolderTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             // Names the two runs after the way used: the parameter means
                             // disabled, so true is the walk and false is openat2.
                             return info.param ? std::string("Walk") : std::string("Openat2");
                         });
