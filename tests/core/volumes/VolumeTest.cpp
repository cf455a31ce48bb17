/*
 * Checks the volume and device models by themselves, with no manager and no mounts. The derived
 * values, used bytes, usage and the backup folder's URL, are worked out from fields set by hand.
 * For copying and archiving, filledVolume() sets the fields and expectSameFields() compares them
 * afterwards. The link from a volume to its device is set by the device's setVolumes(), goes into
 * neither a copy nor an archive, and does not keep the device alive.
 */
#include "core/model/VTRLModelArchiving.h"
#include "core/volumes/VTRLDevice.h"
#include "core/volumes/VTRLVolume.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

TEST(VTRLVolume, SizesAndUsage)
{
    // An empty optional stands for an unknown size, which is not the same as 0: used bytes need
    // both sizes, and usage also needs a total above 0.
    struct Case
    {
        std::optional<quint64> total;
        std::optional<quint64> free;
        std::optional<quint64> used;
        std::optional<double> usage;
    };
    // Used is total less free, and usage is used over total: 100 - 25 = 75 and 75 / 100 = 0.75.
    // The fractions here are exact in binary, so comparing doubles for equality works. The last
    // case uses sizes far beyond 32 bits.
    const Case cases[] = {
        {100, 25, 75, 0.75},
        {100, 100, 0, 0.0},
        {100, 0, 100, 1.0},
        {0, 0, 0, std::nullopt}, // nothing to divide by
        {100, 150, 0, 0.0},      // more free than total: never a huge used count
        {std::nullopt, 25, std::nullopt, std::nullopt},
        {100, std::nullopt, std::nullopt, std::nullopt},
        {quint64(1) << 62, quint64(1) << 61, quint64(1) << 61, 0.5},
    };
    for (const Case& c : cases) {
        VTRLVolume volume;
        volume.setTotalBytes(c.total);
        volume.setFreeBytes(c.free);
        // value_or(0) serves the message alone, where an unknown size prints as 0.
        EXPECT_EQ(volume.usedBytes(), c.used) << c.total.value_or(0) << "/" << c.free.value_or(0);
        EXPECT_EQ(volume.diskUsage(), c.usage) << c.total.value_or(0) << "/" << c.free.value_or(0);
    }
}

TEST(VTRLVolume, BackupFolderURL)
{
    EXPECT_EQ(VTRLVolume::timeMachineBackupDirectoryName(), "Backups.backupdb");
    VTRLVolume volume;
    // Without a URL there is no folder either, rather than a bare "Backups.backupdb".
    EXPECT_TRUE(volume.timeMachineBackupDirectoryURL().isEmpty());
    volume.setURL(QUrl::fromLocalFile("/Volumes/Backup"));
    EXPECT_EQ(volume.timeMachineBackupDirectoryURL(),
              QUrl::fromLocalFile("/Volumes/Backup/Backups.backupdb"));
    // The root already ends in a slash, so joining must not give "//Backups.backupdb".
    volume.setURL(QUrl::fromLocalFile("/"));
    EXPECT_EQ(volume.timeMachineBackupDirectoryURL(), QUrl::fromLocalFile("/Backups.backupdb"));
}

namespace {

// Sets the URL and ten more fields. A field added to the volume belongs here and in
// expectSameFields(), or its loss in a copy or archive would go unnoticed.
std::shared_ptr<VTRLVolume> filledVolume()
{
    auto volume = std::make_shared<VTRLVolume>();
    volume->setURL(QUrl::fromLocalFile("/Volumes/Stick"));
    volume->setBlessed(true);
    volume->setActiveSystemVolume(false);
    volume->setNetworkVolume(false);
    volume->setTotalBytes(8000000000ull);
    volume->setFreeBytes(2000000000ull);
    volume->setTimeMachineVolume(true);
    volume->setDiskImageURL(QUrl::fromLocalFile("/Users/u/disk.img"));
    volume->setIdentifier("loop3");
    volume->setUuid("0a1b2c3d-4e5f-4071-8293-a4b5c6d7e8f9");
    volume->setSourceURL(QUrl::fromLocalFile("/Volumes/Stick"));
    return volume;
}

// Uses EXPECT throughout, so one run reports each field that differs. The device is left out, as
// it is meant to differ.
void expectSameFields(const VTRLVolume& a, const VTRLVolume& b)
{
    EXPECT_EQ(a.url(), b.url());
    EXPECT_EQ(a.blessed(), b.blessed());
    EXPECT_EQ(a.activeSystemVolume(), b.activeSystemVolume());
    EXPECT_EQ(a.networkVolume(), b.networkVolume());
    EXPECT_EQ(a.totalBytes(), b.totalBytes());
    EXPECT_EQ(a.freeBytes(), b.freeBytes());
    EXPECT_EQ(a.timeMachineVolume(), b.timeMachineVolume());
    EXPECT_EQ(a.diskImageURL(), b.diskImageURL());
    EXPECT_EQ(a.identifier(), b.identifier());
    EXPECT_EQ(a.uuid(), b.uuid());
    EXPECT_EQ(a.sourceURL(), b.sourceURL());
}

} // namespace

