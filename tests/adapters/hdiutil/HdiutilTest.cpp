// vantrel-hdiutil as a program: attaching images built at test time, the links it puts
// right or removes, and the folders it will and will not detach.
#include "adapters/hdiutil/SevenZip.h"
#include "tests/support/DiskImageFixtures.h"
#include "tests/support/FileSystemFixtures.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kTool = QStringLiteral(VANTREL_BIN_DIR "/vantrel-hdiutil");

// Missing parent folders are made and an existing file is replaced. A failed open ends only this
// helper, not the test that called it.
void write(const QString& path, const QByteArray& bytes = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The folder an attach reported: its output up to the NUL that ends the report.
QString reportedFolder(const QByteArray& output)
{
    // NUL ends the report because it is the one byte a path cannot hold; a newline would be
    // ambiguous for the titles tried below.
    EXPECT_TRUE(output.endsWith('\0')) << output.toStdString();
    return QFile::decodeName(output.left(output.indexOf('\0')));
}

class HdiutilTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        const QString missing = diskImageToolsMissing();
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
    }

    QString path(const QString& relative) const { return scratch.filePath(relative); }
    QString volumes() const { return path(QStringLiteral("Volumes")); }

    // "Vol" is the volume's name and also the top folder inside the image, which is why 7-Zip's
    // listings and extractions have paths starting with "Vol/".
    QString build(const QString& content, const QString& name = QStringLiteral("Archive.vxa"))
    {
        QString error;
        EXPECT_TRUE(buildDiskImage(path(content), QStringLiteral("Vol"), path(name), &error))
            << error.toStdString();
        return path(name);
    }

    // `title` is only the wanted name. The tool adds a dash and a suffix of its own, so tests must
    // take the real folder from reportedFolder.
    ProgramResult attach(const QString& image, const QString& title = QStringLiteral("Archive"))
    {
        return runProgram(kTool, {"attach", image, "-mountpoint", volumes() + QLatin1Char('/') + title,
                                  "-quiet", "-private", "-nobrowse", "-readonly"});
    }

    int detach(const QString& mountPoint)
    {
        return runProgram(kTool, {"detach", "-force", "-quiet", mountPoint}).status;
    }

    QTemporaryDir scratch;
};

TEST_F(HdiutilTest, AttachKeepsTheImagesLinksAndRefusesThoseLeavingTheVolume)
{
    write(path("content/Users/u/a.txt"), "a");
    write(path("content/Users/u/tool"), "#!/bin/sh\n");
    // 06755 is set-user-id and set-group-id on top of 0755; the attached copy must come without
    // those two bits.
    ASSERT_TRUE(setMode(path("content/Users/u/tool"), 06755));
    struct Link
    {
        const char* place;
        const char* content;
        bool kept;
    };
    // The links lie two folders below the volume's root, so two steps up reach the root and a
    // third leaves it. "./../../x/../../y" goes up twice to the root, into x, back to the root and
    // then out, so counting only the leading steps would miss it. An absolute target is kept as it
    // is.
    const QList<Link> links{
        {"Users/u/absolute", "/etc/hosts", true},
        {"Users/u/relative", "a.txt", true},
        {"Users/u/up", "../u/a.txt", true},
        {"Users/u/top", "../../Users", true},
        {"Users/u/leaving", "../../../outside", false},
        {"Users/u/far", "../../../../../../etc/passwd", false},
        {"Users/u/dotted", "./../../x/../../y", false},
    };
    for (const Link& link : links)
        ASSERT_TRUE(
            makeSymlink(QString::fromUtf8(link.content), path(QStringLiteral("content/") + link.place)));
    const QString image = build("content");

    const ProgramResult attached = attach(image);
    ASSERT_EQ(attached.status, 0);
    const QString mountPoint = reportedFolder(attached.output);
    EXPECT_EQ(QFileInfo(mountPoint).path(), volumes());
    EXPECT_TRUE(QFileInfo(mountPoint).fileName().startsWith(QLatin1String("Archive-")));
    EXPECT_EQ(modeOf(mountPoint), 0700u);
    EXPECT_EQ(QFile(mountPoint + "/Users/u/a.txt").size(), 1);
    // The mask 07000 covers set-user-id, set-group-id and the sticky bit.
    EXPECT_EQ(modeOf(mountPoint + "/Users/u/tool") & 07000, 0u) << "no set-id bits from an image";
    for (const Link& link : links) {
        SCOPED_TRACE(link.place);
        const QString place = mountPoint + QLatin1Char('/') + QLatin1String(link.place);
        EXPECT_EQ(pathExists(place), link.kept);
        if (link.kept) {
            // A kept link must have its exact text from the image, not a target rewritten to point
            // into the mount point.
            EXPECT_EQ(linkText(place), QString::fromUtf8(link.content));
        }
    }
    EXPECT_EQ(detach(mountPoint), 0);
    EXPECT_EQ(folderEntries(volumes()), QStringList());
}

