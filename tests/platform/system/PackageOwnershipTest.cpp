/*
 * Checks which installed package a path is attributed to, by writing a small dpkg database, merge
 * links and program links into a temporary root and asking PackageOwnership about paths in it. The
 * calls receive no root, so the FixtureTree has to be built first, and the one built last is
 * expected to be the one looked in. The path table reduces an answer to one string through
 * describe() and runs twice, with the real hash and with one that collides. Later tests build
 * smaller trees for a missing database, a database that changes between two questions, and threads
 * that share one object.
 */
#include "platform/system/PackageOwnership.h"

#include "tests/support/FixtureTree.h"

#include <QFile>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace platform;

namespace {

// Every path hashes alike: the index then names every package as a candidate for every
// path, and only the lists decide.
quint64 collidingHash(QByteArrayView)
{
    // The value carries no meaning; what counts is that it does not depend on the path. Even
    // own-script, which no list names, then gets as far as the comparison with the lists.
    return 42;
}

// Takes the target first and the new link second, like QFile::link. The target is stored as
// written, so a relative one stays relative to the link's own folder.
void link(const QString& target, const QString& linkPath)
{
    // A failed ASSERT returns from this helper alone: the test is marked as failed, but the caller
    // goes on.
    ASSERT_TRUE(QFile::link(target, linkPath)) << linkPath.toStdString();
}

// The Debian package's name, "flatpak:<installation>" or "" for none.
std::string describe(const PackageOwner& owner)
{
    // There is no default branch, so a compiler can warn when a new kind is not handled here.
    switch (owner.kind) {
    case PackageOwner::Kind::None:
        return "";
    case PackageOwner::Kind::Debian:
        return owner.name.toStdString();
    case PackageOwner::Kind::Flatpak:
        return "flatpak:" + owner.installation.toStdString();
    }
    // Reached only by a value outside the enumerators; no row expects "?", so such an owner fails
    // its case.
    return "?";
}

// A root with a merged /usr, an alternative, two diversions, packages in each state and both
// Flatpak installations.
class PackageOwnershipTest : public testing::Test
{
protected:
    // Folders come first because making a link does not create the folder it lies in.
    void SetUp() override
    {
        fixture.mkdir(fixture.path("/usr/bin"));
        fixture.mkdir(fixture.path("/usr/lib/x86_64-linux-gnu"));
        fixture.mkdir(fixture.path("/usr/sbin"));
        fixture.mkdir(fixture.path("/etc/alternatives"));
        // Relative targets keep the merge links inside the fixture's root; an absolute "/usr/bin"
        // would lead to the machine's own folder.
        link("usr/bin", fixture.path("/bin"));
        link("usr/lib", fixture.path("/lib"));
        // A real folder, not a merge link: its paths have no second name.
        fixture.mkdir(fixture.path("/sbin"));

        // A list names folders as well as files, and "/." stands for the root itself, so asking
        // for the root is expected to give vim.
        fixture.addDebPackage("vim", "2:9.0.1378-2", 3743,
                              {"/.", "/usr", "/usr/bin", "/usr/bin/vim.basic", "/usr/share/doc/vim"});
        // The list is registered with an architecture, yet the owner's name is expected to be
        // plain "libc6". One library is listed under /lib and one under /usr/lib to test the merge
        // link in both directions; ldconfig lies under the real /sbin, which must not be
        // translated.
        fixture.addDebPackage(
            "libc6:amd64", "2.36-9+deb12u4", 12985,
            {"/lib/x86_64-linux-gnu/libc.so.6", "/usr/lib/x86_64-linux-gnu/libm.so.6", "/sbin/ldconfig"});
        // Two packages list the same path. Only the diversion below can tell them apart:
        // /usr/bin/tool belongs to shim, and tools owns /usr/bin/tool.distrib.
        fixture.addDebPackage("tools", "1.0-1", 10, {"/usr/bin/tool"});
        fixture.addDebPackage("shim", "0.5", 2, {"/usr/bin/tool"});
        fixture.addDebPackage("settings", "3", 1, {"/etc/local.conf"});
        // Its list still names the path, so only the last status word, "config-files", keeps this
        // package from owning it.
        fixture.addDebPackage("removed", "1.0-1", 5, {"/etc/removed.conf"}, "deinstall ok config-files");
        // The first word is what is wanted and the last is the actual state, so "hold ok
        // installed" must count as installed.
        fixture.addDebPackage("held", "7.1-2", 5, {"/usr/bin/held"}, "hold ok installed");
        // A line longer than any path, read in pieces: its tail looks like a path.
        fixture.addDebPackage("long", "1", 1, {"/" + QString(4095, u'a') + "/etc/sneaky", "/usr/share/long"});
        // Three lines make one diversion: the path as shipped, the path it is moved to, and the
        // package that diverts it. A ":" in the third line means the local administrator, so no
        // package owns /etc/local.conf itself.
        fixture.writeFile(fixture.path("/var/lib/dpkg/diversions"),
                          "/usr/bin/tool\n/usr/bin/tool.distrib\nshim\n"
                          "/etc/local.conf\n/etc/local.conf.orig\n:\n");

        fixture.writeFile(fixture.path("/usr/bin/vim.basic"));
        // The absolute targets have to be read below the fixture's root. Asked as a program,
        // /usr/bin/vim takes two steps, through /etc/alternatives/vim to vim.basic.
        link("/usr/bin/vim.basic", fixture.path("/etc/alternatives/vim"));
        link("/etc/alternatives/vim", fixture.path("/usr/bin/vim"));
        // Climbs far more steps than the two folders above it. The surplus must stop at the
        // fixture's root, as ".." does at a real one, instead of leaving the tree.
        link("../../../../../../../../../../usr/bin/vim.basic", fixture.path("/usr/bin/vim-up"));
        link("vim.basic", fixture.path("/usr/bin/vi"));
        // Following the link gives /bin/vim.basic, which no list contains; the merge link must
        // then turn it into /usr/bin/vim.basic.
        link("/bin/vim.basic", fixture.path("/usr/bin/through-merge"));
        // Points at itself, so a search that follows links without a limit would never end.
        link("loop", fixture.path("/usr/bin/loop"));
        fixture.writeFile(fixture.path("/usr/bin/own-script"));
        // The link resolves properly, but its target is in no list: following a link must not
        // invent an owner.
        link("/usr/bin/own-script", fixture.path("/usr/bin/own"));
    }

