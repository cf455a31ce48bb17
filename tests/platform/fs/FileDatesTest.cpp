/*
 * Checks the dates read from files: creation, modification, access, and the last use of a
 * document, bundle or application. Most tests set known access and modification times, then ask
 * for the dates and compare. For applications, lastUsedDate() has to find the program behind a
 * bundle, desktop entry, AppImage, Flatpak or /opt tree and answer that program's access time. The
 * other files get different dates, so a wrong source shows in the result.
 */
#include "platform/fs/FileDates.h"

#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace platform;

namespace {

// statx() can succeed on a file system without birth times, so the returned mask has to be checked
// too: the kernel sets STATX_BTIME there when the field is filled in.
bool hasBirthTime(const QString& path)
{
    struct statx sx;
    return ::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_BTIME, &sx) == 0 &&
           (sx.stx_mask & STATX_BTIME);
}

// The Z at the end of the strings makes the result UTC.
QDateTime at(const char* iso)
{
    return QDateTime::fromString(QLatin1String(iso), Qt::ISODate);
}

} // namespace

TEST(FileDates, CreationPrecedesALaterWrite)
{
    FixtureTree fx;
    const QString file = fx.writeFile(fx.base() + "/file", "first");
    if (!hasBirthTime(file))
        GTEST_SKIP() << "the file system records no birth time";
    // File clocks advance in steps, and without the wait the write could get the same time as the
    // creation, which the strict comparison below would refuse.
    ASSERT_TRUE(waitForFileClockPastBirth(file));
    QFile f(file);
    // Append writes to the existing file, so its birth time stays; close() flushes the text before
    // the dates are read.
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("second");
    f.close();
    ASSERT_TRUE(creationDate(file) && modificationDate(file));
    EXPECT_LT(*creationDate(file), *modificationDate(file));
    EXPECT_EQ(creationDate(file)->timeSpec(), Qt::UTC);
}

TEST(FileDates, LinksAreFollowedOnlyWhenAsked)
{
    FixtureTree fx;
    const QString target = fx.writeFile(fx.base() + "/target", "x");
    // Access time comes first, modification time second. The fractions .678 and .250 show that
    // milliseconds survive.
    ASSERT_TRUE(setFileTimes(target, at("2020-01-02T03:04:05.678Z"), at("2019-05-06T07:08:09.250Z")));
    const QString link = fx.base() + "/link";
    ASSERT_TRUE(makeSymlink(target, link));

    EXPECT_EQ(modificationDate(target), at("2019-05-06T07:08:09.250Z"));
    EXPECT_EQ(accessDate(target), at("2020-01-02T03:04:05.678Z"));
    EXPECT_EQ(modificationDate(link, true), at("2019-05-06T07:08:09.250Z"));
    EXPECT_NE(modificationDate(link), at("2019-05-06T07:08:09.250Z")) << "the link's own date";
    EXPECT_EQ(creationDate(fx.base() + "/missing"), std::nullopt);
    EXPECT_EQ(accessDate(fx.base() + "/missing"), std::nullopt);
}

TEST(FileDates, LastUsedIsTheExecutablesAccessForABundle)
{
    FixtureTree fx;
    const QString app = fx.makeApplication(fx.base(), "Player", "org.example.player");
    const QString exe = app + "/Contents/MacOS/Player";
    ASSERT_TRUE(setFileTimes(app, at("2001-01-01T00:00:00Z"), at("2001-01-01T00:00:00Z")));
    // The executable's access time is the one date in 2022; the folder's times are in 2001 and the
    // executable's modification time is in 2002, so just one source gives the expected answer.
    ASSERT_TRUE(setFileTimes(exe, at("2022-02-22T22:22:22Z"), at("2002-01-01T00:00:00Z")));
    EXPECT_EQ(lastUsedDate(app), at("2022-02-22T22:22:22Z"));

    const QString file = fx.writeFile(fx.base() + "/document.txt", "x");
    ASSERT_TRUE(setFileTimes(file, at("2021-03-04T05:06:07Z"), at("2003-01-01T00:00:00Z")));
    EXPECT_EQ(lastUsedDate(file), at("2021-03-04T05:06:07Z"));

    // A bundle without an executable answers its own access time.
    const QString bare = fx.mkdir(fx.base() + "/Bare.bundle");
    ASSERT_TRUE(setFileTimes(bare, at("2018-08-08T08:08:08Z"), at("2003-01-01T00:00:00Z")));
    EXPECT_EQ(lastUsedDate(bare), at("2018-08-08T08:08:08Z"));
    EXPECT_EQ(lastUsedDate(fx.base() + "/missing"), std::nullopt);
}

