// What reading crafted input costs. Each case runs the real reader on a crafted file at
// two sizes, and on a small valid file of the same kind, and bounds the crafted file's
// cost twice: as a multiple of the small valid file's (generous, but far below what the
// faults cost), and as growth over its own smaller size (ten times the input may cost
// about ten times as much, never the hundred times of a quadratic reader). Costs are CPU
// time and heap (CostMeter.h), compared only as ratios, so a slow machine changes no
// verdict.
#include "core/archives/VTRLArchive.h"
#include "core/protection/VTRLSystemPathProtectionManager.h"
#include "core/support/VTRLURLLocalizationCache.h"

#include "platform/fs/FileContents.h"
#include "platform/plist/KeyedArchive.h"
#include "platform/plist/PropertyList.h"

#include "tests/core/archives/ArchiveBytes.h"
#include "tests/core/archives/CostMeter.h"
#include "tests/support/FixtureTree.h"

#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

using namespace platform;

namespace {

// Reads the file as the system does; true when the reader accepts it.
using Reader = std::function<bool(const QString& path)>;

bool readPropertyList(const QString& path)
{
    bool ok = false;
    PropertyList::readFile(path, &ok);
    return ok;
}

bool readKeyedArchive(const QString& path)
{
    const std::optional<QByteArray> bytes = readFileUpTo(path, PropertyList::kMaxPropertyListBytes);
    bool ok = false;
    const QVariant root = KeyedArchive::unarchivedObject(bytes.value_or(QByteArray()), {}, &ok);
    // What was read is saved again as the settings files are: that must not multiply it.
    return ok && !KeyedArchive::archivedData(root).isEmpty();
}

bool readSecurityFile(const QString& path)
{
    // The manager and its tree are released here, within the measured cost.
    VTRLSystemPathProtectionManager manager;
    manager.setSearchURL(QUrl::fromLocalFile(path));
    return manager.loadProtection();
}

bool readArchive(const QString& path)
{
    VTRLArchive archive(QUrl::fromLocalFile(path));
    archive.load();
    return archive.loaded() && !archive.entries().isEmpty();
}

// ---- Inputs -----------------------------------------------------------------------------

// An application's Info.plist declaring `types` document types, each with extensions and
// content types of its own, as large applications declare them.
QVariantMap infoDictionary(int types)
{
    QVariantList documentTypes;
    for (int i = 0; i < types; ++i) {
        const QString n = QString::number(i);
        documentTypes.append(QVariantMap{
            {"CFBundleTypeName", "Document type " + n},
            {"CFBundleTypeRole", "Editor"},
            {"LSHandlerRank", "Alternate"},
            {"CFBundleTypeIconFile", "document" + n + ".icns"},
            {"CFBundleTypeExtensions", QStringList{"ext" + n, "ex" + n + "b", "e" + n + "c"}},
            {"LSItemContentTypes", QStringList{"com.example.document" + n, "public.data"}},
        });
    }
    return QVariantMap{{"CFBundleIdentifier", "com.example.Editor"},
                       {"CFBundleName", "Editor"},
                       {"CFBundleExecutable", "Editor"},
                       {"CFBundleShortVersionString", "1.0"},
                       {"CFBundleDocumentTypes", documentTypes}};
}

QByteArray binaryPlistWithArrayItems(int items)
{
    QStringList types;
    for (int i = 0; i < items; ++i)
        types.append("com.example.type" + QString::number(i));
    QVariantMap info = infoDictionary(1);
    info.insert("UTExportedTypeDeclarations", types);
    return PropertyList::toData(info, PropertyList::Format::Binary);
}

QVariant uid(quint64 value)
{
    return QVariant::fromValue(PropertyList::Uid{value});
}

// Arrays 1 .. levels, each holding the next one twice, the last holding a string twice:
// a few hundred bytes that stand for 2^levels objects once the sharing is undone.
QByteArray sharedKeyedArchive(int levels)
{
    const quint64 leaf = quint64(levels) + 1, arrayClass = quint64(levels) + 2;
    QVariantList objects{"$null"};
    for (int i = 1; i <= levels; ++i) {
        const quint64 next = i < levels ? quint64(i) + 1 : leaf;
        objects.append(
            QVariantMap{{"NS.objects", QVariantList{uid(next), uid(next)}}, {"$class", uid(arrayClass)}});
    }
    objects.append("leaf");
    objects.append(QVariantMap{{"$classname", "NSArray"}, {"$classes", QStringList{"NSArray", "NSObject"}}});
    const QVariantMap archive{{"$archiver", "NSKeyedArchiver"},
                              {"$version", KeyedArchive::kVersion},
                              {"$top", QVariantMap{{"root", uid(1)}}},
                              {"$objects", objects}};
    return PropertyList::toData(archive, PropertyList::Format::Binary);
}

QByteArray securityFile(const QByteArray& entries)
{
    return "Vantrel Security File\n1\n/\n" + entries;
}

QByteArray nestedSecurityFile(int levels)
{
    return securityFile(QByteArray("+\na\n").repeated(levels));
}

// Nested `levels` deep, then a marker that climbs exactly one level above the root.
QByteArray climbingSecurityFile(int levels)
{
    return nestedSecurityFile(levels) + QByteArray::number(levels) + "\nlost\n";
}

ArchiveBytes::Builder::Item archiveItem(const QByteArray& path)
{
    ArchiveBytes::Builder::Item item;
    item.path = path;
    return item;
}

QByteArray archiveWithPathOfComponents(int components)
{
    ArchiveBytes::Builder b;
    b.topLevel({b.file(archiveItem(QByteArray("/a").repeated(components)), "x")});
    return b.bytes();
}

// Entries whose path, user and group name each claim 64 MiB: about 65 KB each in the
// file, since a run of one byte deflates a thousandfold.
QByteArray archiveWithClaimedNames(int entries)
{
    static const QByteArray claimed = ArchiveBytes::Builder::stringOfLength(64 * 1024 * 1024, 'a');
    ArchiveBytes::Builder b;
    QList<quint32> top;
    for (int i = 0; i < entries; ++i) {
        ArchiveBytes::Builder::Item item = archiveItem("/f");
        item.pathBlock = item.userBlock = item.groupBlock = claimed;
        top.append(b.file(item, "x"));
    }
    b.topLevel(top);
    return b.bytes();
}

QByteArray smallArchive()
{
    ArchiveBytes::Builder b;
    const quint32 file = b.file(archiveItem("/Users/me/Documents/notes.txt"), "some notes\n");
    ArchiveBytes::Builder::Item folder = archiveItem("/Users/me/Documents");
    folder.mode = 040755;
    b.topLevel({b.directory(folder, {file})});
    return b.bytes();
}

QByteArray shippedSecurityFile()
{
    QFile file(QStringLiteral(VANTREL_SOURCE_DIR "/core/Resources/ProtectedSystemPaths.vxsf"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ---- The table ----------------------------------------------------------------------------

struct Kind
{
    const char* name;
    Reader read;
    std::function<QByteArray()> smallValidFile;
    std::function<void()> prepare; // before every read, not measured
};

struct Case
{
    const char* name;
    const Kind* kind;
    std::function<QByteArray(int scale)> make;
    int smaller, larger; // two scales, the larger ten times the smaller
    bool acceptedAtLarger;
    double maxTime, maxHeap; // the larger input's cost, in parses of the small valid file
};

// Ten times the input may cost this much more than ten times as much, for cache effects
// and noise; a quadratic reader costs a hundred times as much.
constexpr double kGrowthSlack = 3.0;

} // namespace

TEST(HostileInputCost, CraftedInputCostsLinearTimeAndBoundedMemory)
{
    const Kind propertyList{"property list",
                            readPropertyList,
                            [] { return PropertyList::toData(infoDictionary(2), PropertyList::Format::Xml); },
                            {}};
    const Kind binaryPropertyList{
        "binary property list",
        readPropertyList,
        [] { return PropertyList::toData(infoDictionary(2), PropertyList::Format::Binary); },
        {}};
    const Kind keyedArchive{"keyed archive",
                            readKeyedArchive,
                            [] {
                                return KeyedArchive::archivedData(QVariantMap{
                                    {"name", "Editor"},
                                    {"paths", QVariantList{"/Applications/Editor.app", "/Users/me/Library"}},
                                    {"url", QUrl::fromLocalFile("/Applications/Editor.app")},
                                    {"count", 3}});
                            },
                            {}};
    const Kind security{"security file", readSecurityFile, shippedSecurityFile, {}};
    // The localized-path cache keeps what it learnt: every read starts without it.
    const Kind archive{"vxa archive", readArchive, smallArchive,
                       [] { VTRLURLLocalizationCache::destroyURLLocalizationCache(); }};

    const Case cases[] = {
        // Thousands of times the small file's bytes: thousands of its parses.
        {"a binary Info.plist with 100,000 array items", &binaryPropertyList, binaryPlistWithArrayItems,
         10'000, 100'000, true, 20'000, 10'000},
        {"an XML Info.plist of 4 MB", &propertyList,
         [](int types) { return PropertyList::toData(infoDictionary(types), PropertyList::Format::Xml); },
         700, 7'000, true, 40'000, 10'000},
        {"a vxsf 262,000 levels deep", &security, nestedSecurityFile, 26'200, 262'000, false, 10'000, 10'000},
        // Small files that stood for enormous work or memory: a few parses at most.
        {"a vxa with a 2,000-component path", &archive, archiveWithPathOfComponents, 200, 2'000, true, 100,
         100},
        {"a vxa with a 10,000-component path", &archive, archiveWithPathOfComponents, 1'000, 10'000, true,
         100, 100},
        {"a vxa whose name fields claim 64 MiB", &archive, archiveWithClaimedNames, 1, 10, true, 100, 100},
        {"a keyed archive shared 2^100 ways", &keyedArchive, sharedKeyedArchive, 10, 100, false, 100, 100},
        {"a vxsf that climbs exactly above the root", &security, climbingSecurityFile, 10, 100, false, 100,
         100},
    };

    FixtureTree fixture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Kind& kind = *c.kind;
        const QString unitPath = fixture.writeFile(fixture.base() + "/small", kind.smallValidFile());
        const QString smallerPath = fixture.writeFile(fixture.base() + "/smaller", c.make(c.smaller));
        const QByteArray largerInput = c.make(c.larger);
        const QString largerPath = fixture.writeFile(fixture.base() + "/larger", largerInput);
        ASSERT_TRUE(kind.read(unitPath)) << "the small " << kind.name << " is valid";
        EXPECT_EQ(kind.read(largerPath), c.acceptedAtLarger);

        // Measured in turns, the least of each kept, so that a burst of load on the
        // machine falls on every input alike rather than on one of them.
        Cost unit{1e9, 0}, smaller{1e9, 0}, larger{1e9, 0};
        for (int round = 0; round < 2; ++round) {
            for (auto [input, cost] :
                 {std::pair{&unitPath, &unit}, {&smallerPath, &smaller}, {&largerPath, &larger}}) {
                const Cost one = measureCost([&] { kind.read(*input); }, kind.prepare);
                cost->cpuSeconds = std::min(cost->cpuSeconds, one.cpuSeconds);
                cost->peakHeapBytes =
                    round == 0 ? one.peakHeapBytes : std::min(cost->peakHeapBytes, one.peakHeapBytes);
            }
        }

        const double scale = double(c.larger) / double(c.smaller);
        const double time = larger.cpuSeconds / unit.cpuSeconds;
        const double heap = double(larger.peakHeapBytes) / double(std::max<qint64>(1, unit.peakHeapBytes));
        // The smaller input is measured against at least the small valid file's cost,
        // so that a reader that refuses it at once does not make growth look steep.
        const double timeGrowth = larger.cpuSeconds / std::max(smaller.cpuSeconds, unit.cpuSeconds);
        const double heapGrowth = double(larger.peakHeapBytes) /
                                  double(std::max({smaller.peakHeapBytes, unit.peakHeapBytes, qint64(1)}));
        std::printf(
            "%-45s %9lld bytes: time %8.1f x, heap %8.1f x the small %s; growth x%.0f input: time %5.1f, "
            "heap %5.1f\n",
            c.name, static_cast<long long>(largerInput.size()), time, heap, kind.name, scale, timeGrowth,
            heapGrowth);
        EXPECT_LE(time, c.maxTime);
        EXPECT_LE(timeGrowth, kGrowthSlack * scale);
        if (heapIsCounted()) {
            EXPECT_LE(heap, c.maxHeap);
            EXPECT_LE(heapGrowth, kGrowthSlack * scale);
        }
    }
}
