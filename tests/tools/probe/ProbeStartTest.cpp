// A program started without a runtime folder (a service, pkexec, a plain root shell), or
// as root with another user's, starts without a word about it on its error output.
#include "tests/support/FixtureTree.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/Unprivileged.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The permission bits of a folder, or nothing if the path is missing or is no folder. lstat does
// not follow links, so a link to a folder counts as none. The mask drops the file type: 040700
// becomes 0700.
std::optional<mode_t> modeOf(const QString& path)
{
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return std::nullopt;
    return status.st_mode & 07777;
}

// The last part of the fallback folder's name, runtime- and then the user. It goes by the
// effective user, and by the number if that user has no account entry.
QString ownName()
{
    const struct passwd* entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(::geteuid());
}

} // namespace

// Each case prepares a runtime folder, starts the probe and checks two things: that Qt's warning
// is absent, and which folder ended up in use, with mode 0700.
TEST(ProbeStart, NoRuntimeFolderOrAnUnfitOneBringsNoWarning)
{
    struct Case
    {
        const char* what;
        // Besides the path it returns, it may leave folders beneath base for the probe to find.
        std::function<QString(const QString& base)> prepare; // the XDG_RUNTIME_DIR given; empty: none
        bool fallback;                                       // the folder Qt falls back to takes its place
    };
    const Case cases[] = {
        {"none", [](const QString&) { return QString(); }, true},
        {"one with another mode",
         [](const QString& base) {
             const QString folder = base + QStringLiteral("/open");
             // mkpath leaves the mode to the umask, so chmod sets the exact one. At 0755 others
             // could read the folder, which makes it unfit.
             QDir().mkpath(folder);
             ::chmod(QFile::encodeName(folder).constData(), 0755);
             return folder;
         },
         true},
        {"one that does not exist yet (made as it is)",
         [](const QString& base) { return base + QStringLiteral("/later"); }, false},
        {"a link to a fit folder",
         [](const QString& base) {
             const QString folder = base + QStringLiteral("/real");
             QDir().mkpath(folder);
             ::chmod(QFile::encodeName(folder).constData(), 0700);
             // The target alone would do, being a folder with mode 0700, yet the link to it is not
             // accepted and the fallback is expected.
             QFile::link(folder, base + QStringLiteral("/link"));
             return base + QStringLiteral("/link");
         },
         true},
        {"the fallback there already, with another mode",
         [](const QString& base) {
             // This must be the same path as the fallback in the loop below, where TMPDIR is
             // base/tmp. The check for 0700 then shows that the mode 0775 of an existing folder is
             // put right.
             const QString fallback = base + QStringLiteral("/tmp/runtime-") + ownName();
             QDir().mkpath(fallback);
             ::chmod(QFile::encodeName(fallback).constData(), 0775);
             return QString();
         },
         true},
    };
    for (const Case& c : cases) {
        // A new tree for each case, so that a fallback made by one is not found by the next.
        FixtureTree fx;
        const QString base = fx.mkdir(fx.base() + QStringLiteral("/runtime"));
        const QString temporary = fx.mkdir(base + QStringLiteral("/tmp"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Qt places its fallback in the temporary folder, so this keeps it inside the fixture and
        // away from the real one.
        environment.insert(QStringLiteral("TMPDIR"), temporary);
        const QString given = c.prepare(base);
        // The variable has to be removed, or the one of the session running the test would be
        // passed on.
        if (given.isEmpty())
            environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        else
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), given);

        const ProbeResult r = runProbe({QStringLiteral("--help")}, environment);
        EXPECT_EQ(r.exitCode, 0) << c.what;
        // Qt starts its warnings about the runtime folder with this class name.
        EXPECT_FALSE(r.standardError.contains("QStandardPaths"))
            << c.what << ": " << r.standardError.constData();
        const QString fallback = temporary + QStringLiteral("/runtime-") + ownName();
        // A runtime folder that will do must leave the fallback unmade, for which modeOf gives
        // nothing.
        EXPECT_EQ(modeOf(fallback), c.fallback ? std::optional<mode_t>(0700) : std::nullopt) << c.what;
        if (!c.fallback) {
            EXPECT_EQ(modeOf(given), std::optional<mode_t>(0700)) << c.what;
        }
    }
}

// Root started with the runtime folder of the user who asked (sudo -E, for one).
TEST(ProbeStart, RootWithAnotherUsersRuntimeFolderBringsNoWarning)
{
    // Giving a folder to another user takes root.
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root";
    FixtureTree fx;
    const QString temporary = fx.mkdir(fx.base() + QStringLiteral("/tmp"));
    const QString theirs = fx.mkdir(fx.base() + QStringLiteral("/theirs"));
    ASSERT_EQ(::chmod(QFile::encodeName(theirs).constData(), 0700), 0);
    // With mode 0700 the folder is fit in all but its owner, so the owner alone is what sends root
    // to a fallback of its own.
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), kUnprivilegedUid, kUnprivilegedGid), 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), theirs);

    const ProbeResult r = runProbe({QStringLiteral("--help")}, environment);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(r.standardError.contains("QStandardPaths")) << r.standardError.constData();
    EXPECT_EQ(modeOf(temporary + QStringLiteral("/runtime-") + ownName()), std::optional<mode_t>(0700));
}