    FixtureTree fixture;
};

} // namespace

TEST(PackageOwnershipHelpers, FnvAndUpstreamVersions)
{
    // Fixed values pin the function's exact result, not merely that it agrees with itself.
    const std::pair<const char*, quint64> hashes[] = {
        {"", 0xcbf29ce484222325ULL},
        {"a", 0xaf63dc4c8601ec8cULL},
        {"foobar", 0x85944171f73967e8ULL},
    };
    for (const auto& [text, hash] : hashes)
        EXPECT_EQ(fnv1a64(QByteArrayView(text)), hash) << text;

    // An epoch is digits before a colon, and the revision starts at the last hyphen. So
    // "2:9.0.1378-2" loses "2:" and "-2", while "1.0~rc1-beta-3ubuntu1" keeps its inner hyphen and
    // becomes "1.0~rc1-beta".
    const std::pair<const char*, const char*> versions[] = {
        {"1:2.4-1", "2.4"},
        {"2.4", "2.4"},
        {"2:9.0.1378-2", "9.0.1378"},
        {"2.36-9+deb12u4", "2.36"},
        {"1.0~rc1-beta-3ubuntu1", "1.0~rc1-beta"},
        {"0:1.2", "1.2"},
        {"a:1.2-1", "a:1.2"}, // not an epoch
    };
    for (const auto& [version, upstream] : versions)
        EXPECT_EQ(upstreamVersion(QString::fromLatin1(version)), QString::fromLatin1(upstream)) << version;
}

