// What the reader makes of archives: written ones, and crafted or damaged ones.
#include "core/archives/VTRLArchive.h"

#include "tests/core/archives/ArchiveBytes.h"
#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

using ArchiveBytes::Builder;

namespace {

// A null entry, a file or a folder without that name all give null, since the cast of a null
// pointer is null too. With several children of one name the first in the list is returned.
std::shared_ptr<VTRLPathEntry> child(const std::shared_ptr<VTRLPathEntry>& entry, const QString& name)
{
    const auto directory = std::dynamic_pointer_cast<VTRLDirectoryEntry>(entry);
    if (!directory)
        return nullptr;
    for (const auto& c : directory->children()) {
        if (c->filename() == name)
            return c;
    }
    return nullptr;
}

// Does not check that loading worked: a damaged or foreign file still gives an archive object, so
// callers ask loaded() or look at the entries.
std::shared_ptr<VTRLArchive> loaded(const QString& path)
{
    auto archive = std::make_shared<VTRLArchive>(QUrl::fromLocalFile(path));
    archive->load();
    return archive;
}

// The mode carries the file type in its high bits: the default 0100644 is a regular file with
// permissions 0644. Callers pass 040755 for a folder and 0120777 for a link.
Builder::Item item(const QByteArray& path, quint16 mode = 0100644)
{
    Builder::Item i;
    i.path = path;
    i.mode = mode;
    return i;
}

} // namespace

TEST(VTRLArchiveReader, ReadsBackWhatWasWritten)
{
    FixtureTree fixture;
    const QString top = fixture.mkdir(fixture.base() + "/Top");
    fixture.writeFile(top + "/empty");
    // This and the next file lie on either side of a piece boundary at 1 MiB: 1048576 bytes fill
    // one piece exactly, 1048577 spill a single byte into a second.
    fixture.writeFile(top + "/one-mib", QByteArray(1048576, 'a'));
    fixture.writeFile(top + "/one-mib-and-one", QByteArray(1048577, 'b'));
    fixture.writeFile(top + "/Nested/inner", "inner");
    ASSERT_TRUE(QFile::link(top + "/Nested/inner", top + "/inside-link"));
    ASSERT_TRUE(setMode(top + "/Nested", 0750));
    const QString single = fixture.writeFile(fixture.base() + "/single", "single");
    const QString topLink = fixture.base() + "/top-link";
    ASSERT_TRUE(QFile::link(single, topLink));

    const QString path = fixture.base() + "/out.vxa";
    VTRLArchive writer(QUrl::fromLocalFile(path));
    writer.addURLs({QUrl::fromLocalFile(top), QUrl::fromLocalFile(single), QUrl::fromLocalFile(topLink)});
    ASSERT_TRUE(writer.writeFilesAndInfo(std::nullopt, nullptr));

    const auto archive = loaded(path);
    ASSERT_TRUE(archive->loaded());
    const auto entries = archive->entries();
    ASSERT_EQ(entries.size(), 3);
    // Top level in writing order: contentURLs() is sorted by path.
    EXPECT_EQ(entries[0]->url(), QUrl::fromLocalFile(top));
    EXPECT_EQ(entries[1]->url(), QUrl::fromLocalFile(single));
    EXPECT_EQ(entries[2]->url(), QUrl::fromLocalFile(topLink));

    const auto folder = std::dynamic_pointer_cast<VTRLDirectoryEntry>(entries[0]);
    ASSERT_TRUE(folder);
    // Direct children alone: three files, Nested and the link. The file inside Nested is not among
    // them.
    EXPECT_EQ(folder->children().size(), 5);
    // The size adds up the whole subtree: the 5 are the bytes of Nested/inner, and the empty file
    // adds nothing, which makes 2097158.
    EXPECT_EQ(folder->size(), quint64(1048576 + 1048577 + 5)); // links count 0
    EXPECT_FALSE(folder->parent());
    EXPECT_FALSE(folder->icon().isNull());
    // The mask 0170000 keeps the file type bits and drops the permissions; 0040000 is a folder,
    // and 0120000 further down is a symbolic link.
    EXPECT_EQ(folder->mode() & 0170000, 0040000);
    EXPECT_EQ(folder->userID(), ::getuid());
    EXPECT_EQ(folder->filename(), "Top");
    EXPECT_EQ(folder->localizedFilename(), "Top");
    EXPECT_TRUE(folder->localizedURL().isValid());

    const auto empty = std::dynamic_pointer_cast<VTRLFileEntry>(child(folder, "empty"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 0u);
    // Even a file without bytes has a data chunk in the archive, and that lies behind the
    // archive's header, so its offset cannot be 0.
    EXPECT_GT(empty->chunkOffset(), 0u);
    EXPECT_EQ(empty->parent(), folder);
    EXPECT_TRUE(empty->icon().isNull()); // icons only at the top level
    EXPECT_EQ(child(folder, "one-mib")->size(), 1048576u);
    EXPECT_EQ(child(folder, "one-mib-and-one")->size(), 1048577u);

    const auto nested = child(folder, "Nested");
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->mode() & 07777, 0750);
    EXPECT_EQ(nested->size(), 5u);
    // A folder lists its children by ID, so they are written first and get the lower IDs.
    EXPECT_LT(child(nested, "inner")->chunkID(), nested->chunkID());

    const auto insideLink = std::dynamic_pointer_cast<VTRLLinkEntry>(child(folder, "inside-link"));
    ASSERT_TRUE(insideLink);
    EXPECT_EQ(insideLink->type(), VTRLLinkEntry::kSymbolicLinkType);
    EXPECT_EQ(insideLink->destinationURL(), QUrl::fromLocalFile(top + "/Nested/inner"));
    EXPECT_EQ(insideLink->size(), 0u);
    EXPECT_EQ(insideLink->mode() & 0170000, 0120000);

    const auto link = std::dynamic_pointer_cast<VTRLLinkEntry>(entries[2]);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->destinationURL(), QUrl::fromLocalFile(single));

    // Folders are not counted: the files are empty, one-mib, one-mib-and-one, inner and single,
    // the links inside-link and top-link.
    EXPECT_EQ(VTRLArchive::countEntries(entries), 7u); // five files, two links
    const QList<QUrl> targets = archive->targetURLsOfEntries({folder});
    // Seven again, but other items: the folder itself, its five children and Nested/inner. Folders
    // count here, while single and top-link lie outside the folder asked for.
    EXPECT_EQ(targets.size(), 7);
    EXPECT_EQ(targets.first(), QUrl::fromLocalFile(top));
    EXPECT_TRUE(targets.contains(QUrl::fromLocalFile(top + "/Nested/inner")));
}

