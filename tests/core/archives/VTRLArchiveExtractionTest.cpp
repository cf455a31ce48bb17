// Restoring archives: conversion, extraction with progress, owners and modes, links,
// and crafted archives that try to reach outside the destination.
#include "core/archives/VTRLArchive.h"
#include "core/archives/VTRLArchiveDelegate.h"

#include "tests/core/archives/ArchiveBytes.h"
#include "tests/support/FakeElevation.h"
#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitUntil.h"

#include "platform/fs/Alias.h"
#include "platform/fs/ExtendedAttributes.h"
#include "platform/plist/KeyedArchive.h"
#include "platform/system/SystemLog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using ArchiveBytes::Builder;

namespace {

// Makes an entry with only its path and mode filled in. Owner and group keep the Builder::Item
// defaults, ID 0 and the name root, so a test about ownership sets those fields itself. The mode
// carries the file type bits too: 0100644 is a regular file, 040755 a folder, 0120777 a symbolic
// link.
Builder::Item item(const QByteArray& path, quint16 mode = 0100644)
{
    Builder::Item i;
    i.path = path;
    i.mode = mode;
    return i;
}

// A sandbox: the destination D, a folder beside it that nothing may touch, and a
// record of everything outside D.
struct Sandbox
{
    // Must stay the first member: the initializers of the three paths below call it, and members
    // are initialized in the order they are declared.
    FixtureTree fixture;
    QString dest = fixture.mkdir(fixture.base() + "/dest");
    QString outside = fixture.mkdir(fixture.base() + "/outside");
    QString archivePath = fixture.base() + "/archive.vxa";

    // Gives the outside folder something to lose. Archives that aim at this file are caught either
    // by its contents or by the listing from outsideState().
    Sandbox() { fixture.writeFile(outside + "/sentinel", "untouched"); }

    // The Trash folders of the home (either layout), where replaced items go.
    QStringList trashFolders() const
    {
        return {fixture.homePath(".Trash"), fixture.homePath(".local/share/Trash")};
    }

    // Where an item moved to the home's Trash under that name is; empty when none is.
    QString trashed(const QString& name) const
    {
        // One layout keeps items directly in .Trash, the other in a files folder below Trash, so
        // both places are tried in turn.
        for (const QString& place :
             {fixture.homePath(".Trash/") + name, fixture.homePath(".local/share/Trash/files/") + name}) {
            // exists() follows a link and is false when its target is missing, so a trashed link
            // that dangles is found only by the second test.
            if (QFileInfo::exists(place) || QFileInfo(place).isSymLink())
                return place;
        }
        return {};
    }