TEST_F(PackageOwnershipTest, OwnersOfPaths)
{
    const QString systemFlatpak = fixture.path("/var/lib/flatpak");
    const QString userFlatpak = fixture.homePath(".local/share/flatpak");
    struct Case
    {
        const char* name;
        QString path;
        std::string owner; // describe()
        // Chooses between ownerOf, which judges the path as given, and ownerOfProgram, which is
        // expected to follow links first. That is why /usr/bin/vim appears twice, with no owner as
        // a path and vim as a program.
        bool asProgram = false;
    };
    // Near misses stand beside the hits: a prefix of a listed path, a path below a listed file,
    // "apps" beside "app". They fail if paths are compared by their beginning instead of by whole
    // components.
    const Case cases[] = {
        {"listed", fixture.path("/usr/bin/vim.basic"), "vim"},
        {"a listed folder", fixture.path("/usr/share/doc/vim"), "vim"},
        {"a listed folder, written with a trailing separator", fixture.path("/usr/share/doc/vim/"), "vim"},
        {"the root, listed as /.", fixture.root(), "vim"},
        {"not listed", fixture.path("/usr/bin/own-script"), ""},
        {"below a listed file", fixture.path("/usr/share/doc/vim/extra"), ""},
        {"a prefix of a listed path", fixture.path("/usr/bin/vim.bas"), ""},
        {"outside the root", fixture.base() + "/usr/bin/vim.basic", ""},
        {"from an arch-qualified list", fixture.path("/lib/x86_64-linux-gnu/libc.so.6"), "libc6"},
        {"listed under /lib, asked under /usr/lib", fixture.path("/usr/lib/x86_64-linux-gnu/libc.so.6"),
         "libc6"},
        {"listed under /usr/lib, asked under /lib", fixture.path("/lib/x86_64-linux-gnu/libm.so.6"), "libc6"},
        {"listed under /usr/bin, asked under /bin", fixture.path("/bin/vim.basic"), "vim"},
        {"/sbin is no merge link here", fixture.path("/usr/sbin/ldconfig"), ""},
        {"diverted path: the diverting package's", fixture.path("/usr/bin/tool"), "shim"},
        {"diverted-to path: the shipping package's", fixture.path("/usr/bin/tool.distrib"), "tools"},
        {"locally diverted path: the administrator's", fixture.path("/etc/local.conf"), ""},
        {"locally diverted-to path: the shipping package's", fixture.path("/etc/local.conf.orig"),
         "settings"},
        {"a package left as configuration files", fixture.path("/etc/removed.conf"), ""},
        {"a held package", fixture.path("/usr/bin/held"), "held"},
        {"the tail of an overlong list line", fixture.path("/etc/sneaky"), ""},
        {"the line after an overlong one", fixture.path("/usr/share/long"), "long"},
        {"an alternative's link, as a path", fixture.path("/usr/bin/vim"), ""},
        {"an alternative's link, as a program", fixture.path("/usr/bin/vim"), "vim", true},
        {"a relative link climbing past the root", fixture.path("/usr/bin/vim-up"), "vim", true},
        {"a relative link beside its target", fixture.path("/usr/bin/vi"), "vim", true},
        {"a link through the merge link", fixture.path("/usr/bin/through-merge"), "vim", true},
        {"a link to itself", fixture.path("/usr/bin/loop"), "", true},
        {"a link to an unowned program", fixture.path("/usr/bin/own"), "", true},
        {"an owned program asked as one", fixture.path("/usr/bin/vim.basic"), "vim", true},
        {"system installation: app",
         systemFlatpak + "/app/org.example.Viewer/current/active/files/bin/viewer",
         "flatpak:" + systemFlatpak.toStdString()},
        {"system installation: runtime", systemFlatpak + "/runtime/org.example.Platform",
         "flatpak:" + systemFlatpak.toStdString()},
        {"system installation: repo", systemFlatpak + "/repo", "flatpak:" + systemFlatpak.toStdString()},
        {"system installation: exports",
         systemFlatpak + "/exports/share/applications/org.example.Viewer.desktop",
         "flatpak:" + systemFlatpak.toStdString()},
        {"user installation: app", userFlatpak + "/app/org.example.Notes",
         "flatpak:" + userFlatpak.toStdString()},
        {"user installation: exports", userFlatpak + "/exports/bin/org.example.Notes",
         "flatpak:" + userFlatpak.toStdString()},
        {"an installation's other folders", systemFlatpak + "/.changed", ""},
        {"the installation itself", userFlatpak, ""},
        {"a folder whose name only starts like app", userFlatpak + "/apps/x", ""},
        {"a user's own data beside the installation", fixture.homePath(".local/share/notes/app"), ""},
    };
    // A good hash and one where every path collides: a hash hit alone never owns a path.
    for (PackageOwnership::PathHash hash : {PackageOwnership::PathHash(&fnv1a64), &collidingHash}) {
        // Names the pass in a failure message, since both passes use the same row names.
        SCOPED_TRACE(hash == &collidingHash ? "colliding hash" : "FNV-1a");
        // A new object for each hash, so that nothing indexed with one function is looked up with
        // the other.
        const PackageOwnership ownership(hash);
        for (const Case& c : cases) {
            const PackageOwner owner =
                c.asProgram ? ownership.ownerOfProgram(c.path) : ownership.ownerOf(c.path);
            EXPECT_EQ(describe(owner), c.owner) << c.name;
        }
    }
}