TEST_F(HdiutilTest, TheReportedFolderDoesNotDependOnTheNamesCharacters)
{
    write(path("content/a.txt"), "a");
    const QString image = build("content");
    // A newline inside or at the end, outer spaces, a backslash, a tab and a non-ASCII letter
    // would each suffer if the report were trimmed, split into lines or escaped.
    for (const QString& title : {QStringLiteral("Ar\nchive"), QStringLiteral("Archive\n"),
                                 QStringLiteral(" Ar chive "), QStringLiteral("Ar\\chive\t\u00e9")}) {
        SCOPED_TRACE(title.toStdString());
        const ProgramResult attached = attach(image, title);
        ASSERT_EQ(attached.status, 0);
        const QString mountPoint = reportedFolder(attached.output);
        EXPECT_EQ(QFileInfo(mountPoint).path(), volumes());
        EXPECT_TRUE(QFileInfo(mountPoint).fileName().startsWith(title + QLatin1Char('-')));
        EXPECT_EQ(fileContents(mountPoint + "/a.txt"), "a");
        // Detaching with the reported path proves that it names the folder exactly, and it empties
        // the parent for the next title.
        EXPECT_EQ(detach(mountPoint), 0);
        EXPECT_EQ(folderEntries(volumes()), QStringList());
    }
}

// An attach killed half-way leaves its working folder; the next attach takes it away,
// and never a folder of an attach that still runs.
TEST_F(HdiutilTest, TheNextAttachSweepsWhatAKilledOneLeft)
{
    write(path("content/a.txt"), "a");
    const QString image = build("content");
    // 7-Zip extracting for ever: it writes part of the volume and waits to be killed.
    write(path("slow-7zz"),
          "#!/bin/sh\n"
          "if [ \"$1\" = x ]; then mkdir -p Vol && echo part > Vol/part && exec sleep 600; fi\n"
          "exec /usr/bin/7zz \"$@\"\n");
    // The script must be executable to be started in place of 7-Zip. Only its "x" command,
    // extraction, gets stuck; other commands go on to the real program, so the attach gets past
    // the listing.
    ASSERT_TRUE(setMode(path("slow-7zz"), 0755));
    // Only the stuck script writes Vol/part, so a finished attach is not counted here.
    const auto staged = [this] {
        QStringList parts;
        for (const QString& name : folderEntries(volumes())) {
            if (QFileInfo::exists(volumes() + '/' + name + "/Vol/part"))
                parts << name;
        }
        return parts;
    };
    // Starts an attach and answers the working folder it made, once 7-Zip wrote into it.
    const auto startStuckAttach = [&](QProcess& process) {
        // The folders already there are noted before the start, so that the new one can be told
        // from a folder left by an earlier attach.
        const QStringList before = staged();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // This variable is set for the one process only; the plain attach() further down uses the
        // real 7-Zip and finishes.
        environment.insert("VANTREL_7ZZ", path("slow-7zz"));
        process.setProcessEnvironment(environment);
        process.start(kTool, {"attach", image, "-mountpoint", volumes() + "/Archive", "-quiet"});
        QString made;
        waitUntil(
            [&] {
                for (const QString& name : staged()) {
                    if (!before.contains(name))
                        made = name;
                }
                // Waiting also stops when the tool ends early. The answer is then empty, which the
                // callers assert against.
                return !made.isEmpty() || process.state() == QProcess::NotRunning;
            },
            60000);
        return made;
    };

    QProcess killed;
    const QString left = startStuckAttach(killed);
    ASSERT_FALSE(left.isEmpty());
    // On Unix this sends SIGKILL, which a process cannot catch, so the tool has no chance to tidy
    // up.
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(60000));
    ASSERT_TRUE(QFileInfo::exists(volumes() + '/' + left + "/Vol/part"))
        << "the killed attach left its folder";

    // Another attach that still runs keeps its folder through the next sweep.
    QProcess running;
    const QString stillRunning = startStuckAttach(running);
    ASSERT_FALSE(stillRunning.isEmpty());

    const ProgramResult next = attach(image);
    ASSERT_EQ(next.status, 0);
    const QString mountPoint = reportedFolder(next.output);
    // Two attaches were started since the kill; whichever of them swept the folder, it must be
    // gone by now.
    EXPECT_FALSE(QFileInfo::exists(volumes() + '/' + left)) << "swept";
    // The comparison is exact: the running attach's folder is there and no other unfinished one
    // is.
    EXPECT_EQ(staged(), QStringList{stillRunning}) << "a running attach keeps its folder";
    running.kill();
    ASSERT_TRUE(running.waitForFinished(60000));

    EXPECT_EQ(detach(mountPoint), 0);
    EXPECT_EQ(attach(image).status, 0); // sweeps the second one
    EXPECT_EQ(staged(), QStringList());
}