    // Every item outside D and the Trash (and the folders on the way to it) with its type
    // and contents.
    QStringList outsideState() const
    {
        // Each line is a path followed by " -> target" for a link, "/" for a folder or " =
        // contents" for a file. Two such lists compare equal only if no item was added, removed,
        // retyped or rewritten in between.
        QStringList state;
        // Hidden and System bring in dot files and links whose target is missing. Links to folders
        // are listed but not entered, since FollowSymlinks is not given.
        QDirIterator it(fixture.base(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        const QStringList trash = trashFolders();
        while (it.hasNext()) {
            const QString path = it.next();
            // The slash after dest matters: without it a sibling such as "destination" would be
            // skipped as well and a stray write there would go unnoticed. The archive file is left
            // out because load() may write it after the first snapshot is taken.
            if (path == dest || path.startsWith(dest + "/") || path == archivePath)
                continue;
            // The last condition skips the parents of a Trash folder: for .local/share/Trash these
            // are .local and .local/share, which may first appear when an item is trashed. Other
            // items below those parents are still recorded.
            if (std::any_of(trash.cbegin(), trash.cend(), [&](const QString& t) {
                    return path == t || path.startsWith(t + "/") || t.startsWith(path + "/");
                }))
                continue;
            const QFileInfo info(path);
            // The link test comes first because isDir() follows links and would report a link to a
            // folder as a plain folder.
            state.append(path + (info.isSymLink() ? " -> " + info.symLinkTarget()
                                 : info.isDir()   ? "/"
                                                  : " = " + fileContents(path)));
        }
        // The iterator promises no order, so unsorted lists of an unchanged tree could still
        // differ.
        state.sort();
        return state;
    }

    // Writes the bytes to archivePath, replacing what an earlier call wrote there, and loads them.
    // Nothing is checked here, so a damaged archive comes back as an object too, and the tests
    // judge it by what convert() restores.
    std::shared_ptr<VTRLArchive> load(const QByteArray& bytes) const
    {
        fixture.writeFile(archivePath, bytes);
        auto archive = std::make_shared<VTRLArchive>(QUrl::fromLocalFile(archivePath));
        archive->load();
        return archive;
    }

    // Expects an absolute path with its leading slash: "/a.txt" becomes dest + "/a.txt".
    QString restored(const QString& systemPath) const { return dest + systemPath; }
};

// Records the progress messages and the threads they arrive on.
class Recorder : public VTRLArchiveDelegate
{
public:
    // Writing and extraction report through different delegate methods; both end in add(), so one
    // recorder serves tests of either direction.
    void archiveDidcompressEntry(VTRLArchive*, quint64 entry, quint64 of) override { add(entry, of); }
    void archiveDidUncompressEntry(VTRLArchive*, quint64 entry, quint64 of) override { add(entry, of); }

    QList<std::pair<quint64, quint64>> messages() const
    {
        // Returns a copy made under the lock, so the caller can compare it while messages could
        // still arrive.
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    bool allOnMainThread() const { return m_allOnMain; }

private:
    void add(quint64 entry, quint64 of)
    {
        std::lock_guard lock(m_mutex);
        m_messages.append({entry, of});
        // Once one message has come in on another thread the flag stays false, whatever follows.
        m_allOnMain = m_allOnMain && std::this_thread::get_id() == m_main;
    }
    mutable std::mutex m_mutex;
    QList<std::pair<quint64, quint64>> m_messages;
    // Taken when the object is constructed, so "main" means the thread that creates the recorder.
    // Create it in the test body, not inside the function handed to runOffMainThread().
    std::thread::id m_main = std::this_thread::get_id();
    bool m_allOnMain = true;
};

} // namespace

TEST(VTRLArchiveConversion, RebuildsTheFormerFoldersBelowTheDestination)
{
    Sandbox s;
    Builder b;
    // No folder entries are written for /Users/u/Library/Preferences, so the folders checked below
    // can only come from the path of this file.
    const quint32 plist = b.file(item("/Users/u/Library/Preferences/a.plist", 0100600), "<plist/>");
    const quint32 rootFile = b.file(item("/a.txt"), "at the root");
    b.topLevel({plist, rootFile});
    b.info({});
    const auto archive = s.load(b.bytes());
    ASSERT_EQ(archive->entries().size(), 2);

    archive->convert(QUrl::fromLocalFile(s.dest));
    for (const char* folder : {"/Users", "/Users/u", "/Users/u/Library", "/Users/u/Library/Preferences"})
        EXPECT_TRUE(QFileInfo(s.restored(folder)).isDir()) << folder;
    const QString restored = s.restored("/Users/u/Library/Preferences/a.plist");
    EXPECT_EQ(fileContents(restored), "<plist/>");
    // The stored mode 0100600 comes back as its permission bits alone, 0600.
    EXPECT_EQ(modeOf(restored), 0600u);
    EXPECT_EQ(fileContents(s.restored("/a.txt")), "at the root");
    // Working items never stay behind.
    QStringList names = QDir(s.dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Sorted so that the comparison does not depend on how the listing orders upper and lower
    // case.
    names.sort();
    EXPECT_EQ(names, (QStringList{"Users", "a.txt"}));
}

TEST(VTRLArchiveConversion, RoundTripsFilesFoldersLinksAndModes)
{
    Sandbox s;
    const QString top = s.fixture.mkdir(s.fixture.base() + "/A");
    // Exactly one piece of the layout (1048576 bytes). Together with the empty file and the file
    // one byte longer, it tests a stream at no data, at a full piece and at the first byte of a
    // second piece.
    const QByteArray mib(1048576, 'm');
    s.fixture.writeFile(top + "/empty");
    s.fixture.writeFile(top + "/exactly-one-mib", mib);
    s.fixture.writeFile(top + "/one-mib-and-one", mib + "!");
    s.fixture.writeFile(top + "/C/f", "target");
    s.fixture.mkdir(top + "/B");
    s.fixture.mkdir(top + "/Empty folder");
    ASSERT_TRUE(QFile::link(top + "/C/f", top + "/B/l"));              // inside the folder
    ASSERT_TRUE(QFile::link(s.outside + "/sentinel", top + "/B/out")); // to a place outside it
    // The modes are set after the contents are written, and differ from usual defaults so that a
    // mode that was not restored shows up.
    ASSERT_TRUE(setMode(top + "/C/f", 0751));
    ASSERT_TRUE(setMode(top + "/C", 0700));
    // Not every file system takes user attributes. The flag guards both the setup and the checks,
    // so the rest of the test still runs without them.
    const bool attributes = platform::ExtendedAttributes::supported(top);
    if (attributes) {
        ASSERT_TRUE(platform::ExtendedAttributes::set(top + "/empty", "com.apple.ResourceFork", "fork"));
        ASSERT_TRUE(platform::ExtendedAttributes::set(top + "/C/f", "com.example.note", "on a file"));
        ASSERT_TRUE(platform::ExtendedAttributes::set(top + "/B", "com.example.note", "on a folder"));
        // An empty value must survive as an attribute that is present, which is a different result
        // from having no such attribute.
        ASSERT_TRUE(platform::ExtendedAttributes::set(top + "/C/f", "com.example.flag", {}));
    }

    VTRLArchive writer(QUrl::fromLocalFile(s.archivePath));
    writer.addURLs({QUrl::fromLocalFile(top)});
    ASSERT_TRUE(writer.writeFilesAndInfo(std::nullopt, nullptr));
    VTRLArchive archive(QUrl::fromLocalFile(s.archivePath));
    archive.load();
    // Taken after the archive is written and before it is restored, so the comparison at the end
    // covers the restoring alone.
    const QStringList before = s.outsideState();
    archive.convert(QUrl::fromLocalFile(s.dest));

    // top is itself an absolute path, so it is appended whole: with a base of /t, the folder /t/A
    // comes back as /t/dest/t/A.
    const QString restored = s.dest + top; // the former folder path below D
    EXPECT_EQ(fileContents(restored + "/empty"), "");
    EXPECT_EQ(fileContents(restored + "/exactly-one-mib"), mib);
    EXPECT_EQ(fileContents(restored + "/one-mib-and-one"), mib + "!");
    EXPECT_EQ(fileContents(restored + "/C/f"), "target");
    EXPECT_EQ(modeOf(restored + "/C/f"), 0751u);
    EXPECT_EQ(modeOf(restored + "/C"), 0700u);
    EXPECT_TRUE(QFileInfo(restored + "/Empty folder").isDir());
    // Links inside a restored folder are made relative to the folder that held them,
    // so one to a place inside points into the restored copy.
    EXPECT_EQ(linkText(restored + "/B/l"), "../C/f");
    // The same link resolved: from B in the restored tree, "../C/f" leads to the restored f and
    // not to the original, which still exists at its old place.
    EXPECT_EQ(QFileInfo(restored + "/B/l").symLinkTarget(), restored + "/C/f");
    // The expected text is worked out from the original B, giving "../../outside/sentinel". It is
    // text only: from the restored B it does not lead to the real sentinel.
    EXPECT_EQ(linkText(restored + "/B/out"), QDir(top + "/B").relativeFilePath(s.outside + "/sentinel"));
    if (attributes) {
        EXPECT_EQ(platform::ExtendedAttributes::get(restored + "/empty", "com.apple.ResourceFork"),
                  QByteArray("fork"));
        EXPECT_EQ(platform::ExtendedAttributes::list(restored + "/C/f"),
                  (QStringList{"com.example.flag", "com.example.note"}));
        EXPECT_EQ(platform::ExtendedAttributes::get(restored + "/C/f", "com.example.note"),
                  QByteArray("on a file"));
        EXPECT_EQ(platform::ExtendedAttributes::get(restored + "/C/f", "com.example.flag"), QByteArray(""));
        EXPECT_EQ(platform::ExtendedAttributes::get(restored + "/B", "com.example.note"),
                  QByteArray("on a folder"));
    }
    EXPECT_EQ(s.outsideState(), before);
}

// Link type 1 stands for an alias here and type 2, used in other tests, for a symbolic link. Only
// the alias depends on its destination being there at restore time.
TEST(VTRLArchiveConversion, AliasesAreMadeOnlyToDestinationsThatExist)
{
    Sandbox s;
    if (!platform::ExtendedAttributes::supported(s.dest))
        GTEST_SKIP() << "user extended attributes are not supported here";
    Builder b;
    const quint32 present =
        b.link(item("/A/present", 0100644), 1, QFile::encodeName(s.outside + "/sentinel"));
    const quint32 gone = b.link(item("/A/gone", 0100644), 1, QFile::encodeName(s.outside + "/gone"));
    // Children are written before their folder because the folder's data lists their IDs, which
    // exist only once file() or link() has returned them.
    const quint32 folder = b.directory(item("/A", 040755), {present, gone});
    b.topLevel({folder});
    const auto archive = s.load(b.bytes());
    archive->convert(QUrl::fromLocalFile(s.dest));

    EXPECT_TRUE(platform::Alias::isAlias(s.restored("/A/present")));
    EXPECT_EQ(platform::Alias::aliasTarget(s.restored("/A/present")), s.outside + "/sentinel");
    // The entry whose destination is missing is left out, while its sibling in the same folder is
    // still restored.
    EXPECT_FALSE(QFileInfo::exists(s.restored("/A/gone")));
}

TEST(VTRLArchiveConversion, OwnersGroupsAndModesFollowTheRules)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "changing owners needs root";
    const passwd* nobodyEntry = ::getpwnam("nobody");
    ASSERT_TRUE(nobodyEntry);
    // getpwnam() may reuse its storage on the next lookup, so the entry is copied. The copy is
    // shallow: its numbers stay good, but its string pointers still refer to that storage, and so
    // only pw_uid and pw_gid are used below.
    const passwd nobody = *nobodyEntry;
    const group* rootGroup = ::getgrgid(0);
    ASSERT_TRUE(rootGroup);
    // Copied into a QByteArray at once, since later group lookups during convert() may overwrite
    // the returned entry.
    const QByteArray rootGroupName = rootGroup->gr_name;
    // Names nobody as the console user while this test runs, so the expected new owner is an
    // account that differs from root, which runs the test.
    const ScopedEnvironment console("VANTREL_CONSOLE_USER", "nobody");

    struct Case
    {
        const char* name;
        quint32 uid;
        quint32 gid;
        QByteArray groupName;
        quint16 mode;
        uid_t expectedUid;
        gid_t expectedGid;
        mode_t expectedMode;
    };
    // User IDs 0 and 500 are kept and 501 becomes the console user, which pins the boundary. A
    // stored group is replaced by the console user's group when its name equals the local name of
    // its number, or the number as text if it has none here: 43210 with "43210" is replaced, with
    // "elsewhere" it is kept. The "wheel" rows rely on group 0 having another name on this
    // machine.
    const QList<Case> cases = {
        {"an ordinary user becomes the console user", 501, 0, "wheel", 0100644, nobody.pw_uid, 0, 0644},
        {"root stays root", 0, 0, "wheel", 0100640, 0, 0, 0640},
        {"the highest kept ID", 500, 0, "wheel", 0100600, 500, 0, 0600},
        {"a group with the same name here becomes staff", 501, 0, rootGroupName, 0100644, nobody.pw_uid,
         nobody.pw_gid, 0644},
        {"a group without a name here matches its number", 0, 43210, "43210", 0100644, 0, nobody.pw_gid,
         0644},
        {"a differing group name keeps the stored group", 0, 43210, "elsewhere", 0100644, 0, 43210, 0644},
        {"set-id and sticky bits are dropped", 0, 0, "wheel", 0107755, 0, 0, 0755},
    };
    for (const Case& c : cases) {
        // A new sandbox for each case, so /f is created afresh and is not a replacement of the
        // previous case's file.
        Sandbox s;
        Builder b;
        Builder::Item i = item("/f", c.mode);
        i.uid = c.uid;
        i.gid = c.gid;
        i.group = c.groupName;
        b.topLevel({b.file(i, "x")});
        s.load(b.bytes())->convert(QUrl::fromLocalFile(s.dest));
        const struct stat st = statusOf(s.restored("/f"));
        EXPECT_EQ(st.st_uid, c.expectedUid) << c.name;
        EXPECT_EQ(st.st_gid, c.expectedGid) << c.name;
        // The mask 07777 keeps the set-id and sticky bits in the comparison. With 0777 the last
        // case, stored as 07755, would pass even if those bits were restored.
        EXPECT_EQ(st.st_mode & 07777, c.expectedMode) << c.name;
    }
}

TEST(VTRLArchiveConversion, AnExistingItemIsReplacedOnlyByAWholeOne)
{
    struct Case
    {
        const char* name;
        bool damaged;
        bool existingIsFolder;
    };
    const Case cases[] = {
        {"a sound file replaces a file", false, false},
        {"a sound file replaces a folder", false, true},
        {"a damaged file leaves the file", true, false},
        {"a damaged file leaves the folder", true, true},
    };
    for (const Case& c : cases) {
        Sandbox s;
        if (c.existingIsFolder)
            s.fixture.writeFile(s.dest + "/a.txt/inside", "precious");
        else
            s.fixture.writeFile(s.dest + "/a.txt", "precious");
        Builder b;
        // The file entry is put together by hand, because its stream has to be replaced by a
        // damaged one while the chunks after it stay in order.
        const quint32 id = b.chunkHeader(1);
        if (c.damaged) { // a stream whose only piece is not zlib
            const QByteArray garbage(32, 'g');
            // Four little-endian 64-bit numbers come before the garbage: total 5, stored size
            // 0x30, then the piece's own lengths 5 and 0x20. The sizes agree, 0x30 = 48 = 8 + 8 +
            // 32, so the reader can step over the stream to later chunks, and only inflating it
            // fails.
            b.raw(QByteArray::fromHex("0500000000000000") + QByteArray::fromHex("3000000000000000") +
                  QByteArray::fromHex("0500000000000000") + QByteArray::fromHex("2000000000000000") +
                  garbage);
        } else {
            b.streamBlock("fresh");
        }
        b.entryInfo(item("/a.txt"));
        b.chunkHeader(5);
        // Equals the 5 bytes of "fresh" and the total the damaged stream states, so this number
        // gives neither variant away.
        b.number64(5);
        b.topLevel({id});
        s.load(b.bytes())->convert(QUrl::fromLocalFile(s.dest));
        // With a folder in the way, the file inside it is checked, which shows that the folder
        // kept its contents and not just its name.
        const QString kept = c.existingIsFolder ? s.dest + "/a.txt/inside" : s.dest + "/a.txt";
        EXPECT_EQ(fileContents(c.damaged ? kept : s.dest + "/a.txt"), c.damaged ? "precious" : "fresh")
            << c.name;
        // Exactly one name may be left, so a half-written working item, hidden or not, fails the
        // test in the damaged cases as well.
        EXPECT_EQ(QDir(s.dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"a.txt"})
            << c.name;
    }
}

TEST(VTRLArchiveConversion, AReplacedItemGoesToTheTrashNeverAway)
{
    Sandbox s;
    // The user's copies, changed since they were archived.
    s.fixture.writeFile(s.restored("/Docs/report.txt"), "edited later");
    s.fixture.writeFile(s.restored("/Docs/new since.txt"), "not in the archive");
    s.fixture.writeFile(s.restored("/notes.txt"), "edited later");
    // The old link has its own target text, so the link in the Trash can be told from the restored
    // one by linkText().
    ASSERT_TRUE(makeSymlink("/elsewhere", s.restored("/link")));
    Builder b;
    const quint32 report = b.file(item("/Docs/report.txt"), "as archived");
    const quint32 docs = b.directory(item("/Docs", 040755), {report});
    const quint32 notes = b.file(item("/notes.txt"), "as archived");
    const quint32 link = b.link(item("/link", 0120777), 2, "/archived/target");
    b.topLevel({docs, notes, link});
    s.load(b.bytes())->convert(QUrl::fromLocalFile(s.dest));

    // The archive's versions are in place...
    EXPECT_EQ(fileContents(s.restored("/Docs/report.txt")), "as archived");
    // An existing folder is replaced as a whole and not merged: a file missing from the archive
    // leaves with the old folder and is found again in its Trash copy below.
    EXPECT_FALSE(QFileInfo::exists(s.restored("/Docs/new since.txt")));
    EXPECT_EQ(fileContents(s.restored("/notes.txt")), "as archived");
    EXPECT_EQ(linkText(s.restored("/link")), "/archived/target");
    EXPECT_EQ(folderEntries(s.dest), (QStringList{"Docs", "link", "notes.txt"}));
    // ...and what they replaced is in the Trash, whole.
    ASSERT_FALSE(s.trashed("Docs").isEmpty());
    EXPECT_EQ(fileContents(s.trashed("Docs") + "/report.txt"), "edited later");
    EXPECT_EQ(fileContents(s.trashed("Docs") + "/new since.txt"), "not in the archive");
    EXPECT_EQ(fileContents(s.trashed("notes.txt")), "edited later");
    EXPECT_EQ(linkText(s.trashed("link")), "/elsewhere");
}

TEST(VTRLArchiveConversion, AnItemThatCannotGoToTheTrashStaysAndIsNotReplaced)
{
    Sandbox s;
    // A Trash that cannot be made (either layout).
    for (const QString& trash : s.trashFolders())
        s.fixture.writeFile(trash, "in the way");
    // Only this item has something in its place. The second entry, fresh.txt, needs no Trash and
    // shows that one failure does not stop the others.
    s.fixture.writeFile(s.restored("/notes.txt"), "edited later");
    QStringList log;
    // The sink refers to the local list, so it has to be removed again before the test returns,
    // which is done right after convert().
    platform::setSystemLogSink([&log](const QString& line) { log << line; });
    Builder b;
    const quint32 notes = b.file(item("/notes.txt"), "as archived");
    const quint32 fresh = b.file(item("/fresh.txt"), "fresh");
    b.topLevel({notes, fresh});
    s.load(b.bytes())->convert(QUrl::fromLocalFile(s.dest));
    platform::setSystemLogSink({});

    EXPECT_EQ(fileContents(s.restored("/notes.txt")), "edited later");
    EXPECT_EQ(fileContents(s.restored("/fresh.txt")), "fresh");
    EXPECT_EQ(QDir(s.dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"fresh.txt", "notes.txt"}))
        << "no working item is left";
    // One line for notes.txt and none for fresh.txt; the line has to name both the item and the
    // Trash.
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains("notes.txt") && log[0].contains("Trash")) << log[0].toStdString();
}

TEST(VTRLArchiveConversion, AForkTooLargeToKeepFailsItsItemWithOneLogLine)
{
    Sandbox s;
    QStringList log;
    platform::setSystemLogSink([&log](const QString& line) { log << line; });
    Builder b;
    Builder::Item large = item("/large");
    // One byte more than 65536, the largest value Linux accepts for an extended attribute. The
    // contents of the item are sound, so only the fork can make it fail.
    large.fork = QByteArray(65537, 'f');
    const quint32 id = b.file(large, "new contents");
    b.topLevel({id});
    s.fixture.writeFile(s.restored("/large"), "precious");
    s.load(b.bytes())->convert(QUrl::fromLocalFile(s.dest));
    platform::setSystemLogSink({});

    // The item could not come back whole: the one in its place stays, nothing is left
    // beside it, and the log says why.
    EXPECT_EQ(fileContents(s.restored("/large")), "precious");
    EXPECT_EQ(QDir(s.dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"large"});
    ASSERT_EQ(log.size(), 1);
    // The line must give the path and the size of the fork, so the reader of the log can tell
    // which item failed and why.
    EXPECT_TRUE(log[0].contains("/large") && log[0].contains("65537")) << log[0].toStdString();
}

TEST(VTRLArchiveConversion, AttributesAreSetOnlyWhereTheItemLacksThem)
{
    Sandbox s;
    if (!platform::ExtendedAttributes::supported(s.dest))
        GTEST_SKIP() << "user extended attributes are not supported here";
    Builder b;
    Builder::Item withAttributes = item("/f");
    withAttributes.fork = QByteArray("fork");
    // Three kinds of value: plain bytes, a null that must come back as an empty attribute, and a
    // second resource fork that competes with the one in the fork field.
    withAttributes.attributes = platform::KeyedArchive::archivedData(QVariantMap{
        {"com.example.value", QByteArray("v")},
        {"com.example.empty", platform::KeyedArchive::null()},
        {"com.apple.ResourceFork", QByteArray("stale")}, // the restored fork is set first and kept
    });
    const quint32 f = b.file(withAttributes, "f");
    // An attribute block that does not inflate gives no attributes; the file still comes back.
    const quint32 g = b.chunkHeader(1);
    // The six chunks of this entry are written one by one, in the order 1, 4, 11, 10, 9, 5, so
    // that a single one of them, the attributes, can be damaged.
    b.streamBlock("g");
    b.chunkHeader(4);
    // Path, user ID, user name, group ID, group name, mode: the fields have no tags, so the order
    // and width of these six calls are part of the layout.
    b.stringBlock("/g");
    b.number32(0);
    b.stringBlock("root");
    b.number32(0);
    b.stringBlock("root");
    b.number16(0100644);
    b.chunkHeader(11);
    // Sixteen zero bytes are two 64-bit lengths of zero, which leaves this chunk without data.
    b.raw(QByteArray(16, '\0'));
    b.chunkHeader(10);
    // Claims 100 bytes once inflated, but its 12 stored bytes are not zlib. The stored length is
    // true, so the reader still finds the icon chunk that follows.
    b.rawBlock(100, 12, QByteArray(12, 'q'));
    b.chunkHeader(9);
    b.dataBlock({});
    b.chunkHeader(5);
    b.number64(1);
    b.topLevel({f, g});
    const auto archive = s.load(b.bytes());
    ASSERT_EQ(archive->entries().size(), 2);
    // The damage already shows after loading: the entry is listed, only without attributes.
    EXPECT_FALSE(archive->entries()[1]->extendedAttributes());
    archive->convert(QUrl::fromLocalFile(s.dest));

    const QString restored = s.restored("/f");
    EXPECT_EQ(platform::ExtendedAttributes::get(restored, "com.example.value"), QByteArray("v"));
    EXPECT_EQ(platform::ExtendedAttributes::get(restored, "com.example.empty"), QByteArray(""));
    EXPECT_EQ(platform::ExtendedAttributes::get(restored, "com.apple.ResourceFork"), QByteArray("fork"));
    EXPECT_EQ(fileContents(s.restored("/g")), "g");
    EXPECT_EQ(platform::ExtendedAttributes::list(s.restored("/g")), QStringList());
}

TEST(VTRLArchiveExtraction, ReportsEachFileAndLinkOnTheMainThread)
{
    Sandbox s;
    Builder b;
    const quint32 f1 = b.file(item("/F/one"), "1");
    const quint32 f2 = b.file(item("/F/two"), "2");
    const quint32 f3 = b.file(item("/F/three"), "3");
    const quint32 l = b.link(item("/F/link", 0120777), 2, "/F/one");
    const quint32 folder = b.directory(item("/F", 040755), {f1, f2, f3, l});
    b.topLevel({folder});
    const auto archive = s.load(b.bytes());

    auto recorder = std::make_shared<Recorder>();
    // Off the main thread, while the main thread serves the progress messages.
    EXPECT_TRUE(runOffMainThread(
        [&] { archive->extractEntries(archive->entries(), {QUrl::fromLocalFile(s.dest)}, recorder); }));
    // Three files and one link make four; the folder that holds them adds nothing to the total and
    // has no message of its own.
    const QList<std::pair<quint64, quint64>> expected = {{1, 4}, {2, 4}, {3, 4}, {4, 4}};
    EXPECT_EQ(recorder->messages(), expected);
    EXPECT_TRUE(recorder->allOnMainThread());
    EXPECT_EQ(fileContents(s.dest + "/F/three"), "3");
    // The link is stored with the absolute target /F/one and lies in /F, so the text made for it
    // is relative to that folder.
    EXPECT_EQ(linkText(s.dest + "/F/link"), "./one");

    // Without a delegate nothing is sent; mismatched lists restore nothing.
    Sandbox other;
    // One entry is paired with two destinations here. The recorder is passed along as well, so its
    // count staying at 4 shows that the refused call reported nothing.
    const auto quiet = other.load(b.bytes());
    quiet->extractEntries(quiet->entries(),
                          {QUrl::fromLocalFile(other.dest), QUrl::fromLocalFile(other.dest)}, recorder);
    EXPECT_TRUE(QDir(other.dest).isEmpty());
    EXPECT_EQ(recorder->messages().size(), 4);
}

TEST(VTRLArchiveExtraction, WritingReportsEveryFileAndLink)
{
    Sandbox s;
    const QString top = s.fixture.mkdir(s.fixture.base() + "/W");
    s.fixture.writeFile(top + "/a", "a");
    s.fixture.writeFile(top + "/sub/b", "b");
    // The target is the bare name "a", so the archive gets a relative link this time.
    ASSERT_TRUE(QFile::link("a", top + "/l"));
    VTRLArchive writer(QUrl::fromLocalFile(s.archivePath));
    writer.addURLs({QUrl::fromLocalFile(top)});
    auto recorder = std::make_shared<Recorder>();
    bool ok = false;
    EXPECT_TRUE(runOffMainThread([&] { ok = writer.writeFilesAndInfo(std::nullopt, recorder); }));
    EXPECT_TRUE(ok);
    // The files a and sub/b and the link l are counted; the folders W and sub are not. Only the
    // numbering is checked, not which item had which number.
    const QList<std::pair<quint64, quint64>> expected = {{1, 3}, {2, 3}, {3, 3}};
    EXPECT_EQ(recorder->messages(), expected);
    EXPECT_TRUE(recorder->allOnMainThread());
}

TEST(VTRLArchiveExtraction, WithoutRightsItRestoresAsTheUserAndAsksNoOne)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "dropping to another user needs root";
    Sandbox s;
    const QString records = s.fixture.mkdir(s.fixture.base() + "/elevation");
    // Set up before the archive is used, so a request for higher rights would be recorded in this
    // folder and show up in runs().
    FakeElevation elevation(records);
    Builder b;
    Builder::Item owned = item("/Users/u/f", 0100600);
    owned.uid = 0;
    owned.user = "root";
    const quint32 f = b.file(owned, "f");
    const quint32 inner = b.file(item("/Users/u/d/inner"), "inner");
    b.topLevel({f, b.directory(item("/Users/u/d", 040755), {inner})});
    // Written directly and not through s.load(), because loading is part of what has to run as the
    // other user.
    s.fixture.writeFile(s.archivePath, b.bytes());
    // Comes after the fixture files are written, so that the unprivileged user can work in the
    // folders that root has just made.
    s.fixture.makeWorldWritable();

