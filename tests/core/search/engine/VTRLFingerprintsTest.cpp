/*
 * Checks the fingerprints by which files and packages are compared for duplicates, on real files
 * written into a fixture tree. They come in steps of rising cost: an identifier from the size or
 * the file names, a preliminary MD5 over leading bytes, and a full MD5 over all bytes; a direct
 * block-by-block comparison of two files is tested as well. Failed reads and listings are injected
 * through static hooks, which have to be cleared again before other tests run. Cancellation goes
 * through an atomic flag that the search context points to, so a test can raise or lower it
 * between two requests.
 */
#include "core/search/engine/VTRLDuplicateFilesSearchContext.h"
#include "core/search/engine/VTRLFileInfo.h"
#include "core/search/engine/VTRLPackageInfo.h"
#include "core/support/VTRLMD5HashGenerator.h"

#include "platform/fs/Alias.h"
#include "platform/fs/DirectoryWalker.h"

#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Unprivileged.h"

#include <QCryptographicHash>
#include <QMap>

#include <gtest/gtest.h>

namespace {

// Gives the digest as lowercase hexadecimal text, the form in which the engine's hashes are
// compared. It uses Qt's own hash and not VTRLMD5HashGenerator, so an expected value does not
// depend on the code under test.
QString md5(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// The flag is handed over by address: it has to outlive the infos built on this context, and a
// test that flips it later changes what those infos see. Null stands for a run without a cancel
// flag.
std::shared_ptr<VTRLDuplicateFilesSearchContext> makeContext(const std::atomic<bool>* cancel = nullptr)
{
    auto context = std::make_shared<VTRLDuplicateFilesSearchContext>();
    context->setCanceled(cancel);
    return context;
}

// Each call makes a context of its own, so two infos have only the files on disk and a flag passed
// to both in common.
VTRLFileInfo fileInfo(const QString& path, const std::atomic<bool>* cancel = nullptr)
{
    return VTRLFileInfo(QUrl::fromLocalFile(path), makeContext(cancel));
}

// A package <folder>/<name>.bundle holding the files (relative path -> bytes).
QString makePackage(const FixtureTree& fx, const QString& folder, const QString& name,
                    const QMap<QString, QByteArray>& files)
{
    const QString package = fx.mkdir(folder + "/" + name + ".bundle");
    // The keys may name folders that do not exist yet, such as Contents/Resources/a.txt, so this
    // relies on writeFile to make the parents.
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        fx.writeFile(package + "/" + it.key(), it.value());
    return package;
}

// The package is listed while the info is constructed. A listing fault or a cancel flag therefore
// has to be set before this call to affect the listing, and may be lifted right after it.
std::shared_ptr<VTRLPackageInfo> packageInfo(const QString& path, const std::atomic<bool>* cancel = nullptr)
{
    return std::make_shared<VTRLPackageInfo>(QUrl::fromLocalFile(path), makeContext(cancel));
}

// With 5000 bytes a.txt is longer than the 4096 bytes per file that a package's preliminary hash
// covers, so a change near its end shows in the full hash alone. The two other files are short
// enough to be covered whole by both hashes.
const QMap<QString, QByteArray> kContents{
    {"Contents/Info.plist", "<plist/>"},
    {"Contents/Resources/a.txt", QByteArray(5000, 'a')},
    {"Contents/Resources/b.txt", "bee"},
};

// Clears both fault hooks when the test is left, also when an ASSERT returns early. The hooks are
// static, so a fault left behind would break reads and listings in the tests that run after it in
// the same process.
struct FaultsOff
{
    ~FaultsOff()
    {
        VTRLMD5HashGenerator::setFileFaultsForTesting({});
        platform::DirectoryWalker::setListingFaultForTesting({});
    }
};

} // namespace

// The files differ at index 99 alone. The identifier is the size as decimal text and the
// preliminary hash covers the first 64 bytes, so both agree for the two files, and only the full
// hash tells them apart.
TEST(VTRLFileInfo, FingerprintsOfFilesAlikeAtTheStartOnly)
{
    FixtureTree fx;
    QByteArray bytes(100, 'x');
    const QString a = fx.writeFile(fx.base() + "/a", bytes);
    bytes[99] = 'y';
    const QString b = fx.writeFile(fx.base() + "/b", bytes);
    VTRLFileInfo infoA = fileInfo(a);
    VTRLFileInfo infoB = fileInfo(b);
    EXPECT_EQ(infoA.identifier(), QString("100"));
    EXPECT_EQ(infoB.identifier(), QString("100"));
    EXPECT_EQ(infoA.preliminaryMD5Hash(), infoB.preliminaryMD5Hash());
    EXPECT_EQ(infoA.preliminaryMD5Hash(), md5(QByteArray(64, 'x')));
    EXPECT_NE(infoA.MD5Hash(), infoB.MD5Hash());
    EXPECT_FALSE(infoA.hasSameContentsAs(infoB));
    VTRLFileInfo copy = fileInfo(fx.writeFile(fx.base() + "/c", QByteArray(100, 'x')));
    EXPECT_TRUE(infoA.hasSameContentsAs(copy));

    // At 22 bytes the file ends before the 64-byte limit: the preliminary hash already covers all
    // of it, and the full hash has to be the same text.
    const QString shortFile = fx.writeFile(fx.base() + "/short", "under sixty-four bytes");
    VTRLFileInfo shortInfo = fileInfo(shortFile);
    EXPECT_EQ(shortInfo.preliminaryMD5Hash(), md5("under sixty-four bytes"));
    EXPECT_EQ(shortInfo.MD5Hash(), shortInfo.preliminaryMD5Hash());
}

TEST(VTRLFileInfo, AnEmptyFileIsNeverReadAndAnUnreadableOneHasNoHash)
{
    FixtureTree fx;
    FaultsOff restore;
    // Every read fails: an empty file must still answer the empty text, without reading.
    VTRLMD5HashGenerator::setFileFaultsForTesting([](const QByteArray&, qint64) { return EIO; });
    VTRLFileInfo empty = fileInfo(fx.writeFile(fx.base() + "/empty", {}));
    EXPECT_EQ(empty.identifier(), QString("0"));
    // The optional holds a value for an empty file, while nullopt further down means that the
    // bytes could not be read. The two answers have to stay distinct.
    EXPECT_EQ(empty.preliminaryMD5Hash(), QString(""));
    EXPECT_EQ(empty.MD5Hash(), QString(""));

    VTRLFileInfo failing = fileInfo(fx.writeFile(fx.base() + "/failing", "some bytes"));
    EXPECT_EQ(failing.preliminaryMD5Hash(), std::nullopt);
    EXPECT_EQ(failing.MD5Hash(), std::nullopt);
    VTRLMD5HashGenerator::setFileFaultsForTesting({});
    EXPECT_EQ(failing.MD5Hash(), md5("some bytes")) << "no hash is kept: a later request reads again";
}

TEST(VTRLFileInfo, AReadErrorMidFileGivesNoFullHash)
{
    FixtureTree fx;
    FaultsOff restore;
    const QString path = fx.writeFile(fx.base() + "/large", QByteArray(200000, 'z'));
    // Offset 0 still reads and later offsets fail, so the file has to be too long for a single
    // read. The preliminary hash needs only 64 bytes from the start and survives; the full hash
    // must come out as nullopt and not as the hash of the part read so far.
    VTRLMD5HashGenerator::setFileFaultsForTesting(
        [](const QByteArray&, qint64 offset) { return offset > 0 ? EIO : 0; });
    VTRLFileInfo info = fileInfo(path);
    EXPECT_EQ(info.preliminaryMD5Hash(), md5(QByteArray(64, 'z')));
    EXPECT_EQ(info.MD5Hash(), std::nullopt);
}

// The flag is up before the info exists. The comparison is with a file of the same bytes and still
// answers false, so a cancelled run does not report a duplicate it has not checked.
TEST(VTRLFileInfo, ACancelledRunGetsNoFullHash)
{
    FixtureTree fx;
    const std::atomic<bool> cancelled{true};
    VTRLFileInfo info = fileInfo(fx.writeFile(fx.base() + "/file", "bytes"), &cancelled);
    EXPECT_EQ(info.MD5Hash(), std::nullopt);
    EXPECT_FALSE(info.hasSameContentsAs(fileInfo(fx.writeFile(fx.base() + "/copy", "bytes"))));
}

// compareContents is given the expected size along with the two paths. A second file that is
// longer or shorter than this size is answered as unreadable, not as different, and the result
// also tells which of the two files was at fault.
TEST(VTRLFileInfo, ComparingContentsSideBySide)
{
    using Comparison = VTRLFileInfo::Comparison;
    FixtureTree fx;
    FaultsOff restore;
    constexpr qsizetype kBlock = VTRLFileInfo::kCompareBlockBytes;
    // Large enough for a first, a middle and a last block.
    const QByteArray base(3 * kBlock + 100, 'm');
    // Index 0 lies in the first block, kBlock + 5 just past it, and size - 1 in the 100 bytes left
    // after three full blocks. A comparison that looked at the two ends only would miss the change
    // in the middle.
    const auto changedAt = [&](qsizetype at) {
        QByteArray bytes = base;
        bytes[at] = 'x';
        return bytes;
    };
    const QString original = fx.writeFile(fx.base() + "/original", base);
    const std::atomic<bool> cancelled{true};
    const struct
    {
        const char* name;
        QByteArray second;          // the second file's bytes; the first is `original`
        bool secondMissing = false; // no second file at all
        VTRLMD5HashGenerator::ReadFault fault;
        const std::atomic<bool>* cancel = nullptr;
        Comparison expected;
    } cases[] = {
        {"a copy", base, false, {}, nullptr, Comparison::Same},
        {"different in the first byte", changedAt(0), false, {}, nullptr, Comparison::Different},
        {"different in a middle block only",
         changedAt(kBlock + 5),
         false,
         {},
         nullptr,
         Comparison::Different},
        {"different in the last byte", changedAt(base.size() - 1), false, {}, nullptr, Comparison::Different},
        {"the second grew since its size was taken",
         base + "tail",
         false,
         {},
         nullptr,
         Comparison::SecondUnreadable},
        {"the second shrank since its size was taken",
         base.left(base.size() - 1),
         false,
         {},
         nullptr,
         Comparison::SecondUnreadable},
        {"the second is gone", {}, true, {}, nullptr, Comparison::SecondUnreadable},
        {"the first fails to read at its end", base, false,
         [](const QByteArray& path, qint64 offset) {
             // The path suffix picks the file that fails and with it the expected side. As &&
             // binds tighter than ?:, both conditions have to hold for EIO; the first block of
             // either file stays readable.
             return path.endsWith("/original") && offset > 0 ? EIO : 0;
         },
         nullptr, Comparison::FirstUnreadable},
        {"the second fails to read past its first block", base, false,
         [](const QByteArray& path, qint64 offset) {
             return path.endsWith("/second") && offset > 0 ? EIO : 0;
         },
         nullptr, Comparison::SecondUnreadable},
        {"cancelled", base, false, {}, &cancelled, Comparison::Cancelled},
    };
    const QString second = fx.base() + "/second";
    for (const auto& c : cases) {
        // All cases share this path, so the file of the case before is removed first; where the
        // second file is to be missing, nothing takes its place.
        QFile::remove(second);
        if (!c.secondMissing)
            fx.writeFile(second, c.second);
        // Set for each case, so an empty fault also clears the one left by the case before.
        VTRLMD5HashGenerator::setFileFaultsForTesting(c.fault);
        EXPECT_EQ(int(VTRLFileInfo::compareContents(QFile::encodeName(original), QFile::encodeName(second),
                                                    quint64(base.size()), c.cancel)),
                  int(c.expected))
            << c.name;
    }
    VTRLMD5HashGenerator::setFileFaultsForTesting({});
    // Here the missing file comes first, so the answer has to name the first side although the
    // other file is readable and has the given size.
    EXPECT_EQ(VTRLFileInfo::compareContents(QFile::encodeName(fx.base() + "/none"),
                                            QFile::encodeName(original), quint64(base.size()), nullptr),
              Comparison::FirstUnreadable);
    const QString shortFile = fx.writeFile(fx.base() + "/short", "abc");
    const QString shortCopy = fx.writeFile(fx.base() + "/short-copy", "abc");
    EXPECT_EQ(
        VTRLFileInfo::compareContents(QFile::encodeName(shortFile), QFile::encodeName(shortCopy), 3, nullptr),
        Comparison::Same);
}

TEST(VTRLPackageInfo, FingerprintsFollowFileNamesDepthsAndContents)
{
    FixtureTree fx;
    const QString base = fx.mkdir(fx.base() + "/packages");
    const auto original = packageInfo(makePackage(fx, base, "Original", kContents));
    const QString identifier = *original->identifier();
    const QString preliminary = *original->preliminaryMD5Hash();
    const QString full = *original->MD5Hash();
    // Info.plist lies one folder deep and gets one colon, the files in Contents/Resources lie two
    // deep and get two. Folders have no line of their own.
    EXPECT_EQ(identifier, md5(":Info.plist\n::a.txt\n::b.txt\n")) << "one line per plain file, ':' per level";
    // A package hash is the MD5 of its files' hexadecimal hashes joined in listing order, not of
    // their raw bytes. Only the part for a.txt differs between the two: 4096 bytes here, all 5000
    // in the full hash.
    EXPECT_EQ(preliminary, md5((md5("<plist/>") + md5(QByteArray(4096, 'a')) + md5("bee")).toUtf8()));
    EXPECT_EQ(full, md5((md5("<plist/>") + md5(QByteArray(5000, 'a')) + md5("bee")).toUtf8()));

    // Each variant starts from a fresh copy of kContents and gets a package of its own. The
    // packages have different names, so the equalities below also show that a package's own name
    // does not count.
    auto with = [&](const QString& name, const std::function<void(QMap<QString, QByteArray>&)>& change) {
        QMap<QString, QByteArray> files = kContents;
        change(files);
        return packageInfo(makePackage(fx, base, name, files));
    };
    const auto dsStore = with("DSStore", [](auto& f) {
        f["Contents/.DS_Store"] = "view settings";
        f["Contents/Resources/.localized"] = "";
    });
    EXPECT_EQ(dsStore->identifier(), identifier);
    EXPECT_EQ(dsStore->MD5Hash(), full) << ".DS_Store and .localized change nothing";
    const auto hidden = with("Hidden", [](auto& f) { f["Contents/.hidden"] = "x"; });
    EXPECT_NE(hidden->identifier(), identifier) << "a hidden file of another name counts";
    // Both files move from Resources to Other and stay two folders deep, so their identifier lines
    // remain "::a.txt" and "::b.txt".
    const auto folderRenamed = with("FolderRenamed", [](auto& f) {
        f["Contents/Other/a.txt"] = f.take("Contents/Resources/a.txt");
        f["Contents/Other/b.txt"] = f.take("Contents/Resources/b.txt");
    });
    EXPECT_EQ(folderRenamed->identifier(), identifier) << "folder names do not count";
    const auto fileRenamed = with(
        "FileRenamed", [](auto& f) { f["Contents/Resources/c.txt"] = f.take("Contents/Resources/b.txt"); });
    EXPECT_NE(fileRenamed->identifier(), identifier);
    // Index 4999 is the last byte of a.txt. The preliminary hash would take the two packages as
    // alike, and only the full one separates them.
    const auto lateByte = with("LateByte", [](auto& f) { f["Contents/Resources/a.txt"][4999] = 'b'; });
    EXPECT_EQ(lateByte->preliminaryMD5Hash(), preliminary) << "beyond the first 4096 bytes";
    EXPECT_NE(lateByte->MD5Hash(), full);

    EXPECT_TRUE(original->hasSameContentsAs(*dsStore));
    EXPECT_TRUE(original->hasSameContentsAs(*folderRenamed));
    EXPECT_FALSE(original->hasSameContentsAs(*lateByte));
    // The renamed file keeps its bytes and its place in the order, a.txt before c.txt, so the
    // names have to take part in the comparison and not the content hashes alone.
    EXPECT_FALSE(original->hasSameContentsAs(*fileRenamed));
}

// Neither a symlink nor an alias is followed to the contents of its target. The symlink
// contributes the path stored in it, the alias the URL of the file it refers to, and the lines
// come in name order although the link was made first.
TEST(VTRLPackageInfo, LinksAndAliasesAreRecordedAndFingerprintedByTheirText)
{
    FixtureTree fx;
    const QString base = fx.mkdir(fx.base() + "/packages");
    const QString target = fx.writeFile(fx.base() + "/target", "target");
    const QString linked = makePackage(fx, base, "Linked", {});
    ASSERT_TRUE(makeSymlink(target, linked + "/link"));
    ASSERT_EQ(platform::Alias::createAlias(linked + "/alias", target), 0);
    const auto links = packageInfo(linked);
    const auto empty = packageInfo(makePackage(fx, base, "Empty", {}));
    // With no files and no links the identifier is the MD5 of no bytes, which any two empty
    // packages share. The missing hashes below are what keeps them from counting as duplicates of
    // each other.
    EXPECT_EQ(empty->identifier(), md5(""));
    EXPECT_EQ(
        links->identifier(),
        md5(("alias -> " + QUrl::fromLocalFile(target).toString() + "\nlink -> " + target + "\n").toUtf8()))
        << "a line per link: its place and its own text";
    EXPECT_EQ(empty->preliminaryMD5Hash(), std::nullopt) << "an empty package has nothing to compare";
    EXPECT_EQ(empty->MD5Hash(), std::nullopt);
    EXPECT_FALSE(empty->hasSameContentsAs(*packageInfo(makePackage(fx, base, "AlsoEmpty", {}))));
    ASSERT_EQ(links->packageInfo().size(), 2u);
    // The identifier uses a path for one entry and a URL for the other, but the recorded target is
    // the same file URL for both.
    for (const VTRLPackageInfo::Node& node : links->packageInfo()) {
        EXPECT_EQ(node.kind, VTRLPackageInfo::Node::Kind::Link) << node.name.toStdString();
        EXPECT_EQ(node.target, QUrl::fromLocalFile(target)) << node.name.toStdString();
    }
}

TEST(VTRLPackageInfo, WhatCannotBeReadLeavesThePackageWithoutHashes)
{
    FixtureTree fx;
    FaultsOff restore;
    const QString base = fx.mkdir(fx.base() + "/packages");
    const QString package = makePackage(fx, base, "Package", kContents);

    // A listing that fails part-way.
    platform::DirectoryWalker::setListingFaultForTesting(
        [](std::string_view path) { return path.ends_with("/Resources") ? EIO : 0; });
    const auto unlisted = packageInfo(package);
    platform::DirectoryWalker::setListingFaultForTesting({});
    // The fault is already lifted, yet the failure was recorded during the listing: the package
    // stays incomplete and gives no hashes, although its files could be read now. A hash over the
    // listed part could match a package that holds only that part.
    EXPECT_FALSE(unlisted->isComplete());
    EXPECT_EQ(unlisted->preliminaryMD5Hash(), std::nullopt);
    EXPECT_EQ(unlisted->MD5Hash(), std::nullopt);

    // A read that fails half-way through one of its files.
    const auto info = packageInfo(package);
    // This package was listed before the fault was set, so it is complete. Only a.txt fails, past
    // its start, and that one file costs the whole package its full hash.
    VTRLMD5HashGenerator::setFileFaultsForTesting([](const QByteArray& path, qint64 offset) {
        return path.endsWith("/a.txt") && offset > 0 ? EIO : 0;
    });
    EXPECT_TRUE(info->preliminaryMD5Hash().has_value()) << "the first 4096 bytes still read";
    EXPECT_EQ(info->MD5Hash(), std::nullopt);
}

TEST(VTRLPackageInfo, AFileOnlyItsOwnerCanReadLeavesThePackageWithoutHashes)
{
    // Root reads files whatever their mode bits say, so the checks mean something only when they
    // run as another user.
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root to drop to an unprivileged user";
    FixtureTree fx;
    const QString base = fx.mkdir(fx.base() + "/packages");
    const QString package = makePackage(fx, base, "Package", kContents);
    const QString folder = makePackage(fx, base, "Folder", kContents);
    fx.makeWorldWritable();
    ASSERT_TRUE(setMode(package + "/Contents/Resources/b.txt", 0));
    ASSERT_TRUE(setMode(folder + "/Contents/Resources", 0));
    const int answer = runUnprivileged([&] {
        const auto file = packageInfo(package);
        const auto unlisted = packageInfo(folder);
        // A file of mode 0 can still be listed by name, so the package is complete and has an
        // identifier but no hashes. A folder of mode 0 cannot be listed at all, which leaves the
        // other package incomplete.
        const bool fileOk =
            file->isComplete() && file->identifier() && !file->preliminaryMD5Hash() && !file->MD5Hash();
        const bool folderOk =
            !unlisted->isComplete() && !unlisted->preliminaryMD5Hash() && !unlisted->MD5Hash();
        // One bit for each package, so a result of 3 tells that both went wrong.
        return (fileOk ? 0 : 1) | (folderOk ? 0 : 2);
    });
    EXPECT_EQ(answer, 0) << "1: an unreadable file, 2: an unlistable folder still gave hashes";
}

TEST(VTRLPackageInfo, ACancelledRunGetsEmptyHashesThatAreNotKept)
{
    FixtureTree fx;
    const QString package = makePackage(fx, fx.mkdir(fx.base() + "/packages"), "Package", kContents);
    std::atomic<bool> cancel{true};
    const auto cancelled = packageInfo(package, &cancel);
    EXPECT_TRUE(cancelled->packageInfo().empty()) << "the listing stops at once";
    // A cancelled package answers with a hash that is present but empty, unlike an unreadable one,
    // which answers nullopt.
    EXPECT_EQ(cancelled->preliminaryMD5Hash(), QString(""));
    EXPECT_EQ(cancelled->MD5Hash(), QString(""));

    cancel = false;
    // Listed with the flag down, so this info knows its files. The flag is up only for the first
    // hash request; the second has to read the files and arrive at the hash of a package that was
    // never cancelled.
    const auto again = packageInfo(package, &cancel);
    cancel = true;
    EXPECT_EQ(again->MD5Hash(), QString(""));
    cancel = false;
    EXPECT_EQ(again->MD5Hash(), packageInfo(package)->MD5Hash()) << "the empty text was not kept";
}