TEST_F(PackageOwnershipTest, DebianOwnersCarryTheirStatusFields)
{
    const PackageOwnership ownership;
    const PackageOwner vim = ownership.ownerOf(fixture.path("/usr/bin/vim.basic"));
    EXPECT_EQ(vim.kind, PackageOwner::Kind::Debian);
    EXPECT_EQ(vim.name, "vim");
    // The version is kept whole, with epoch and revision; shortening it is left to
    // upstreamVersion().
    EXPECT_EQ(vim.version, "2:9.0.1378-2");
    EXPECT_EQ(vim.installedKiB, 3743);
    EXPECT_EQ(vim.architecture, "amd64");

    const PackageOwner libc = ownership.ownerOf(fixture.path("/usr/lib/x86_64-linux-gnu/libm.so.6"));
    EXPECT_EQ(libc.name, "libc6");
    EXPECT_EQ(libc.version, "2.36-9+deb12u4");
    EXPECT_EQ(libc.installedKiB, 12985);

    // SetUp creates nothing below /var/lib/flatpak, so the answer has to come from the path's
    // position in the installation. The installation identifies such an owner, and the name stays
    // empty.
    const PackageOwner flatpak = ownership.ownerOf(fixture.path("/var/lib/flatpak/app/org.example.Viewer"));
    EXPECT_EQ(flatpak.kind, PackageOwner::Kind::Flatpak);
    EXPECT_TRUE(flatpak.name.isEmpty());
}

// A package removed but not purged left its configuration files: its name, once for all
// of its architectures; purged, installed and half-done packages are not among them.
TEST_F(PackageOwnershipTest, RemovedPackagesAreThoseThatKeptTheirConfigurationFiles)
{
    // Two architectures of one package with the same version must come out as a single entry.
    fixture.addDebPackage("libgone:amd64", "2.1-1", 5, {}, "deinstall ok config-files");
    fixture.addDebPackage("libgone:i386", "2.1-1", 5, {}, "deinstall ok config-files");
    fixture.addDebPackage("purged", "1", 1, {}, "purge ok not-installed");
    fixture.addDebPackage("unpacked", "1", 1, {}, "install ok half-configured");
    // The last word alone would admit this one; "reinstreq" in the middle marks a package in need
    // of reinstallation, which keeps it out.
    fixture.addDebPackage("geany", "1.38-1", 9, {}, "deinstall reinstreq config-files");
    // The comparison covers the order too: "libgone" comes before "removed", although SetUp added
    // "removed" first.
    EXPECT_EQ(removedPackagesWithConfigFiles(),
              (QList<RemovedPackage>{{"libgone", "2.1-1"}, {"removed", "1.0-1"}}));

    FixtureTree empty;
    EXPECT_TRUE(removedPackagesWithConfigFiles().isEmpty()) << "no status file";
}