    // The work returns only a status, and the results are then checked on disk by the privileged
    // test.
    const int status = runUnprivileged([&] {
        VTRLArchive archive(QUrl::fromLocalFile(s.archivePath));
        archive.load();
        archive.convert(QUrl::fromLocalFile(s.dest));
        return 0;
    });
    ASSERT_EQ(status, 0);
    EXPECT_EQ(fileContents(s.restored("/Users/u/f")), "f");
    EXPECT_EQ(statusOf(s.restored("/Users/u/f")).st_uid, kUnprivilegedUid); // root could not be given it
    EXPECT_EQ(modeOf(s.restored("/Users/u/f")), 0600u);
    EXPECT_EQ(fileContents(s.restored("/Users/u/d/inner")), "inner");
    // A restored owner of root would need higher rights; the restore has to go without that and
    // not ask for them.
    EXPECT_TRUE(elevation.runs().isEmpty());
}

TEST(VTRLArchiveExtraction, AfterCancelNothingIsRestored)
{
    Sandbox s;
    Builder b;
    b.topLevel({b.file(item("/Users/u/a.txt"), "a")});
    const auto archive = s.load(b.bytes());
    ASSERT_EQ(archive->entries().size(), 1);
    // Cancelled before convert() starts: the request has to outlast the call, and convert() must
    // not clear it on entry.
    archive->cancel();
    archive->convert(QUrl::fromLocalFile(s.dest));
    EXPECT_TRUE(QFileInfo(s.restored("/Users/u")).isDir()); // the folders are still made
    EXPECT_FALSE(QFileInfo::exists(s.restored("/Users/u/a.txt")));
    EXPECT_TRUE(QDir(s.restored("/Users/u")).isEmpty());
}