TEST(VTRLVolume, CopiesKeepEverythingButTheDevice)
{
    auto volume = filledVolume();
    auto device = std::make_shared<VTRLDevice>();
    device->setIdentifier("loop3");
    // Also sets the volume's link back to the device; without it the null check on the copy would
    // prove nothing.
    device->setVolumes({volume});
    ASSERT_EQ(volume->device(), device);

    auto copy = VTRLCopyOf(*volume);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, volume);
    expectSameFields(*copy, *volume);
    EXPECT_EQ(copy->device(), nullptr);
    // The original has a device and the copy has none, so equality must not take the device into
    // account.
    EXPECT_TRUE(copy->isEqual(volume));
}

TEST(VTRLVolume, ArchivesItsTenFieldsButNotTheDevice)
{
    auto volume = filledVolume();
    auto device = std::make_shared<VTRLDevice>();
    // The volume has a device when it is archived, so its absence afterwards comes from the
    // archiving.
    device->setVolumes({volume});
    const QByteArray data = VTRLModelArchiving::archivedData(volume);
    ASSERT_FALSE(data.isEmpty());
    auto back = VTRLModelArchiving::unarchivedRoot<VTRLVolume>(data);
    ASSERT_TRUE(back);
    // Compares addresses: the object must come back with the volume's own class and not that of a
    // base.
    EXPECT_EQ(&back->modelClass(), &VTRLVolume::staticModelClass());
    expectSameFields(*back, *volume);
    EXPECT_EQ(back->device(), nullptr);

    // The archive holds the volume's own keys beside the path's, and no device.
    const QVariant plist = platform::PropertyList::fromData(data);
    QStringList keys;
    // The archive keeps its objects in one flat list, so the volume's entry is found by a key of
    // its own, uuid.
    for (const QVariant& object : plist.toMap().value("$objects").toList())
        if (object.toMap().contains("uuid"))
            keys = object.toMap().keys();
    for (const char* key : {"blessed", "activeSystemVolume", "networkVolume", "totalBytes", "freeBytes",
                            "timeMachineVolume", "identifier", "diskImageURL", "uuid", "sourceURL", "url"})
        EXPECT_TRUE(keys.contains(QLatin1String(key))) << key;
    EXPECT_FALSE(keys.contains("device"));

    // Unknown values stay unknown.
    auto empty = VTRLModelArchiving::unarchivedRoot<VTRLVolume>(
        VTRLModelArchiving::archivedData(std::make_shared<VTRLVolume>()));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->blessed().has_value());
    EXPECT_FALSE(empty->totalBytes().has_value());
    // Null and not merely empty: a QString tells the two apart, and the archive has to keep the
    // difference.
    EXPECT_TRUE(empty->uuid().isNull());
}

TEST(VTRLDevice, OwnsEachVolumeOnceAndIsTheirDevice)
{
    auto a = std::make_shared<VTRLVolume>();
    a->setURL(QUrl::fromLocalFile("/Volumes/B"));
    auto b = std::make_shared<VTRLVolume>();
    b->setURL(QUrl::fromLocalFile("/Volumes/A"));
    // A separate object with the same URL as b, so the device has to tell volumes apart by value
    // and not by pointer.
    auto sameAsB = std::make_shared<VTRLVolume>();
    sameAsB->setURL(QUrl::fromLocalFile("/Volumes/A"));
    auto device = std::make_shared<VTRLDevice>();
    EXPECT_TRUE(device->identifier().isNull());
    EXPECT_TRUE(device->volumes().isEmpty());
    device->setIdentifier("sdb");
    // Four entries go in and two stay: sameAsB repeats b, and the null is dropped.
    device->setVolumes({a, b, sameAsB, nullptr});
    ASSERT_EQ(device->volumes().size(), 2);
    EXPECT_EQ(device->volumes()[0]->url().path(), "/Volumes/A"); // ordered by URL
    EXPECT_EQ(a->device(), device);
    EXPECT_EQ(b->device(), device);
    // The device is not owned by its volumes.
    std::weak_ptr<VTRLDevice> weak = device;
    // Lets go of the test's own reference. If a or b held the device strongly, it would live on
    // and the weak pointer would not expire.
    device.reset();
    EXPECT_TRUE(weak.expired());
    // The volume outlives its device and then answers null instead of pointing at a destroyed
    // object.
    EXPECT_EQ(a->device(), nullptr);
}
