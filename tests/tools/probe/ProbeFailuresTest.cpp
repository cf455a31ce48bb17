// Every verb that fails says why, and the exit status tells the kind of outcome: 0 done,
// 1 the operation failed, 2 bad usage.
#include "core/archives/VTRLArchive.h"

#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/Unprivileged.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// One run of the probe and what it must come to. The rows that set the last field are run without
// root's rights; the others leave it out and take the default.
struct Case
{
    const char* what;
    QStringList arguments;
    int status;
    QString reason; // a part of the error the probe prints; empty for bad usage
    bool asOrdinaryUser = false;
};

} // namespace

// All inputs are made once, then every row of the table runs against the same tree. A new row must
// therefore not change or remove what a later row reads, nor leave anything in dest.
TEST(ProbeFailures, EachFailingVerbSaysWhyAndExitsWithItsKind)
{
    FixtureTree fx;
    const QString base = fx.base();
    // This path is never created. The rows use it as an input, as a destination and as the parent
    // of a file to be written.
    const QString missing = base + "/missing";
    const QString text = fx.writeFile(base + "/text.txt", "plain words, no header of any kind here");
    const QString folder = fx.mkdir(base + "/folder");
    fx.writeFile(folder + "/inside", "inside");
    const QString dest = fx.mkdir(base + "/dest");
    const QString fifo = base + "/pipe";
    // Opening a pipe for reading waits for a writer, and there is none here, so a verb that took
    // it for a plain file could hang.
    ASSERT_TRUE(makeFifo(fifo));
    const QString archive = base + "/good.vxa";
    {
        // The inner block ends the writer's life before the archive is copied and given to the
        // probe.
        VTRLArchive writer(QUrl::fromLocalFile(archive));
        writer.addURLs({QUrl::fromLocalFile(text)});
        ASSERT_TRUE(writer.writeFilesAndInfo(std::nullopt, nullptr));
    }
    // What the ordinary user may not read: a file and a folder of root's.
    fx.makeWorldWritable();
    // The modes of the copy and of the locked folder are set after the call above, so they are the
    // ones that count when the probe runs.
    const QString secret = QFile::copy(archive, base + "/secret.vxa") ? base + "/secret.vxa" : QString();
    ASSERT_TRUE(setMode(secret, 0600));
    const QString locked = fx.mkdir(base + "/locked");
    fx.writeFile(locked + "/inside", "inside");
    ASSERT_TRUE(setMode(locked, 0700));

    // The expected reasons come from strerror instead of being spelled out, so they follow the
    // wording of the C library in use.
    const QString noSuchFile = QString::fromLocal8Bit(std::strerror(ENOENT));
    const QString denied = QString::fromLocal8Bit(std::strerror(EACCES));
    // Each row gives a name, the arguments, the status and a part of the error. When vxa create
    // cannot take an input, it reports it as left out, followed by the system's reason, and exits
    // with 1 if that was all it was given.
    const QList<Case> cases{
        // Missing inputs.
        {"md5 of nothing", {"md5", missing}, 1, noSuchFile},
        {"vxa info of nothing", {"vxa", "info", missing}, 1, noSuchFile},
        {"vxa restore of nothing", {"vxa", "restore", missing, dest}, 1, noSuchFile},
        {"vxa restore into nothing", {"vxa", "restore", archive, missing}, 1, noSuchFile},
        {"vxa create of nothing", {"vxa", "create", base + "/a.vxa", missing}, 1, "left out: " + noSuchFile},
        {"dmg info of nothing", {"dmg", "info", missing}, 1, noSuchFile},
        {"dmg restore of nothing", {"dmg", "restore", missing, dest}, 1, noSuchFile},
        {"arch of nothing", {"arch", missing}, 1, noSuchFile},
        {"strip-arch of nothing", {"strip-arch", missing, "i386"}, 1, noSuchFile},
        {"type of nothing", {"type", missing}, 1, noSuchFile},
        {"describe nothing", {"describe", missing}, 1, noSuchFile},
        {"delete nothing", {"fileop", "delete", missing}, 1, noSuchFile},
        {"delete nothing in a batch",
         {"fileop", "--options", "0", "delete", missing, missing + "2"},
         1,
         noSuchFile},
        {"copy nothing", {"fileop", "copy", missing, base + "/copy"}, 1, noSuchFile},
        // Unreadable inputs.
        {"md5 of a secret", {"md5", secret}, 1, denied, true},
        {"vxa info of a secret", {"vxa", "info", secret}, 1, denied, true},
        {"vxa restore of a secret", {"vxa", "restore", secret, dest}, 1, denied, true},
        {"vxa create of a locked folder",
         {"vxa", "create", base + "/b.vxa", locked},
         1,
         "left out: " + denied,
         true},
        {"dmg info of a secret", {"dmg", "info", secret}, 1, denied, true},
        {"arch of a secret", {"arch", secret}, 1, denied, true},
        // Inputs of the wrong kind.
        {"md5 of a folder", {"md5", folder}, 1, QString::fromLocal8Bit(std::strerror(EISDIR))},
        {"vxa info of text", {"vxa", "info", text}, 1, "not a vxa archive"},
        {"vxa restore of text", {"vxa", "restore", text, dest}, 1, "not a vxa archive"},
        {"vxa restore into a file",
         {"vxa", "restore", archive, text},
         1,
         QString::fromLocal8Bit(std::strerror(ENOTDIR))},
        {"vxa create of a pipe",
         {"vxa", "create", base + "/c.vxa", fifo},
         1,
         "left out: " + QString::fromLocal8Bit(std::strerror(EOPNOTSUPP))},
        {"vxa create in no folder", {"vxa", "create", missing + "/d.vxa", text}, 1, noSuchFile},
        {"dmg info of text", {"dmg", "info", text}, 1, "the image could not be attached"},
        {"dmg info of a vxa archive", {"dmg", "info", archive}, 1, "a vxa archive"},
        {"arch of text", {"arch", text}, 1, "not a Mach-O file"},
        {"mkdir beneath a file",
         {"fileop", "mkdir", text + "/x"},
         1,
         QString::fromLocal8Bit(std::strerror(ENOTDIR))},
        // Bad usage.
        {"md5 of no file", {"md5"}, 2, {}},
        {"vxa without a command", {"vxa"}, 2, {}},
        {"fileop of an unknown operation", {"fileop", "shred", text}, 2, {}},
        {"arch of two files", {"arch", text, folder}, 2, {}},
        {"an unknown verb", {"frobnicate"}, 2, {}},
        {"search without a name", {"search"}, 2, {}},
        {"search of an unknown name", {"search", "nothing-such"}, 2, "unknown search: nothing-such"},
    };
    for (const Case& c : cases) {
        // Permission bits do not hold root back, so the denied rows mean something only when run
        // as another user. Where the test cannot change user they are passed over, and the other
        // rows still count.
        if (c.asOrdinaryUser && !canDropPrivileges())
            continue;
        const ProbeResult result =
            c.asOrdinaryUser ? runProbeUnprivileged(c.arguments) : runProbe(c.arguments);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(result.exitCode, c.status) << c.what << ": " << result.standardError.toStdString();
        const QStringList errors = errorsOf(result);
        // Bad usage needs an error text too, not only its status, and no single error may be
        // blank.
        EXPECT_FALSE(errors.isEmpty()) << c.what;
        for (const QString& error : errors)
            EXPECT_FALSE(error.trimmed().isEmpty()) << c.what;
        if (!c.reason.isEmpty()) {
            // The reason may stand in any of the errors printed, so they are joined before the
            // search. It need only be contained, as an error may say more than the reason.
            EXPECT_TRUE(errors.join('\n').contains(c.reason))
                << c.what << ": " << errors.join('\n').toStdString() << " lacks " << c.reason.toStdString();
        }
    }
    // Nothing was made where a failed verb would have written.
    EXPECT_EQ(folderEntries(dest), QStringList());
    // The inputs of a.vxa, b.vxa and c.vxa were all left out, so not even an empty archive may
    // remain, and copy had no source.
    for (const char* name : {"/a.vxa", "/b.vxa", "/c.vxa", "/copy"})
        EXPECT_FALSE(QFileInfo::exists(base + name)) << name;
}