TEST(VTRLArchiveReader, LoadsOnceAndOnlyArchives)
{
    FixtureTree fixture;
    Builder b;
    const quint32 id = b.file(item("/a.txt"), "a");
    b.topLevel({id});
    b.info({});
    const QString path = fixture.base() + "/a.vxa";
    ASSERT_TRUE(b.save(path));

    VTRLArchive archive(QUrl::fromLocalFile(path));
    // Constructing the archive reads nothing; the entries come with load().
    EXPECT_TRUE(archive.entries().isEmpty());
    EXPECT_FALSE(archive.loaded());
    archive.load();
    ASSERT_EQ(archive.entries().size(), 1);
    // With the file gone, a second reading would find nothing, so the entry that remains shows
    // that load() returned early.
    QFile::remove(path);
    archive.load(); // already loaded: the file is not read again
    EXPECT_EQ(archive.entries().size(), 1);

    // These 21 bytes are longer than the 8 of an archive's header, so it is the content that gets
    // the file refused, not its length. A new object is needed because the first one keeps its
    // entries.
    fixture.writeFile(path, "not an archive at all");
    const auto other = loaded(path);
    EXPECT_FALSE(other->loaded());
    EXPECT_TRUE(other->entries().isEmpty());
}

// Crafted and damaged archives: each loads without crashing or allocating what the
// file claims, keeps what is sound and drops the rest.
TEST(VTRLArchiveReader, CraftedArchivesYieldOnlyWhatIsSound)
{
    struct Case
    {
        const char* name;
        std::function<QByteArray()> build;
        QStringList expected; // top-level names, with children in brackets
    };
    // Turns the entries into text that can be compared in one go: a file f gives "f", a folder d
    // that holds it gives "d[f]".
    const auto describe = [](const VTRLArchive::EntryList& entries) {
        QStringList names;
        // A std::function, because the lambda calls itself and needs a name with a known type for
        // that. It captures that name by reference, so it must not outlive this call.
        std::function<QString(const std::shared_ptr<VTRLPathEntry>&)> one = [&](const auto& e) {
            QString text = e->filename();
            if (const auto d = std::dynamic_pointer_cast<VTRLDirectoryEntry>(e)) {
                QStringList inner;
                for (const auto& c : d->children())
                    inner.append(one(c));
                // The brackets are added for an empty folder too, so "x[]", a folder that lost its
                // children, differs from a file "x".
                text += "[" + inner.join(',') + "]";
            }
            return text;
        };
        for (const auto& e : entries)
            names.append(one(e));
        return names;
    };
    const QList<Case> cases = {
        {"a folder listing itself",
         [] {
             Builder b;
             const quint32 f = b.file(item("/d/f"), "f");
             // The directory's ID will be f + 6; it lists that ID and f.
             const quint32 d = b.directory(item("/d", 040755), {f + 6, f});
             // The folder names itself before f, so the expected "d[f]" also shows that a refused
             // ID does not end the reading of the list.
             b.topLevel({d});
             return b.bytes();
         },
         {"d[f]"}},
        {"a cycle between two folders",
         [] {
             Builder b;
             const quint32 x = b.directory(item("/x", 040755), {6}); // lists the later folder
             const quint32 y = b.directory(item("/y", 040755), {x});
             // y comes first and takes x as its child. The ID in x's list would close the circle
             // and is dropped, and x's own place at the top is dropped because x already has a
             // parent.
             b.topLevel({y, x});
             return b.bytes();
         },
         {"y[x[]]"}},
        {"an entry listed twice",
         [] {
             Builder b;
             const quint32 f = b.file(item("/d/f"), "f");
             const quint32 d = b.directory(item("/d", 040755), {f, f});
             // Three repeats fall away here: the second f in the folder, f at the top and the
             // second d. An entry stays where it was met first.
             b.topLevel({d, f, d});
             return b.bytes();
         },
         {"d[f]"}},
        {"a child that is not there",
         [] {
             Builder b;
             const quint32 f = b.file(item("/d/f"), "f");
             // f + 1 is the ID of the file's path information, no entry.
             const quint32 d = b.directory(item("/d", 040755), {f + 1, f});
             // The two bad IDs differ in kind: f + 1 is a chunk that exists but is no entry, while
             // 77 is beyond the few chunks written here.
             b.topLevel({d, 77});
             return b.bytes();
         },
         {"d[f]"}},
        {"an unknown chunk type at the top",
         [] {
             Builder b;
             // The header stands before the file, so f is found only if the reader goes on past a
             // type it does not know and still matches IDs to chunks.
             b.chunkHeader(99);
             const quint32 f = b.file(item("/f"), "f");
             b.topLevel({f});
             return b.bytes();
         },
         {"f"}},
        {"a count larger than the list",
         [] {
             Builder b;
             const quint32 f = b.file(item("/f"), "f");
             b.chunkHeader(3);
             // A million IDs of 4 bytes would be 4000000 bytes, but the block that follows holds
             // 4, which is one ID. The list is read as far as it goes.
             b.number32(1000000);
             b.dataBlock(QByteArray(reinterpret_cast<const char*>(&f), 4));
             return b.bytes();
         },
         {"f"}},
        {"a stated length of 2^63",
         [] {
             Builder b;
             const quint32 f = b.file(item("/f"), "f");
             b.chunkHeader(3);
             // The arguments are the inflated length, the stored length and the stored bytes. 2^63
             // is one more than a signed 64-bit number can hold.
             b.rawBlock(quint64(1) << 63, 8, ArchiveBytes::deflated("abcdefgh").left(8));
             b.raw(QByteArray(64, 'x'));
             Q_UNUSED(f)
             return b.bytes();
         },
         {}},
        {"a stored length beyond the end",
         [] {
             Builder b;
             const quint32 f = b.file(item("/f"), "f");
             b.topLevel({f});
             b.chunkHeader(12);
             // Claims 2^40 stored bytes where a single one follows. The top-level list stands
             // before this block, so f is kept.
             b.rawBlock(10, quint64(1) << 40, "x");
             return b.bytes();
         },
         {"f"}},
        {"no top-level list",
         [] {
             Builder b;
             // The file's chunks are sound, but an entry shows at the top only if the list names
             // it.
             b.file(item("/f"), "f");
             return b.bytes();
         },
         {}},
    };
    FixtureTree fixture;
    const QString path = fixture.base() + "/crafted.vxa";
    for (const Case& c : cases) {
        fixture.writeFile(path, c.build());
        const auto archive = loaded(path);
        // Loaded means that the header was recognised, not that the rest is whole, so it holds for
        // the damaged archives too.
        EXPECT_TRUE(archive->loaded()) << c.name;
        EXPECT_EQ(describe(archive->entries()), c.expected) << c.name;
    }
}