TEST_F(HdiutilTest, DetachRemovesOnlyFoldersItMade)
{
    write(path("content/a.txt"), "a");
    const QString image = build("content");
    const QString mountPoint = reportedFolder(attach(image).output);
    ASSERT_TRUE(QFileInfo(mountPoint).isDir());

    // Never made here; made here but later put aside for another folder of the same
    // name; a link in place of a made one.
    const QString foreign = path("Volumes/Foreign");
    // The folder lies where attaches put theirs, so its place alone must not be enough for detach
    // to remove it.
    QDir().mkpath(foreign);
    EXPECT_EQ(detach(foreign), 1);
    EXPECT_TRUE(QFileInfo(foreign).isDir());

    // Renaming keeps the folder attach made, now called "aside", and frees its name. The new
    // folder made under that name has the right path but is a different folder, so detach must
    // refuse it and keep.txt must survive.
    ASSERT_EQ(
        ::rename(QFile::encodeName(mountPoint).constData(), QFile::encodeName(path("aside")).constData()), 0);
    QDir().mkpath(mountPoint);
    write(mountPoint + "/keep.txt", "keep");
    EXPECT_EQ(detach(mountPoint), 1);
    EXPECT_TRUE(QFileInfo::exists(mountPoint + "/keep.txt"));

    // The name has to be free again before a link can take it.
    QDir(mountPoint).removeRecursively();
    ASSERT_TRUE(makeSymlink(path("aside"), mountPoint));
    // The link leads to the very folder attach made. Following it would delete the contents of
    // "aside", so detach must refuse a link even to a genuine folder.
    EXPECT_EQ(detach(mountPoint), 1);
    EXPECT_TRUE(QFileInfo::exists(path("aside/a.txt")));

    // "Volumes/.." is the scratch folder written another way; removing it would take everything
    // the test made.
    for (const QString& other : {QStringLiteral("/"), volumes(), path("Volumes/..")})
        EXPECT_EQ(detach(other), 1) << other.toStdString();
    EXPECT_TRUE(QFileInfo::exists(path("aside/a.txt")));
}

TEST_F(HdiutilTest, FilesThatAreNoDiskImageAttachNothing)
{
    write(path("content/a.txt"), "a");
    write(path("empty.vxa"));
    // The length of 16 is given because the text holds a NUL, at which a plain string would end
    // after "vxa".
    write(path("text.vxa"), QByteArray("vxa\0\1 not really", 16));
    QProcess zip;
    // 7-Zip can read this file, so opening it without an error must not be enough; the name says
    // .vxa but the contents are a zip.
    zip.start("/usr/bin/7zz", {"a", "-tzip", "-bd", path("zip.vxa"), path("content/a.txt")});
    ASSERT_TRUE(zip.waitForFinished(60000));
    for (const QString& name : QStringList{"empty.vxa", "text.vxa", "zip.vxa", "missing.vxa"}) {
        SCOPED_TRACE(name.toStdString());
        const ProgramResult result = attach(path(name));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, QByteArray());
        EXPECT_EQ(folderEntries(volumes()), QStringList()) << "no working folder left behind";
    }
    // As a folder name ".." would lead out of the Volumes folder, so it is refused although the
    // image itself is good.
    const ProgramResult unsafe = attach(build("content"), QStringLiteral(".."));
    EXPECT_EQ(unsafe.status, 1);
}

