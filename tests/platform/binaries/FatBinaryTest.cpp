/*
 * Checks how Mach-O headers are read and how architectures are removed from universal files.
 * Headers built in memory by machofixture go through slicesFromHeader; for removal the same bytes
 * are written to disk, removeArchitectures is run, and its RemoveError is compared together with
 * the file's content and the entries of its folder, where a leftover temporary file would show.
 * The last tests deal with ownership and links and need root, because the outcome depends on who
 * owns the file or the link on the way.
 */
#include "platform/binaries/FatBinary.h"
#include "platform/binaries/MachOArchitectures.h"

#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/LinkedPathFixture.h"
#include "tests/support/MachOFixtures.h"
#include "tests/support/Unprivileged.h"

#include <QDir>
#include <QFile>

#include <QFileInfo>

#include <gtest/gtest.h>

#include <array>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace platform::MachO;
namespace mf = machofixture;

namespace {

// Turns a failed parse into a marker string, so one table can hold accepted and rejected headers
// side by side.
QStringList namesOf(const QByteArray& bytes)
{
    const auto slices = slicesFromHeader(bytes);
    if (!slices)
        return {QStringLiteral("<not Mach-O>")};
    // The names do not come in file order: slices stored as x86_64, i386 are listed as i386,
    // x86_64.
    return architectureNamesOfSlices(*slices);
}

} // namespace