TEST(VTRLArchiveReader, TruncationAtAnyByteIsSafe)
{
    Builder b;
    const quint32 f = b.file(item("/d/f"), "file contents");
    const quint32 l = b.link(item("/d/l", 0120777), 2, "/d/f");
    const quint32 d = b.directory(item("/d", 040755), {f, l});
    b.topLevel({d});
    b.info({});
    const QByteArray whole = b.bytes();
    FixtureTree fixture;
    const QString path = fixture.base() + "/cut.vxa";
    // Runs from the empty file to the whole one, both included.
    for (qsizetype length = 0; length <= whole.size(); ++length) {
        fixture.writeFile(path, whole.left(length));
        const auto archive = loaded(path);
        // The information chunk comes last and takes at least 8 bytes of chunk header and 16 of
        // block head. A cut within the last 24 bytes therefore leaves the top-level list whole: of
        // 500 bytes, any length from 476 on.
        const bool complete = length >= whole.size() - 8 - 16; // the information chunk may be cut
        // The header is 8 bytes: 7 do not load, while 8 load as an archive without entries.
        EXPECT_EQ(archive->loaded(), length >= 8) << length;
        if (complete) {
            ASSERT_EQ(archive->entries().size(), 1) << length;
            EXPECT_EQ(std::dynamic_pointer_cast<VTRLDirectoryEntry>(archive->entries()[0])->children().size(),
                      2)
                << length;
        } else {
            // An upper bound, not 0: if the information chunk is longer than 24 bytes, some of
            // these lengths still hold the whole top-level list.
            EXPECT_LE(archive->entries().size(), 1) << length;
        }
    }
}