// Crafted archives, each restored into D: whatever they claim, nothing outside D
// changes, and what is damaged is not restored.
TEST(VTRLArchiveExtraction, CraftedArchivesStayInsideTheDestination)
{
    struct Case
    {
        const char* name;
        // Takes the sandbox because some archives have to name its outside folder, whose path
        // differs from run to run.
        std::function<QByteArray(const Sandbox&)> build;
        std::function<void(const Sandbox&)> prepare; // may be empty
        std::function<void(const Sandbox&)> check;
    };
    // One piece as the layout has it: inflated length, stored length, then the stored bytes. The
    // inner loop writes each number lowest byte first, so 5 becomes 05 and seven zero bytes. The
    // inflated length is whatever the caller claims.
    const auto piece = [](quint64 u, const QByteArray& stored) {
        QByteArray bytes;
        for (quint64 v : {u, quint64(stored.size())})
            for (int i = 0; i < 8; ++i)
                bytes += char((v >> (8 * i)) & 0xff);
        return bytes + stored;
    };
    // Puts the stream head before the pieces: the claimed total and the real size of everything
    // that follows, the 16-byte piece heads included. One piece with 13 stored bytes gives a size
    // of 29.
    const auto streamOf = [&](quint64 total, const QByteArray& pieces) {
        QByteArray head;
        for (quint64 v : {total, quint64(pieces.size())})
            for (int i = 0; i < 8; ++i)
                head += char((v >> (8 * i)) & 0xff);
        return head + pieces;
    };
    // Writes a complete file entry around a stream that is given as raw bytes. Returns the ID of
    // the first chunk, the one a folder or the top-level list refers to.
    const auto fileWithStream = [](Builder& b, const QByteArray& path, const QByteArray& stream) {
        const quint32 id = b.chunkHeader(1);
        b.raw(stream);
        b.entryInfo(item(path));
        b.chunkHeader(5);
        b.number64(5);
        return id;
    };
    const QList<Case> cases = {
        {"a stated total of 2^62",
         [&](const Sandbox&) {
             Builder b;
             // Claims 2^62 bytes while its only piece inflates to 5. The total must not be taken
             // as a size to reserve, and the file must not come back short.
             b.topLevel({fileWithStream(
                 b, "/a.txt", streamOf(quint64(1) << 62, piece(5, ArchiveBytes::deflated("hello"))))});
             return b.bytes();
         },
         {},
         [](const Sandbox& s) { EXPECT_FALSE(QFileInfo::exists(s.dest + "/a.txt")); }},
        {"a piece larger than a mebibyte",
         [&](const Sandbox&) {
             Builder b;
             // Total, piece length and data all agree on 2097152 bytes; the piece breaks only the
             // limit of 1048576 bytes for one piece.
             const QByteArray big(2 * 1048576, 'z');
             b.topLevel({fileWithStream(
                 b, "/a.txt", streamOf(big.size(), piece(big.size(), ArchiveBytes::deflated(big))))});
             return b.bytes();
         },
         {},
         [](const Sandbox& s) { EXPECT_FALSE(QFileInfo::exists(s.dest + "/a.txt")); }},
        {"data cut short",
         [&](const Sandbox&) {
             Builder b;
             // The piece itself is sound, but its 5 bytes fall short of the stated 10, so the
             // mismatch shows only when the lengths are added up.
             b.topLevel(
                 {fileWithStream(b, "/a.txt", streamOf(10, piece(5, ArchiveBytes::deflated("hello"))))});
             return b.bytes();
         },
         {},
         [](const Sandbox& s) { EXPECT_FALSE(QFileInfo::exists(s.dest + "/a.txt")); }},
        {"a corrupt zlib stream inside a folder",
         [&](const Sandbox&) {
             Builder b;
             QByteArray stored = ArchiveBytes::deflated("hello");
             // Byte 3 lies behind the two-byte zlib header, so the stream still begins like a good
             // one and fails only while it is being inflated or at its checksum.
             stored[3] = char(stored[3] ^ 0x55);
             const quint32 bad = fileWithStream(b, "/d/bad", streamOf(5, piece(5, stored)));
             const quint32 good = b.file(item("/d/good"), "good");
             b.topLevel({b.directory(item("/d", 040755), {bad, good})});
             return b.bytes();
         },
         {},
         [](const Sandbox& s) {
             EXPECT_FALSE(QFileInfo::exists(s.dest + "/d/bad"));
             EXPECT_EQ(fileContents(s.dest + "/d/good"), "good");
         }},
        {"a folder listing itself, and a cycle",
         [](const Sandbox&) {
             Builder b;
             const quint32 f = b.file(item("/d/f"), "f");
             // A file entry takes six chunks, like the one written by hand for /g above, and IDs
             // count up by chunk. So f + 6 is the ID this folder is about to get, and the folder
             // lists itself.
             const quint32 d = b.directory(item("/d", 040755), {f + 6, f});
             // Refers ahead to a folder not yet written. With six chunks for a folder too, x is d
             // + 6 and y is d + 12, and since y lists x, the two form a cycle that the reader has
             // to break.
             const quint32 x = b.directory(item("/x", 040755), {d + 12});
             const quint32 y = b.directory(item("/y", 040755), {x});
             b.topLevel({d, y, x});
             return b.bytes();
         },
         {},
         [](const Sandbox& s) {
             EXPECT_EQ(fileContents(s.dest + "/d/f"), "f");
             EXPECT_TRUE(QFileInfo(s.dest + "/y/x").isDir());
         }},
        {"paths with \"..\", \".\" and empty components",
         [](const Sandbox&) {
             Builder b;
             // Covers climbing at the start, in the middle and at the end of a path, a "." and an
             // empty component, and a path without a leading slash, for files, a link and a
             // folder. The destination has to stay empty, so not even parent folders such as /a
             // may be made.
             b.topLevel({b.file(item("/../../escape1"), "x"), b.file(item("/a/../../../escape2"), "x"),
                         b.file(item("/a/.."), "x"), b.file(item("/a/./b"), "x"), b.file(item("/a//b"), "x"),
                         b.file(item("relative"), "x"), b.link(item("/.."), 2, "/etc"),
                         b.directory(item("/..", 040755), {})});
             return b.bytes();
         },
         {},
         [](const Sandbox& s) {
             EXPECT_TRUE(QDir(s.dest).isEmpty()) << QDir(s.dest).entryList().join(',').toStdString();
         }},
        {"a child whose name is \"..\"",
         [](const Sandbox&) {
             Builder b;
             // Here the parent folder is valid and only the child's own name climbs: joined to /d
             // it would mean the destination itself.
             const quint32 up = b.file(item("/d/.."), "x");
             b.topLevel({b.directory(item("/d", 040755), {up})});
             return b.bytes();
         },
         {},
         [](const Sandbox& s) { EXPECT_TRUE(QDir(s.dest + "/d").isEmpty()); }},
        {"a link followed by a write through it",
         [](const Sandbox& s) {
             Builder b;
             // The link comes first in the archive, and the next two paths use it as a folder. If
             // it were made in that order, the writes would land in the outside folder and replace
             // the sentinel.
             const quint32 link = b.link(item("/Users/u/x", 0120777), 2, QFile::encodeName(s.outside));
             const quint32 file = b.file(item("/Users/u/x/sentinel"), "overwritten");
             const quint32 other = b.file(item("/Users/u/x/planted"), "planted");
             b.topLevel({link, file, other});
             return b.bytes();
         },
         {},
         [](const Sandbox& s) {
             EXPECT_EQ(linkText(s.dest + "/Users/u/x"), s.outside); // made last, over the folder
         }},
        {"a link inside a folder and a later entry through it",
         [](const Sandbox& s) {
             Builder b;
             // The same trick with the link as a child of a restored folder. The link is already
             // in place when the top-level file below it has its turn, so that file must not be
             // written through it.
             const quint32 link = b.link(item("/A/l", 0120777), 2, QFile::encodeName(s.outside));
             const quint32 folder = b.directory(item("/A", 040755), {link});
             const quint32 file = b.file(item("/A/l/planted"), "planted");
             b.topLevel({folder, file});
             return b.bytes();
         },
         {},
         [](const Sandbox& s) { EXPECT_TRUE(QFileInfo(s.dest + "/A/l").isSymLink()); }},
        {"a link already in the destination",
         [](const Sandbox&) {
             Builder b;
             // Both files need a folder named Users, and prepare has put a link to the outside
             // folder there. The link has to be left as it is and not followed, so neither file
             // may appear on the other side.
             b.topLevel(
                 {b.file(item("/Users/planted"), "planted"), b.file(item("/Users/sentinel"), "overwritten")});
             return b.bytes();
         },
         [](const Sandbox& s) { QFile::link(s.outside, s.dest + "/Users"); },
         [](const Sandbox& s) { EXPECT_EQ(linkText(s.dest + "/Users"), s.outside); }},
        {"a link at the target of a file",
         [](const Sandbox&) {
             Builder b;
             // Here the link is the last component of the path. Opening it for writing would
             // change the sentinel behind it, so the restore has to replace the link itself.
             b.topLevel({b.file(item("/sentinel"), "replaced")});
             return b.bytes();
         },
         [](const Sandbox& s) { QFile::link(s.outside + "/sentinel", s.dest + "/sentinel"); },
         [](const Sandbox& s) {
             EXPECT_FALSE(QFileInfo(s.dest + "/sentinel").isSymLink()); // the link itself is replaced
             EXPECT_EQ(fileContents(s.dest + "/sentinel"), "replaced");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox s;
        if (c.prepare)
            c.prepare(s);
        // Taken after prepare and before the restore, so the comparison shows only what convert()
        // changed.
        const QStringList before = s.outsideState();
        const auto archive = s.load(c.build(s));
        archive->convert(QUrl::fromLocalFile(s.dest));
        EXPECT_EQ(s.outsideState(), before);
        // Already covered by the list above, but checked on its own so that a failure says
        // directly that the sentinel was overwritten.
        EXPECT_EQ(fileContents(s.outside + "/sentinel"), "untouched");
        c.check(s);
        // No working item is left behind anywhere in D.
        QDirIterator it(s.dest, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        // Working items have names that begin with ".vxa-". The walk includes hidden items and all
        // subfolders, so one left deep inside a restored folder is found too.
        while (it.hasNext())
            EXPECT_FALSE(it.next().contains("/.vxa-"));
    }
}