TEST(PackageOwnership, WithoutADpkgFolderNothingIsAPackagesFile)
{
    FixtureTree fixture;
    // The program exists on disk, so a missing owner can only be due to the missing database.
    fixture.writeFile(fixture.path("/usr/bin/vim.basic"));
    const PackageOwnership ownership;
    EXPECT_FALSE(ownership.ownerOf(fixture.path("/usr/bin/vim.basic")).owned());
    EXPECT_FALSE(ownership.ownerOf(fixture.root()).owned());
    EXPECT_FALSE(ownership.ownerOfProgram(fixture.path("/usr/bin/vim.basic")).owned());
}

TEST(PackageOwnership, ChangesToTheDatabaseAreSeenAtTheNextAsk)
{
    FixtureTree fixture;
    // One object serves the whole test, so an answer kept from an earlier question would show up
    // as a failure below.
    const PackageOwnership ownership;
    const QString editor = fixture.path("/usr/bin/editor");
    const QString viewer = fixture.path("/usr/bin/viewer");
    // This first question finds nothing, and that result must not stick once a database appears.
    EXPECT_FALSE(ownership.ownerOf(editor).owned()) << "no database yet";

    fixture.addDebPackage("editor", "1.0-1", 10, {"/usr/bin/editor"});
    EXPECT_EQ(ownership.ownerOf(editor).version, "1.0-1");

    // An upgrade rewrites the status in place; the list stays as it was.
    const QString status = fixture.path("/var/lib/dpkg/status");
    QFile file(status);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // The replacement works on a copy because the removal below starts from the same original
    // text. "1.10-1" is one character longer than "1.0-1", so the file's size changes as well as
    // its contents.
    fixture.writeFile(status, QByteArray(before).replace("Version: 1.0-1", "Version: 1.10-1"));
    EXPECT_EQ(ownership.ownerOf(editor).version, "1.10-1");

    // Its removal leaves only configuration files.
    fixture.writeFile(status,
                      QByteArray(before).replace("install ok installed", "deinstall ok config-files"));
    // The list still names the editor, so the new status alone has to end the ownership.
    EXPECT_FALSE(ownership.ownerOf(editor).owned());

    // A new package's list.
    fixture.addDebPackage("viewer", "2", 1, {"/usr/bin/viewer"});
    EXPECT_EQ(ownership.ownerOf(viewer).name, "viewer");

    // Another root is another database.
    FixtureTree other;
    // The first tree still exists and lists a viewer, but its entries must not answer for a path
    // in the second root.
    EXPECT_FALSE(ownership.ownerOf(other.path("/usr/bin/viewer")).owned());
}

TEST(PackageOwnership, ThreadsAskingAtOnceShareOneIndex)
{
    FixtureTree fixture;
    QStringList paths;
    for (int i = 0; i < 200; ++i)
        paths << QStringLiteral("/usr/share/many/file%1").arg(i);
    fixture.addDebPackage("many", "1", 1, paths);
    // Nothing is asked before the threads start, so their first questions compete while the index
    // does not exist yet.
    const PackageOwnership ownership;
    std::vector<std::thread> threads;
    // One slot per thread, so counting needs no lock. Distinct int elements may be written at the
    // same time, which would not hold for the packed bits of a vector<bool>.
    std::vector<int> owned(8, 0);
    for (size_t t = 0; t < owned.size(); ++t)
        threads.emplace_back([&, t] {
            for (const QString& path : paths)
                owned[t] += ownership.ownerOf(fixture.path(path)).owned() ? 1 : 0;
            // A path missing from the list adds 0, so a wrong hit would raise the count to 201.
            owned[t] += ownership.ownerOf(fixture.path("/usr/share/many/other")).owned() ? 1 : 0;
        });
    // Joining comes before the counts are read, and before the locals that the threads use by
    // reference go away.
    for (std::thread& thread : threads)
        thread.join();
    for (int count : owned)
        EXPECT_EQ(count, paths.size());
}