TEST(VTRLArchiveReader, DeepNestingIsCutAtTheDepthLimit)
{
    Builder b;
    quint32 inner = b.file(item("/f"), "f");
    const int levels = VTRLArchiveFormat::kMaxEntryDepth + 50;
    // Each turn wraps what there is in one more folder. The paths are all the same, as nesting
    // comes from the ID lists and not from the paths.
    for (int i = 0; i < levels; ++i)
        inner = b.directory(item("/d", 040755), {inner});
    b.topLevel({inner});
    FixtureTree fixture;
    const QString path = fixture.base() + "/deep.vxa";
    ASSERT_TRUE(b.save(path));
    const auto archive = loaded(path);
    ASSERT_EQ(archive->entries().size(), 1);
    int depth = 0;
    // Follows the first child downwards and counts the last entry too, since the count goes up
    // after the body. The top entry is level 1: with a limit of 3 there would be 53 folders
    // written and 3 counted, and the file at the bottom is not reached.
    for (auto e = archive->entries()[0]; e; ++depth) {
        const auto d = std::dynamic_pointer_cast<VTRLDirectoryEntry>(e);
        e = d && !d->children().isEmpty() ? d->children()[0] : nullptr;
    }
    EXPECT_EQ(depth, VTRLArchiveFormat::kMaxEntryDepth);
}

