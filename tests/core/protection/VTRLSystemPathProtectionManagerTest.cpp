/*
 * Checks how a security file becomes a tree of protected paths and how URLs are matched against
 * that tree. Parser tests hand byte strings to parseSecurityFile() and compare a printed tree or
 * expect null. Manager tests write a file, point setSearchURL() at it, call loadProtection() and
 * then ask isProtectedSystemPathAtURL(), in that order. The fixture's path() gives the real place
 * of a system path under the fixture root, while base() lies outside that root and holds the
 * security files.
 */
#include "core/protection/VTRLSystemPathProtectionManager.h"

#include "tests/support/FixtureTree.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// "/(System(Library,Extensions),Library)" for a tree.
QString dump(const VTRLProtectedSystemPath& node)
{
    QString s = node.pathName();
    if (!node.subPaths().isEmpty()) {
        QStringList children;
        for (const auto& child : node.subPaths())
            children << dump(*child);
        s += u'(' + children.join(u',') + u')';
    }
    return s;
}

int countNodes(const VTRLProtectedSystemPath& node)
{
    // The node itself counts, so a lone root gives 1 and a caller subtracts 1 to get the number of
    // entries.
    int n = 1;
    for (const auto& child : node.subPaths())
        n += countNodes(*child);
    return n;
}

QByteArray securityFile(const QByteArray& entries)
{
    // The header is three lines: title, version and the root's name. What follows is read in pairs
    // of lines, a marker and then a name, so `entries` must start with a marker.
    return "Vantrel Security File\n1\n/\n" + entries;
}

} // namespace

TEST(ProtectedSystemPaths, ParserBuildsTheTreeItDescribes)
{
    struct Case
    {
        const char* name;
        QByteArray file;
        const char* tree;
    };
    // "+" puts the name below the previous entry, an empty marker puts it beside that entry, and a
    // number climbs that many levels first. In the first case Extensions is at depth 2, so "1"
    // puts the second Library at depth 1, beside System. In the climb of two, c is at depth 3 and
    // d lands at 3 - 2 = 1.
    const Case cases[] = {
        {"markers +, empty and a climb",
         securityFile("+\nSystem\n+\nLibrary\n\nExtensions\n1\nLibrary\n+\nApplication Support"),
         "/(System(Library,Extensions),Library(Application Support))"},
        {"header only", "Vantrel Security File\n1\n/", "/"},
        {"a trailing unpaired line is ignored", securityFile("+\nSystem\n"), "/(System)"},
        {"a climb of two", securityFile("+\na\n+\nb\n+\nc\n2\nd"), "/(a(b(c)),d)"},
        {"a sibling of the root has no parent", securityFile("\nlost\n+\nbelow\n\nalso lost"), "/"},
        {"a climb to just below the root", securityFile("+\na\n+\nb\n1\nc"), "/(a(b),c)"},
        {"a carriage return stays part of the name", securityFile("+\nSystem\r"), "/(System\r)"},
    };
    for (const Case& c : cases) {
        const auto tree = VTRLSystemPathProtectionManager::parseSecurityFile(c.file);
        ASSERT_TRUE(tree) << c.name;
        // Entries beside the root, and what hangs below them, parse without an error but cannot be
        // reached from the returned root, so dump() prints just "/" for them.
        EXPECT_EQ(dump(*tree).toStdString(), c.tree) << c.name;
    }
}