// 7-Zip ends with status 2 for a damaged image and for links it refused to make; only
// the second may pass, and only for links the listing named.
TEST_F(HdiutilTest, ADamagedImageIsRefusedByListingAndExtraction)
{
    QByteArray big(3 * 1024 * 1024, Qt::Uninitialized); // several chunks of the image
    // The fixed seed gives the same bytes in each run, and random data hardly compresses, so the
    // image stays large. fillRange counts 32-bit words: 3145728 bytes make 786432 of them.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(big.data()),
                                  big.size() / qsizetype(sizeof(quint32)));
    write(path("content/big.bin"), big);
    write(path("content/Users/u/a.txt"), "a");
    ASSERT_TRUE(makeSymlink(QStringLiteral("../u/a.txt"), path("content/Users/u/up")));
    const QString image = build("content");
    const QByteArray good = fileContents(image);

    const auto open = [](const QString& file) {
        return platform::FileDescriptor(::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC));
    };
    // The output folder is emptied first, so files from an earlier extraction cannot affect the
    // next one.
    const auto extractInto = [&](const platform::FileDescriptor& fd, const QSet<QByteArray>& links) {
        QDir(path("out")).removeRecursively();
        QDir().mkpath(path("out"));
        return SevenZip::extract(fd.get(), QFile::encodeName(path("out")), links);
    };
    {
        // The sound image: the one error is the refused link, which the listing names.
        const platform::FileDescriptor fd = open(image);
        const SevenZip::Listing listing = SevenZip::list(fd.get());
        ASSERT_TRUE(listing.ok);
        EXPECT_EQ(listing.links, QSet<QByteArray>{"Vol/Users/u/up"});
        EXPECT_TRUE(extractInto(fd, listing.links));
        // The same image and the same refused link as before; only the empty set of names turns
        // success into failure.
        EXPECT_FALSE(extractInto(fd, {})) << "a refused link the listing did not name";
    }
    for (const int percent : {10, 50, 90}) {
        SCOPED_TRACE(percent);
        QByteArray damaged = good;
        // For an image of 3000000 bytes, 10 percent puts the damage at byte 300000. Even at 90
        // percent the 64 bytes fit, because the random content keeps the image far larger than 640
        // bytes.
        const qsizetype at = damaged.size() * percent / 100;
        for (qsizetype i = at; i < at + 64; ++i)
            damaged[i] = char(damaged[i] ^ 0x5a);
        write(path("damaged.vxa"), damaged);
        const platform::FileDescriptor fd = open(path("damaged.vxa"));
        EXPECT_FALSE(SevenZip::list(fd.get()).ok);
        // The link is named here, so the refusal must come from the damage and not from an
        // unexpected link.
        EXPECT_FALSE(extractInto(fd, {"Vol/Users/u/up"}));
        const ProgramResult attached = attach(path("damaged.vxa"));
        EXPECT_EQ(attached.status, 1);
        EXPECT_EQ(attached.output, QByteArray());
        EXPECT_EQ(folderEntries(volumes()), QStringList());
    }
}

TEST_F(HdiutilTest, MakingImagesIsNotSupported)
{
    const QString sparse = path("New.sparseimage");
    const QString converted = path("New.dmg");
    write(path("Old.vxa"), "old");
    // The arguments are complete command lines for four verbs, so each failure is about the verb
    // and not about something left out.
    const QList<QStringList> runs{
        {"create", "-size", "10485760b", "-quiet", "-type", "SPARSE", "-fs", "HFS+", "-volname", "New",
         sparse},
        {"mount", "-quiet", "-private", "-nobrowse", sparse},
        {"eject", "-quiet", volumes() + "/New"},
        {"convert", path("Old.vxa"), "-o", converted, "-ov", "-quiet", "-format", "UDZO", "-imagekey",
         "zlib-level=9"},
    };
    for (const QStringList& arguments : runs) {
        SCOPED_TRACE(arguments.first().toStdString());
        EXPECT_EQ(runProgram(kTool, arguments).status, 1);
    }
    // Neither output file may appear, and not even the Volumes folder; the old image is all that
    // remains.
    EXPECT_EQ(folderEntries(scratch.path()), QStringList{"Old.vxa"});
}

// An ordinary user attaches an image holding folders and files without write
// permission, and detaching still removes everything.
TEST_F(HdiutilTest, AnOrdinaryUserDetachesReadOnlyContents)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root to become an ordinary user";
    write(path("content/Locked/inner/a.txt"), "a");
    ASSERT_TRUE(setMode(path("content/Locked/inner/a.txt"), 0444));
    ASSERT_TRUE(setMode(path("content/Locked/inner"), 0555));
    // Without write permission on a folder, an ordinary user cannot remove what is in it, even as
    // its owner. Detach therefore has to deal with the modes before deleting. For root they would
    // not matter, which is why the tool runs unprivileged here.
    ASSERT_TRUE(setMode(path("content/Locked"), 0555));
    const QString image = build("content");
    // QTemporaryDir makes its folder for the owner alone. The other user has to reach the image in
    // it and create Volumes there.
    ASSERT_TRUE(setMode(scratch.path(), 0777));
    ASSERT_TRUE(setMode(image, 0644));

    const ProgramResult attached =
        runProgramUnprivileged(kTool, {"attach", image, "-mountpoint", volumes() + "/Archive", "-quiet"});
    ASSERT_EQ(attached.status, 0);
    const QString mountPoint = reportedFolder(attached.output);
    EXPECT_TRUE(QFileInfo::exists(mountPoint + "/Locked/inner/a.txt"));
    EXPECT_EQ(runProgramUnprivileged(kTool, {"detach", "-force", "-quiet", mountPoint}).status, 0);
    EXPECT_EQ(folderEntries(volumes()), QStringList());
}

} // namespace