// Each field is read up to what its use needs: a longer one is left out unread, so a
// field cannot make the reader inflate, convert and keep megabytes.
TEST(VTRLArchiveReader, FieldsLongerThanTheirUseAreLeftOut)
{
    auto tiff = [](int side) {
        QImage image(side, side, QImage::Format_ARGB32);
        // A new QImage has undefined pixels; one colour throughout makes the image deterministic
        // and lets it compress to little.
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "tiff");
        writer.setCompression(1); // LZW: a large plain image takes a few kilobytes
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda returns
        // bytes.
        EXPECT_TRUE(writer.write(image));
        return bytes;
    };
    const QByteArray longest = "/" + QByteArray(VTRLArchiveFormat::kMaxPathLength - 2, 'p'); // and its NUL
    const QByteArray longestName(VTRLArchiveFormat::kMaxNameLength - 1, 'n');
    // Decoded, 2000 by 2000 pixels of 4 bytes are 16000000 bytes, though the TIFF itself fits the
    // field. This icon is refused for its dimensions, not for the length of its field.
    const QByteArray hugeIcon = tiff(2000);
    ASSERT_LT(hugeIcon.size(), VTRLArchiveFormat::kMaxIconLength) << "within the field, too large to decode";

    Builder b;
    Builder::Item fits = item(longest);
    fits.user = fits.group = longestName;
    fits.icon = tiff(48);
    // One byte more than the fields of the first item, which with their NUL fill the limits
    // exactly.
    Builder::Item over = item(longest + "p");
    over.user = over.group = longestName + "n";
    over.icon = hugeIcon;
    const quint32 a = b.file(fits, "a");
    const quint32 c = b.file(over, "c");
    const quint32 l = b.link(item("/link", 0120777), 2, longest);
    const quint32 m = b.link(item("/other-link", 0120777), 2, longest + "p");
    b.topLevel({a, c, l, m});
    FixtureTree fixture;
    const QString path = fixture.base() + "/long.vxa";
    ASSERT_TRUE(b.save(path));
    const auto archive = loaded(path);
    const auto entries = archive->entries();
    // A field left out does not cost the entry: all four are still there.
    ASSERT_EQ(entries.size(), 4);

    EXPECT_EQ(entries[0]->url().toLocalFile(), QString::fromUtf8(longest));
    EXPECT_EQ(entries[0]->userName(), QString::fromUtf8(longestName));
    EXPECT_EQ(entries[0]->groupName(), QString::fromUtf8(longestName));
    EXPECT_EQ(entries[0]->icon().size(), QSize(48, 48));

    EXPECT_TRUE(entries[1]->url().isEmpty());
    EXPECT_TRUE(entries[1]->filename().isEmpty());
    // Null rather than merely empty: the name was not set at all.
    EXPECT_TRUE(entries[1]->userName().isNull());
    EXPECT_TRUE(entries[1]->groupName().isNull());
    EXPECT_TRUE(entries[1]->icon().isNull());

    const auto fitting = std::dynamic_pointer_cast<VTRLLinkEntry>(entries[2]);
    const auto overlong = std::dynamic_pointer_cast<VTRLLinkEntry>(entries[3]);
    ASSERT_TRUE(fitting && overlong);
    EXPECT_EQ(fitting->destinationURL().toLocalFile(), QString::fromUtf8(longest));
    EXPECT_TRUE(overlong->destinationURL().isEmpty());
}

// What an archive's entries keep is bounded in all: past the budget the reading ends as
// at damage, so a small file cannot make its reader hold gigabytes.
TEST(VTRLArchiveReader, WhatTheEntriesKeepIsBoundedInAll)
{
    // Folders whose ID lists claim `mebibytes` each: a run of zeros deflates a
    // thousandfold, so each costs the file about a thousandth of that.
    auto archive = [](int mebibytes) {
        Builder b;
        const quint32 f = b.file(item("/d/f"), "f");
        QList<quint32> top{f};
        // At 4 bytes an ID, one mebibyte has room for 262144 of them; only the first is set to a
        // real one, f.
        QByteArray list(qsizetype(mebibytes) * 1024 * 1024, '\0');
        std::memcpy(list.data(), &f, sizeof f);
        const QByteArray stored = ArchiveBytes::deflated(list);
        for (int i = 0; i < 2; ++i) {
            // Written chunk by chunk, because the block must be far longer than its count of one
            // ID calls for. It is the length of the block that weighs on the budget, not the
            // count.
            top.append(b.chunkHeader(2));
            b.entryInfo(item("/d" + QByteArray::number(i), 040755));
            b.chunkHeader(6);
            b.number32(1);
            b.rawBlock(quint64(list.size()), quint64(stored.size()), stored);
        }
        b.topLevel(top);
        return b.bytes();
    };
    FixtureTree fixture;
    const QString path = fixture.base() + "/budget.vxa";
    // Were the budget 96 MiB, each list would be 32 and both together 64, which fits. The three
    // entries are f and the two folders; f is listed first at the top, so it stays there.
    fixture.writeFile(path, archive(VTRLArchiveFormat::kMaxKeptLength / (3 * 1024 * 1024)));
    EXPECT_EQ(loaded(path)->entries().size(), 3) << "two lists of a third of the budget";
    // Half the budget and one mebibyte more: of 96 MiB, 49 for each list. The first still fits
    // alone, the second brings the sum to 98.
    fixture.writeFile(path, archive(VTRLArchiveFormat::kMaxKeptLength / (2 * 1024 * 1024) + 1));
    const auto over = loaded(path);
    // Running out of budget ends the reading but does not undo the load, just as with damage
    // behind a good header.
    EXPECT_TRUE(over->loaded());
    EXPECT_TRUE(over->entries().isEmpty())
        << "the second list passes the budget: the reading ends before the top list";
}