TEST(ProtectedSystemPaths, ParserRejectsMalformedFiles)
{
    struct Case
    {
        const char* name;
        QByteArray file;
    };
    // A climb must end at depth 1 or deeper. With b at depth 2, "1" is the largest climb allowed:
    // "2" reaches the root's own level, "3" goes past it, and both reject the whole file. In the
    // oversized case the entries alone fill kMaxFileBytes, so the header takes the file over the
    // limit.
    const Case cases[] = {
        {"version 2", "Vantrel Security File\n2\n/\n+\nSystem"},
        {"other header", "Vantrel security file\n1\n/\n+\nSystem"},
        {"header with a carriage return", "Vantrel Security File\r\n1\r\n/\r\n"},
        {"two lines", "Vantrel Security File\n1"},
        {"empty", ""},
        {"marker 0", securityFile("+\nSystem\n0\nLibrary")},
        {"marker x", securityFile("+\nSystem\nx\nLibrary")},
        {"negative marker", securityFile("+\nSystem\n-1\nLibrary")},
        {"marker with a space", securityFile("+\nSystem\n 1\nLibrary")},
        {"climb above the root", securityFile("+\na\n+\nb\n3\nc")},
        {"climb to exactly above the root", securityFile("+\na\n+\nb\n2\nc")},
        {"climb to exactly above the root from its child", securityFile("+\na\n1\nlost")},
        {"climb from the root", securityFile("1\nlost")},
        {"climb from below a sibling of the root to its level",
         securityFile("\nlost\n+\nbelow\n1\nalso lost")},
        {"oversized", securityFile(QByteArray(VTRLSystemPathProtectionManager::kMaxFileBytes, '\n'))},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(VTRLSystemPathProtectionManager::parseSecurityFile(c.file)) << c.name;
}

// Each "+" nests one level deeper. Past the depth of the longest path the file is
// rejected, and a tree of any depth is freed without recursion (a file nested 262,000
// levels deep overflowed the stack when its tree was released).
TEST(ProtectedSystemPaths, NestingIsBoundedAndDeepTreesAreFreedWithoutRecursion)
{
    const int limit = VTRLSystemPathProtectionManager::kMaxDepth;
    // Each repeat is one "+" pair, so `limit` repeats put the last node at depth `limit`, with the
    // root at 0. The final newline leaves an unpaired empty line, which is ignored.
    const auto deepest = VTRLSystemPathProtectionManager::parseSecurityFile(
        securityFile(QByteArray("+\na\n").repeated(limit)));
    ASSERT_TRUE(deepest);
    int depth = 0;
    for (auto node = deepest; !node->subPaths().isEmpty(); node = node->subPaths().first())
        ++depth;
    EXPECT_EQ(depth, limit);
    EXPECT_FALSE(VTRLSystemPathProtectionManager::parseSecurityFile(
        securityFile(QByteArray("+\na\n").repeated(limit + 1))));
    EXPECT_FALSE(VTRLSystemPathProtectionManager::parseSecurityFile(
        securityFile(QByteArray("+\na\n").repeated(262000))));
    // Below a sibling of the root, which stays out of the tree, the same bound holds.
    EXPECT_FALSE(VTRLSystemPathProtectionManager::parseSecurityFile(
        securityFile("\nlost\n" + QByteArray("+\na\n").repeated(262000))));

    // The chain is built by hand because the parser refuses such depths. `node` moves down with
    // each step and ends on the last of the million nodes.
    auto root = std::make_shared<VTRLProtectedSystemPath>("/");
    auto node = root;
    for (int i = 0; i < 1000000; ++i) {
        auto child = std::make_shared<VTRLProtectedSystemPath>("a");
        node->addSubPath(child);
        node = child;
    }
    auto shared = node; // a node still held elsewhere outlives the tree
    // The loop's own handle goes first, then the root, which frees the chain above the last node.
    // A count of 1 shows that the parent's list let go of that node too.
    node.reset();
    root.reset();
    EXPECT_EQ(shared.use_count(), 1);
    EXPECT_EQ(shared->pathName(), "a");
}

TEST(ProtectedSystemPaths, FailedLoadsRetryAndASuccessfulOneReadsOnce)
{
    FixtureTree fixture;
    // The marker "0" is not allowed, so the whole file is rejected, although its System entry
    // comes first and is well formed.
    const QString file = fixture.writeFile(fixture.base() + "/paths.vxsf", securityFile("+\nSystem\n0\nx"));
    fixture.mkdir(fixture.path("/System"));
    fixture.mkdir(fixture.path("/Library"));
    VTRLSystemPathProtectionManager manager;
    const QUrl system = QUrl::fromLocalFile(fixture.path("/System"));
    EXPECT_FALSE(manager.isProtectedSystemPathAtURL(system)) << "nothing before a load";
    manager.setSearchURL(QUrl::fromLocalFile(file));
    EXPECT_FALSE(manager.loadProtection());
    EXPECT_FALSE(manager.loaded());
    EXPECT_FALSE(manager.rootPath());
    EXPECT_FALSE(manager.isProtectedSystemPathAtURL(system)) << "a rejected file protects nothing";

    // A failed load leaves the manager ready for another try: the same object now reads the new
    // content at the same URL.
    fixture.writeFile(file, securityFile("+\nSystem"));
    EXPECT_TRUE(manager.loadProtection());
    EXPECT_TRUE(manager.isProtectedSystemPathAtURL(system));

    // Once loaded, loadProtection() still returns true but keeps the first tree. System therefore
    // stays protected, and Library, listed just in the new content, does not become so.
    fixture.writeFile(file, securityFile("+\nLibrary"));
    EXPECT_TRUE(manager.loadProtection());
    EXPECT_TRUE(manager.isProtectedSystemPathAtURL(system)) << "the file is read once";
    EXPECT_FALSE(manager.isProtectedSystemPathAtURL(QUrl::fromLocalFile(fixture.path("/Library"))));

    VTRLSystemPathProtectionManager missing;
    missing.setSearchURL(QUrl::fromLocalFile(fixture.base() + "/none.vxsf"));
    EXPECT_FALSE(missing.loadProtection());
}

TEST(ProtectedSystemPaths, OnlyExistingPathsThatAreExactlyANodeAreProtected)
{
    FixtureTree fixture;
    const QString file =
        fixture.writeFile(fixture.base() + "/paths.vxsf", securityFile("+\nSystem\n+\nLibrary\n1\nLibrary"));
    fixture.mkdir(fixture.path("/System/Library/Fonts"));
    fixture.mkdir(fixture.path("/system"));
    VTRLSystemPathProtectionManager manager;
    manager.setSearchURL(QUrl::fromLocalFile(file));
    ASSERT_TRUE(manager.loadProtection());

    struct Case
    {
        QString realPath;
        bool isProtected;
    };
    // A path is matched by its place under the fixture root and must be a node exactly, with the
    // same case. So Fonts fails although its parent is a node, the root itself matches "/", and a
    // trailing slash or a ".." makes no difference.
    const Case cases[] = {
        {fixture.path("/System"), true},
        {fixture.path("/System") + "/", true},
        {fixture.path("/System/Library"), true},
        {fixture.path("/System/Library/Fonts"), false},
        {fixture.path("/system"), false},
        {fixture.path("/Library"), false}, // listed, but not on this system
        {fixture.root(), true},
        {fixture.path("/System/../System/Library"), true},
        {fixture.base(), false}, // outside the system root
    };
    for (const Case& c : cases)
        EXPECT_EQ(manager.isProtectedSystemPathAtURL(QUrl::fromLocalFile(c.realPath)), c.isProtected)
            << c.realPath.toStdString();
    // An empty URL and one that is not a local file are refused, even though the path of the
    // second, /System, is a listed one.
    EXPECT_FALSE(manager.isProtectedSystemPathAtURL(QUrl()));
    EXPECT_FALSE(manager.isProtectedSystemPathAtURL(QUrl(QStringLiteral("https://example.org/System"))));
}

TEST(ProtectedSystemPaths, ShippedFileLoadsWithEveryEntry)
{
    VTRLSystemPathProtectionManager manager;
    const QUrl url = manager.searchURL();
    ASSERT_FALSE(url.isEmpty()) << "ProtectedSystemPaths.vxsf is not in the core bundle";
    EXPECT_TRUE(url.toLocalFile().startsWith(QStringLiteral(VANTREL_CORE_BUNDLE)));
    ASSERT_TRUE(manager.loadProtection());
    const auto root = manager.rootPath();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->pathName(), QStringLiteral("/"));

    // Every entry of the file made it into the tree: none was left without a parent.
    QFile file(url.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.contains('\r'));
    // The three header lines are taken off and the rest is halved. A file with one entry and a
    // final newline splits into 6 pieces, and (6 - 3) / 2 = 1: the integer division drops the
    // empty last piece.
    const qsizetype entries = (bytes.split('\n').size() - 3) / 2;
    EXPECT_EQ(countNodes(*root) - 1, entries);

    const char* keyPaths[] = {
        "/Applications",
        "/Library/Application Support",
        "/Library/LaunchDaemons",
        "/System/Library/Extensions",
        "/private/etc",
        "/Volumes",
        "/bin",
        "/boot",
        "/dev",
        "/etc",
        "/etc/systemd",
        "/lib",
        "/lib64",
        "/opt",
        "/proc",
        "/root",
        "/run",
        "/sbin",
        "/srv",
        "/sys",
        "/usr",
        "/usr/bin",
        "/usr/lib",
        "/usr/local",
        "/usr/share",
        "/usr/share/applications",
        "/var",
        "/var/lib",
        "/var/log",
    };
    for (const char* path : keyPaths) {
        auto node = root;
        // Skipping empty parts drops the piece before the leading slash, so "/usr/bin" gives usr
        // and bin. A missing component leaves `node` null and ends the walk, and the check after
        // the loop then names the path.
        for (const QString& component : QString::fromLatin1(path).split(u'/', Qt::SkipEmptyParts)) {
            node = node->subPathWithName(component);
            if (!node)
                break;
        }
        EXPECT_TRUE(node) << path;
    }
}