TEST(FatBinary, ListsTheArchitecturesOfHeaders)
{
    QByteArray manyEntries = mf::universal({mf::i386()});
    // The count is a big-endian number in bytes 4 to 7, so changing its lowest byte raises it from
    // 1 to 200.
    manyEntries[7] = char(200); // claims 200 slices; only those within 512 bytes are read
    // Each row feeds raw header bytes to the parser. A thin header gives its CPU type and subtype
    // directly: subtype 0x80000003 must name the same architecture as 3 once the capability bits
    // in its top byte are dropped. The 20-byte row is shorter than even the 28-byte header of a
    // 32-bit Mach-O file.
    const struct
    {
        const char* what;
        QByteArray bytes;
        QStringList names;
    } cases[] = {
        {"universal x86_64 + i386", mf::universal({mf::x86_64(), mf::i386()}), {"i386", "x86_64"}},
        {"universal, header stored little-endian",
         mf::universal({mf::x86_64(), mf::i386()}, true),
         {"i386", "x86_64"}},
        {"thin 64-bit Intel in host order", mf::thin(0x01000007, 3), {"x86_64"}},
        {"thin PowerPC in the other order", mf::thin(18, 10), {"ppc7400"}},
        {"capability bits of the subtype ignored", mf::thin(0x01000007, int32_t(0x80000003)), {"x86_64"}},
        {"64-bit ARM keeps its own name", mf::universal({mf::x86_64(), mf::arm64()}), {"arm64", "x86_64"}},
        {"an unknown 64-bit type shows its family", mf::thin(0x0100000e, 0), {"sparc"}},
        {"text", QByteArray("#!/bin/sh\necho this is not an executable at all\n"), {"<not Mach-O>"}},
        {"20 bytes of header", mf::thin(0x01000007, 3).left(20), {"<not Mach-O>"}},
        {"count capped by the bytes read", manyEntries, {"i386"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(namesOf(c.bytes), c.names) << c.what;

    // A count beyond the bytes read gives (read - 8) / 20 entries, not more.
    const auto capped = slicesFromHeader(manyEntries);
    ASSERT_TRUE(capped);
    // With 512 bytes read this is (512 - 8) / 20 = 25; the 4 bytes left over make no further
    // entry.
    EXPECT_EQ(capped->size(), (kHeaderReadSize - kFatHeaderSize) / kFatArchSize);
}

TEST(FatBinary, SwapsOnlyWholeWordsInsideTheSpan)
{
    std::array<std::byte, 12> bytes{};
    // Fills the array with 1 to 12, so each byte that moves can be told from the others.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = std::byte(i + 1);
    // Of the 7 bytes in the span only the first 4 form a whole word, so 1 2 3 4 becomes 4 3 2 1.
    // Bytes 5 to 7 are an incomplete word and stay, and a change from byte 8 on would mean a write
    // past the span.
    swapHeader(std::span(bytes).first(7));
    const std::array<int, 12> expected{4, 3, 2, 1, 5, 6, 7, 8, 9, 10, 11, 12};
    for (size_t i = 0; i < bytes.size(); ++i)
        EXPECT_EQ(std::to_integer<int>(bytes[i]), expected[i]) << "byte " << i;
}

TEST(FatBinary, FamiliesAreTheGenericEntries)
{
    for (const auto& [name, family] : {std::pair{"ppc7400", "ppc"},
                                       {"ppc970-64", "ppc64"},
                                       {"pentium4", "i386"},
                                       {"x86_64h", "x86_64"},
                                       {"arm64e", "arm64"}}) {
        const ArchitectureInfo* info = architectureInfoFromName(QString::fromLatin1(name));
        ASSERT_NE(info, nullptr) << name;
        // The lookup gets only the CPU type, so the subtype is lost on the way: ppc7400 leads back
        // to ppc, and arm64e to arm64.
        EXPECT_STREQ(genericArchitectureInfo(info->cpuType)->name, family) << name;
    }
}

TEST(FatBinary, RemovingArchitecturesLeavesAValidUniversalFile)
{
    if (!mf::haveLipo())
        GTEST_SKIP() << "llvm-lipo-14 is not installed";
    FixtureTree fx;
    // The lipoAfter text lists the remaining slices in file order, as the external tool reports
    // them, so it also shows that removal does not reorder them. In the last case the slices
    // behind the removed one have to keep valid, aligned offsets.
    const struct
    {
        const char* what;
        QList<mf::Slice> slices;
        QStringList remove;
        QString lipoAfter;
    } cases[] = {
        {"one of three", {mf::x86_64(), mf::ppc(), mf::i386()}, {"ppc"}, "x86_64 i386"},
        {"two, leaving one", {mf::ppc(), mf::ppc7400(), mf::i386()}, {"ppc", "ppc7400"}, "i386"},
        {"the first, with a larger alignment after it",
         {mf::i386(), mf::arm64(), mf::x86_64()},
         {"i386"},
         "arm64 x86_64"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets a folder of its own, bin0, bin1 and so on, so that the listing at the end
        // can demand exactly one entry.
        const QString path =
            fx.writeFile(fx.base() + QStringLiteral("/bin%1/tool").arg(n++), mf::universal(c.slices));
        // An uncommon mode, which a newly created file would not get by chance.
        ASSERT_TRUE(setMode(path, 0751));
        // Some file systems do not take user attributes; the check further down is then left out
        // instead of failing.
        const bool haveAttributes =
            ::setxattr(QFile::encodeName(path).constData(), "user.test", "kept", 4, 0) == 0;

        EXPECT_EQ(removeArchitectures(path, c.remove), RemoveError::None) << c.what;
        EXPECT_EQ(mf::lipoArchitectures(path), c.lipoAfter) << c.what;
        struct stat st
        {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0751u) << c.what;
        if (haveAttributes) {
            // The attribute was stored as 4 bytes without a terminating zero. The zero-filled
            // buffer supplies the end that the string comparison needs.
            char value[8] = {};
            EXPECT_EQ(::getxattr(QFile::encodeName(path).constData(), "user.test", value, sizeof value), 4);
            EXPECT_STREQ(value, "kept");
        }
        EXPECT_EQ(folderEntries(QFileInfo(path).absolutePath()), QStringList{"tool"}) << c.what;
    }
}

TEST(FatBinary, AFailedRemovalLeavesTheOriginalUntouched)
{
    FixtureTree fx;
    QByteArray beyondEnd = mf::universal({mf::x86_64(), mf::i386()});
    // The header takes 8 bytes and the first entry 20, and the size field lies 12 bytes into the
    // second entry, at byte 40. Byte 42 is the third of that big-endian number, so the size
    // becomes at least 0x7f00, or 32512.
    beyondEnd[8 + 20 + 12 + 2] = char(0x7f); // second slice's size far past the end of the file
    // A request is carried out as a whole or not at all: in the second case i386 is present and
    // could go, but arm64 is unknown, so the file keeps both of its slices.
    const struct
    {
        const char* what;
        QByteArray bytes;
        QStringList remove;
        RemoveError error;
    } cases[] = {
        {"every architecture",
         mf::universal({mf::x86_64(), mf::i386()}),
         {"x86_64", "i386"},
         RemoveError::WouldRemoveAll},
        {"a name the file lacks",
         mf::universal({mf::x86_64(), mf::i386()}),
         {"i386", "arm64"},
         RemoveError::UnknownArchitecture},
        {"a thin file", mf::thin(0x01000007, 3, 4096), {"x86_64"}, RemoveError::NotUniversal},
        {"a slice beyond the end", beyondEnd, {"i386"}, RemoveError::Malformed},
        {"text", QByteArray("plain text, no header"), {"i386"}, RemoveError::NotUniversal},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString folder = fx.mkdir(fx.base() + QStringLiteral("/case%1").arg(n++));
        const QString path = fx.writeFile(folder + QStringLiteral("/tool"), c.bytes);
        EXPECT_EQ(removeArchitectures(path, c.remove), c.error) << c.what;
        EXPECT_EQ(fileContents(path), c.bytes) << c.what;
        EXPECT_EQ(folderEntries(folder), QStringList{"tool"}) << c.what;
    }
    EXPECT_EQ(removeArchitectures(fx.base() + QStringLiteral("/missing"), {"i386"}), RemoveError::Missing);
}

TEST(FatBinary, RemovalThroughALinkRewritesItsTarget)
{
    FixtureTree fx;
    const QString target = fx.writeFile(fx.base() + QStringLiteral("/Versions/A/tool"),
                                        mf::universal({mf::x86_64(), mf::ppc()}));
    const QString link = fx.base() + QStringLiteral("/tool");
    // The text is relative, so it is resolved from the folder that holds the link and not from the
    // working directory.
    ASSERT_TRUE(QFile::link(QStringLiteral("Versions/A/tool"), link));
    EXPECT_EQ(removeArchitectures(link, {"ppc"}), RemoveError::None);
    // Putting a new file at the given path would replace the link with a regular file and leave
    // the target with both architectures; this check and the next one rule that out.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(namesOf(fileContents(target)), QStringList{"x86_64"});
}

TEST(FatBinary, AnOwnerThatCannotBeKeptLeavesTheOriginal)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root to make a file another user cannot own";
    FixtureTree fx;
    const QString folder = fx.mkdir(fx.base() + QStringLiteral("/shared"));
    const QByteArray bytes = mf::universal({mf::x86_64(), mf::i386()});
    const QString path = fx.writeFile(folder + QStringLiteral("/tool"), bytes);
    fx.makeWorldWritable(); // the unprivileged user may write the folder, but the file stays root's
    // Others may read the file but not write it. The user can thus make a reduced copy in the
    // folder, but the copy would belong to the user, who cannot give it to root.
    ASSERT_TRUE(setMode(path, 0755));

    // The error is passed back as an int, the type runUnprivileged returns, and compared as one
    // below.
    const int answer = runUnprivileged([&] { return int(removeArchitectures(path, {"i386"})); });
    EXPECT_EQ(answer, int(RemoveError::AttributesNotKept));
    EXPECT_EQ(fileContents(path), bytes);
    EXPECT_EQ(folderEntries(folder), QStringList{"tool"});
}

// Run as root, the removal never acts through a link an ordinary user owns on the way to
// the file: the file behind it stays as it was, and nothing is left beside it. Root's own
// links on the way are followed.
TEST(FatBinary, RootRemovesNothingThroughAUsersLinkOnTheWay)
{
    // Where root tests are required, lacking the rights is a failure, so the test cannot drop out
    // of such a run unnoticed.
    if (!canDropPrivileges()) {
        if (rootTestsRequired())
            FAIL() << "needs root, with links an ordinary user owns";
        GTEST_SKIP() << "needs root, with links an ordinary user owns";
    }
    using Owner = LinkedPathFixture::Owner;
    FixtureTree fx;
    const LinkedPathFixture links(fx.base() + QStringLiteral("/links"));
    const QString tool = links.victim() + QStringLiteral("/tool");
    links.forEachLink([&](Owner owner, LinkedPathFixture::Place place, const std::string& what) {
        // Written anew for each link, since a round through root's link takes the ppc slice away
        // and the next round would then find nothing to remove.
        mf::writeExecutable(tool, mf::universal({mf::x86_64(), mf::ppc()}));
        // Taken after the file is written, so a difference later can only come from the removal.
        const QString before = links.snapshot();
        const RemoveError error =
            removeArchitectures(links.through(owner, place, QStringLiteral("tool")), {"ppc"});
        if (owner == Owner::User) {
            EXPECT_EQ(error, RemoveError::Unreachable) << what;
            EXPECT_EQ(links.snapshot(), before) << what;
        } else {
            EXPECT_EQ(error, RemoveError::None) << what;
            EXPECT_EQ(namesOf(fileContents(tool)), QStringList{"x86_64"}) << what;
        }
    });
}

// A link at the end of the path is followed, as root, only when root owns it, and its
// text is resolved under the same rule as the path.
TEST(FatBinary, RootFollowsOnlyItsOwnLinkAtTheEnd)
{
    if (!canDropPrivileges()) {
        if (rootTestsRequired())
            FAIL() << "needs root, with links an ordinary user owns";
        GTEST_SKIP() << "needs root, with links an ordinary user owns";
    }
    FixtureTree fx;
    const LinkedPathFixture links(fx.base() + QStringLiteral("/links"));
    const QString tool = links.victim() + QStringLiteral("/tool");
    const QString link = links.scratch() + QStringLiteral("/tool");
    // usersLink says who owns the link at the end of the path, followed whether the removal may go
    // through it. In the last case the link is root's, but its text passes through a link the user
    // owns, and that is enough to refuse it.
    const struct
    {
        const char* what;
        QString text;
        bool usersLink;
        bool followed;
    } cases[] = {
        {"the user's link", tool, true, false},
        {"root's link", tool, false, true},
        {"root's relative link", QStringLiteral("../victim/tool"), false, true},
        {"root's link leading through the user's",
         links.through(LinkedPathFixture::Owner::User, LinkedPathFixture::Place::Parent,
                       QStringLiteral("tool")),
         false, false},
    };
    for (const auto& c : cases) {
        links.reset();
        mf::writeExecutable(tool, mf::universal({mf::x86_64(), mf::ppc()}));
        // Removes the link of the previous case, not its target; creating the new one would
        // otherwise fail because the name exists.
        QFile::remove(link);
        ASSERT_TRUE(makeSymlink(c.text, link)) << c.what;
        if (c.usersLink) {
            // lchown changes the owner of the link itself, where chown would follow it and give
            // away the target.
            ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), kUnprivilegedUid, kUnprivilegedGid), 0);
        }
        const QString before = links.snapshot();

        const RemoveError error = removeArchitectures(link, {"ppc"});
        // Followed or refused, the link must still be a link afterwards; only the file behind it
        // may change.
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << c.what;
        if (c.followed) {
            EXPECT_EQ(error, RemoveError::None) << c.what;
            EXPECT_EQ(namesOf(fileContents(tool)), QStringList{"x86_64"}) << c.what;
        } else {
            EXPECT_EQ(error, RemoveError::Unreachable) << c.what;
            EXPECT_EQ(links.snapshot(), before) << c.what;
        }
    }
}