TEST(FileDates, LastUsedOfALinuxApplicationIsItsProgramsAccess)
{
    FixtureTree fx;
    // The entries name pixel-forge-launcher and tidy-notes without a folder, so the lookup depends
    // on PATH and must not follow that of the caller.
    const ScopedEnvironment path("PATH", "/usr/local/bin:/usr/bin:/bin");
    const auto program = [&fx](const QString& realPath) {
        const QString file = fx.writeFile(realPath, "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadOther | QFile::ExeOther);
        return file;
    };
    const QString applications = fx.path("/usr/share/applications");

    // TryExec names the program even where Exec starts another on PATH.
    const QString checked = program(fx.path("/usr/bin/pixel-forge"));
    const QString launcher = program(fx.path("/usr/bin/pixel-forge-launcher"));
    const QString tryExecEntry = fx.makeDesktopEntry(applications, "pixel-forge",
                                                     {{"Type", "Application"},
                                                      {"Name", "Pixel Forge"},
                                                      {"TryExec", "/usr/bin/pixel-forge"},
                                                      {"Exec", "pixel-forge-launcher %F"}});
    // Exec's program found on PATH.
    const QString onPath = program(fx.path("/usr/bin/tidy-notes"));
    const QString execEntry =
        fx.makeDesktopEntry(applications, "tidy-notes",
                            {{"Type", "Application"}, {"Name", "Tidy Notes"}, {"Exec", "tidy-notes %U"}});
    // An AppImage, and its integration entry, which leads to it.
    const FixtureTree::AppImage image =
        fx.makeAppImage(fx.homePath("Applications"), "Sketch-1.2-x86_64", true);
    // A per-user Flatpak: its files/bin/<command>.
    const QString flatpak =
        fx.makeFlatpak(fx.homePath(".local/share/flatpak"), "org.example.Chart", "Chart", "2.0");
    const QString flatpakProgram = flatpak + "/current/active/files/bin/chart";
    // A tree below /opt and the entry that starts its program.
    const QString optProgram = program(fx.path("/opt/atlas/bin/atlas"));
    const QString optEntry =
        fx.makeDesktopEntry(applications, "atlas",
                            {{"Type", "Application"}, {"Name", "Atlas"}, {"Exec", "/opt/atlas/bin/atlas"}});

    // The entries, the folders and the launcher a date of their own, so that an answer
    // taken from any of them shows.
    const QDateTime old = at("2003-03-03T03:03:03Z");
    const QDateTime entryRead = at("2024-06-01T12:00:00Z");
    for (const QString& item :
         {tryExecEntry, execEntry, image.entry, optEntry, flatpak, fx.path("/opt/atlas"), launcher})
        ASSERT_TRUE(setFileTimes(item, entryRead, old)) << item.toStdString();
    struct Case
    {
        const char* what;
        QString item;
        QString program; // whose access time it answers
        QDateTime used;
    };
    const Case cases[] = {
        {"entry with TryExec", tryExecEntry, checked, at("2021-01-01T10:00:00Z")},
        {"entry with Exec on PATH", execEntry, onPath, at("2021-02-02T10:00:00Z")},
        // Older than a day: looking at the AppImage's mark must not move it (relatime).
        {"AppImage", image.file, image.file, at("2021-03-03T10:00:00Z")},
        {"AppImage's integration entry", image.entry, image.file, at("2021-03-03T10:00:00Z")},
        {"Flatpak deployment", flatpak, flatpakProgram, at("2021-04-04T10:00:00Z")},
        {"/opt tree", fx.path("/opt/atlas"), optProgram, at("2021-05-05T10:00:00Z")},
        {"entry of an /opt tree", optEntry, optProgram, at("2021-05-05T10:00:00Z")},
    };
    // The dates are all set before the first question, so a program read while answering one case
    // would show in a later one. Cases sharing a program must list the same date, since the later
    // call overwrites the earlier: the AppImage and /opt/atlas/bin/atlas each appear twice.
    for (const Case& c : cases)
        ASSERT_TRUE(setFileTimes(c.program, c.used, old)) << c.what;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lastUsedDate(c.item), c.used);
        // Asked after lastUsedDate(), this shows that finding the program has not touched its
        // access time.
        EXPECT_EQ(accessDate(c.program, true), c.used) << "read, not used";
    }
}