TEST(ProtectedSystemPaths, ShippedFileProtectsFoldersOfTheFixtureRoot)
{
    FixtureTree fixture;
    fixture.mkdir(fixture.path("/usr/share/applications/extra"));
    fixture.mkdir(fixture.path("/Library/Application Support"));
    VTRLSystemPathProtectionManager manager;
    // No search URL is set, so the default file is loaded and the checks below depend on its
    // entries.
    ASSERT_TRUE(manager.loadProtection());
    EXPECT_TRUE(
        manager.isProtectedSystemPathAtURL(QUrl::fromLocalFile(fixture.path("/usr/share/applications"))));
    EXPECT_TRUE(manager.isProtectedSystemPathAtURL(
        QUrl::fromLocalFile(fixture.path("/Library/Application Support"))));
    EXPECT_FALSE(manager.isProtectedSystemPathAtURL(
        QUrl::fromLocalFile(fixture.path("/usr/share/applications/extra"))));
    EXPECT_FALSE(manager.isProtectedSystemPathAtURL(QUrl::fromLocalFile(fixture.path("/etc"))))
        << "not on this root";
}

TEST(ProtectedSystemPaths, PackageOwnedPathsAreProtectedWithoutTheFile)
{
    FixtureTree fixture;
    // The package lists two files, but just one of them is written below, and "mine" is written
    // without an owner. The flatpak file belongs to no deb package here and must be protected all
    // the same.
    fixture.addDebPackage("viewer", "1.0-1", 10, {"/usr/bin/viewer", "/usr/bin/gone"});
    fixture.writeFile(fixture.path("/usr/bin/viewer"));
    fixture.writeFile(fixture.path("/usr/bin/mine"));
    fixture.writeFile(fixture.path("/var/lib/flatpak/app/org.example.Viewer/current"));
    const VTRLSystemPathProtectionManager manager; // nothing loaded
    struct Case
    {
        QString realPath;
        bool isProtected;
    };
    const Case cases[] = {
        {fixture.path("/usr/bin/viewer"), true},
        {fixture.path("/usr/bin/mine"), false},
        {fixture.path("/usr/bin/gone"), false}, // owned, but not on this system
        {fixture.path("/var/lib/flatpak/app/org.example.Viewer/current"), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(manager.isProtectedSystemPathAtURL(QUrl::fromLocalFile(c.realPath)), c.isProtected)
            << c.realPath.toStdString();
}
