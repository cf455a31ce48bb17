// The application search paths pane on a fixture mount table: the first run, new volumes
// and the switches that govern them, the folders a user adds and removes, a volume at a new
// mount point, the start-up's wait for open dialogs, and the outline's drawing.
#include "app/dialogs/VTRLMessageDialog.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/kit/tables/VTRLOutlineView.h"
#include "app/kit/tables/VTRLTableColumn.h"
#include "app/preferences/VTRLApplicationSearchPathsDirectoryCell.h"
#include "app/preferences/VTRLApplicationSearchPathsPreferencePaneController.h"
#include "app/preferences/VTRLApplicationSearchPathsVolumeCell.h"
#include "app/preferences/model/ApplicationSearchPaths.h"
#include "core/model/VTRLApplicationBundle.h"
#include "core/search/VTRLApplicationsSearchController.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/search/engine/VTRLPathSearchOperationQueue.h"
#include "core/support/VTRLConfigurationFileAuxiliaries.h"
#include "core/volumes/VTRLVolumeManager.h"
#include "platform/fs/BlockDevices.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/UserDefaults.h"
#include "platform/widgets/VTRLOpenPanel.h"
#include "tests/app/fixtures/DialogFixtures.h"
#include "tests/app/fixtures/PaneTestSeams.h"
#include "tests/support/DebianDesktopFixture.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/MountFixture.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include <QCheckBox>
#include <QDir>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Pane = VTRLApplicationSearchPathsPreferencePaneController;
using platform::UserDefaults;
using SearchVolumes = ApplicationSearchPaths::SearchVolumes;

// The tests write these keys straight into the user defaults, so they have to stay the same as the
// ones the pane reads.
const QString kAutoUpdate = QStringLiteral("AutoUpdateVolumes");
const QString kRecognizeDiskImages = QStringLiteral("RecognizeDiskImages");
const QString kFileName = QStringLiteral("ApplicationSearchPaths");

// Looks the text up by its key, so the expectations follow the string table and do not break when
// a wording changes.
QString text(const char* key)
{
    return KitStrings::localizedString(QString::fromLatin1(key));
}

QUrl fileURL(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

// The local paths of a row's folders, in order.
QStringList folderPaths(const QVariantMap& row)
{
    // Works for the rows the pane holds as well as for rows read back from the file, since each
    // url goes through the same conversion before it becomes a path.
    QStringList paths;
    for (const QVariant& entry : row.value("paths").toList())
        paths << ApplicationSearchPaths::urlValue(entry.toMap().value("url")).toLocalFile();
    return paths;
}

// Reads the file anew on each call, so a test sees what was last written and can compare it with
// the rows the pane holds in memory.
QVariantList storedRows()
{
    return VTRLConfigurationFileAuxiliaries::loadPropertyListFromConfigurationFileWithName(kFileName)
        .toList();
}

// A fixture system (root file system "vda", a home with ~/Applications and
// <root>/Applications), a mount table for further volumes, a temporary folder of its own,
// user defaults of their own, the main window and the dialogs' responder. The pane hands
// its dictionaries to `handed`; it starts only when a test says so.
class SearchPathsPaneTest : public ::testing::Test
{
protected:
    SearchPathsPaneTest()
    {
        // A domain of their own keeps the switches the tests write apart from other defaults; it
        // has to be set before a pane or a test reads a switch.
        UserDefaults::setStandardDomain(QStringLiteral("com.example.searchpaths"));
        QDir().mkpath(tree.base() + "/tmp");
        // Both folders have to exist before the pane starts, because the first run lists them as
        // the startup volume's default folders.
        tree.mkdir(tree.home() + "/Applications");
        tree.mkdir(tree.path("/Applications"));
        // The first delay, 3,600,000, is an hour in milliseconds, far longer than a test, so the
        // pane does not start on its own before startPane() or the test calls start().
        Pane::setStartDelays(60 * 60 * 1000, 10);
        // Each dictionary is appended and none replaced, so a test can count the handings as well
        // as look at the last one. The lambda holds this fixture, so the destructor has to take it
        // out again.
        Pane::setSearchVolumesReceiver([this](const SearchVolumes& volumes) { handed.append(volumes); });
        seams.answerDialogs(PaneTestSeams::Button::Confirm);
    }
    ~SearchPathsPaneTest() override
    {
        // The pane goes first, while the receiver, the volume manager and the defaults it works
        // with are still in place.
        pane.reset();
        VTRLOpenPanel::setTestResponder({});
        Pane::setSearchVolumesReceiver({});
        Pane::setStartDelays(-1, -1);
        VTRLVolumeManager::destroyVolumeManager();
        UserDefaults::setStandardDomain(QString());
    }

    QString volume(const QString& name) const { return tree.path("/Volumes/" + name); }
    // The uuid is computed from the device's major and minor numbers, here 254 and 0 for the root
    // file system, so a test knows it before the pane or the volume manager exists.
    QString rootUUID() const { return platform::BlockDevices::syntheticUUID(254, 0); }

    // A partition sd<letter>1 (8:<minor>) mounted in the volumes folder; answers its uuid.
    QString mountDisk(const QString& name, unsigned minor, int* id = nullptr)
    {
        // The letter is counted from 'a' by the minor number: minor 1 gives "sdb", minor 3 gives
        // "sdd". Within a test each disk needs a minor of its own, as the device name and the uuid
        // both come from it.
        const QString device = QStringLiteral("sd%1").arg(QChar(u'a' + minor));
        mounts.addBlockDevice(device, 8, minor);
        // The mount's id is what a test later needs to move or unmount the volume; the uuid names
        // the device and does not change with the mount point.
        const int mounted = mounts.mount(8, minor, volume(name), "ext4", "/dev/" + device);
        if (id)
            *id = mounted;
        return platform::BlockDevices::syntheticUUID(8, minor);
    }
    // A disk image's volume: loop<n> backed by the file.
    QString mountImage(const QString& name, unsigned n, const QString& image)
    {
        // Loop devices have major number 7, so an image's uuid cannot be that of a disk with the
        // same minor. The backing file is set before the mount, so it is known once the volume
        // shows up.
        const QString device = QStringLiteral("loop%1").arg(n);
        mounts.addBlockDevice(device, 7, n);
        mounts.setLoopBackingFile(device, image);
        mounts.mount(7, n, volume(name), "iso9660", "/dev/" + device);
        return platform::BlockDevices::syntheticUUID(7, n);
    }
    // A volume with a system on it, optionally keeping backups.
    void bless(const QString& name, bool backups = false)
    {
        // The os-release file is what makes a volume count as one with a system. On the first run
        // such a volume is searched, while a disk that has only an Applications folder is listed
        // but left off.
        tree.writeFile(volume(name) + "/etc/os-release", "ID=debian\n");
        tree.mkdir(volume(name) + "/Applications");
        if (backups)
            tree.mkdir(volume(name) + "/Backups.backupdb");
    }
    // A configuration file from an earlier run listing the startup volume, searched whole.
    void storeEarlierRun()
    {
        // With this file in place the pane counts as set up, so a start treats other volumes as
        // new ones to ask about and does not go through the first run. The empty list of folders
        // stands for the whole volume.
        const QVariantList rows = {QVariantMap{{"uuid", rootUUID()},
                                               {"title", "Root"},
                                               {"url", fileURL(tree.root())},
                                               {"mounted", true},
                                               {"activeSystemVolume", true},
                                               {"enabled", true},
                                               {"paths", QVariantList()}}};
        ASSERT_TRUE(VTRLConfigurationFileAuxiliaries::writePropertyList(rows, kFileName));
    }

    // The startup volume's row as a run stored it: its folders, and the default folders it
    // was given (none: stored by an earlier version).
    void storeSystemRow(const QStringList& folders, const std::optional<QStringList>& offered)
    {
        // Each folder is stored with its URL and with its path relative to the volume. On the
        // startup volume a folder in the home is kept relative to the home, as in
        // "~/Applications".
        QVariantList entries;
        for (const QString& folder : folders)
            entries.append(QVariantMap{
                {"url", fileURL(folder)},
                {"relativePath", Pane::relativePathFromURL(fileURL(folder), fileURL(tree.root()), true)}});
        QVariantMap row{{"uuid", rootUUID()}, {"title", "Root"}, {"url", fileURL(tree.root())},
                        {"mounted", true},    {"enabled", true}, {"activeSystemVolume", true},
                        {"paths", entries}};
        // Leaving the key out is not the same as storing an empty list: a row without the key has
        // no record of the default folders it was given.
        if (offered)
            row.insert("offeredDefaultFolders", *offered);
        ASSERT_TRUE(VTRLConfigurationFileAuxiliaries::writePropertyList(QVariantList{row}, kFileName));
    }

    // Builds the pane and loads its views but does not start it, so a test can look at the state
    // before the volumes are read. A pane made earlier is replaced.
    void makePane()
    {
        pane = std::make_unique<Pane>();
        pane->setNibName(QStringLiteral("ApplicationSearchPathsPreferencePane"));
        pane->loadNib();
    }
    // Starts following the volumes and lets the queued new-volume step run, up to the end
    // of its dialog.
    void startPane()
    {
        // A pane that was already made is kept, with the rows it holds. A test that wants the
        // stored file read again has to reset the pane first.
        if (!pane)
            makePane();
        pane->start();
        ASSERT_TRUE(pane->isFollowingVolumes());
        settle();
    }
    void settle()
    {
        // The order matters: before the queued step has run there are no pending dialogs either,
        // so waiting for zero at once would end too early.
        ASSERT_TRUE(serveWhatIsQueued());
        ASSERT_TRUE(waitUntil([this] { return pane->pendingVolumeDialogs() == 0; }));
    }
    // The manager takes in the changed mount table; answers once the pane has seen it.
    void remount(const std::function<bool()>& until)
    {
        // The condition has to be one that does not hold before the change, otherwise the wait
        // ends before the pane has seen the new table. Settling afterwards covers a dialog that
        // the change may bring up.
        VTRLVolumeManager::volumeManager()->session()->refresh();
        ASSERT_TRUE(waitUntil(until));
        settle();
    }

    // The order of the members matters: the mount table and the temporary folder's path are built
    // from the tree, and members are destroyed in reverse, so the tree outlives them all.
    FixtureTree tree;
    MountFixture mounts{tree};
    // Points the temporary folder into the tree, so a test can place a disk image inside it or
    // outside it at will.
    ScopedEnvironment temporary{"TMPDIR", QFile::encodeName(tree.base() + "/tmp")};
    DialogFixture dialogs;
    PaneTestSeams seams;
    QList<SearchVolumes> handed;
    std::unique_ptr<Pane> pane;
};

} // namespace

// The first run's notice names the volumes it set up to be searched, never one it left off.
struct FirstRunNoticeCase
{
    // Becomes the last part of the test's name, so it may hold only letters and digits and has to
    // differ from case to case.
    const char* name;
    QStringList blessed;   // volumes with a system: searched
    QStringList unblessed; // data disks, a sandbox's mount: left off
    const char* title;     // null: no notice
    const char* messageKey;
    QString named;
};

class FirstRunNoticeTest : public SearchPathsPaneTest,
                           public ::testing::WithParamInterface<FirstRunNoticeCase>
{};

TEST_P(FirstRunNoticeTest, NamesTheVolumesSetUp)
{
    const FirstRunNoticeCase& c = GetParam();
    // Counts on across both lists, so no two volumes share a device. For "TwoSetUp" Alpha gets 1,
    // Beta 2 and the sandbox 3.
    unsigned minor = 1;
    for (const QString& name : c.blessed) {
        // The system has to be on the volume before the pane first reads it, as that reading
        // decides whether the volume is searched.
        bless(name);
        mountDisk(name, minor++);
    }
    for (const QString& name : c.unblessed)
        mountDisk(name, minor++);
    startPane();

    EXPECT_TRUE(pane->initialized());
    // Without a title no dialog may have been shown at all, and the return keeps the checks below
    // from reading the first entry of an empty list.
    if (!c.title) {
        EXPECT_TRUE(seams.shownDialogs().isEmpty());
        return;
    }
    ASSERT_EQ(seams.shownDialogs().size(), 1);
    EXPECT_EQ(seams.shownDialogs().first().title, text(c.title));
    // Each text has a single place for a name. One volume goes in as it is, Other, while two are
    // first joined into one piece with each name in quotation marks.
    EXPECT_EQ(seams.shownDialogs().first().message, KitStrings::localizedFormat(c.messageKey, {c.named}));
}

INSTANTIATE_TEST_SUITE_P(
    SearchPathsPaneTest, FirstRunNoticeTest,
    ::testing::Values(FirstRunNoticeCase{"OnlyLeftOff", {}, {"sandbox"}, nullptr, nullptr, {}},
                      FirstRunNoticeCase{"OneSetUp",
                                         {"Other"},
                                         {"sandbox"},
                                         "_APPLICATION_SEARCH_PATH_PREF_PANE_VOLUME_SETUP_TITLE_",
                                         "_APPLICATION_SEARCH_PATH_PREF_PANE_VOLUME_SETUP_MESSGAE_",
                                         "Other"},
                      FirstRunNoticeCase{"TwoSetUp",
                                         {"Alpha", "Beta"},
                                         {"sandbox"},
                                         "_APPLICATION_SEARCH_PATH_PREF_PANE_VOLUMES_SETUP_TITLE_",
                                         "_APPLICATION_SEARCH_PATH_PREF_PANE_VOLUMES_SETUP_MESSGAE_",
                                         "“Alpha”, “Beta”"}),
    [](const ::testing::TestParamInfo<FirstRunNoticeCase>& info) { return std::string(info.param.name); });

TEST_F(SearchPathsPaneTest, TheFirstRunSetsUpEveryVolume)
{
    bless("Other");
    bless("Backup", true);
    const QString other = mountDisk("Other", 1);
    const QString backup = mountDisk("Backup", 2);
    const QString data = mountDisk("Data", 3);
    tree.mkdir(volume("Data") + "/Applications"); // a data disk's folders are not its own

    // The value -1 cannot be a number of rows, so a notice that is never shown does not pass for
    // one shown over an empty list.
    int rowsWhenAsked = -1;
    bool fileWhenAsked = false;
    // Records what is there at the moment the notice comes up. All rows have to be in place and
    // the file written by then, so the notice tells of something done and not of something
    // planned.
    seams.answerDialogs([&](const PaneTestSeams::ShownDialog&) {
        rowsWhenAsked = int(pane->volumes().size());
        fileWhenAsked = !storedRows().isEmpty();
        return PaneTestSeams::DialogAnswer{};
    });
    makePane();
    EXPECT_FALSE(pane->initialized());
    startPane();

    // The startup volume at once, the others automatically, then one notice of the one that
    // is searched now.
    ASSERT_EQ(seams.shownDialogs().size(), 1);
    const PaneTestSeams::ShownDialog& notice = seams.shownDialogs().first();
    EXPECT_EQ(notice.title, text("_APPLICATION_SEARCH_PATH_PREF_PANE_VOLUME_SETUP_TITLE_"));
    EXPECT_EQ(notice.message, KitStrings::localizedFormat(
                                  "_APPLICATION_SEARCH_PATH_PREF_PANE_VOLUME_SETUP_MESSGAE_", {"Other"}));
    // A single button marks this as a notice; the question about a new volume has a second one to
    // refuse with.
    EXPECT_EQ(notice.buttons, VTRLMessageDialog::kConfirmButton);
    EXPECT_EQ(notice.confirmButton, text("_CLOSE_"));
    EXPECT_EQ(rowsWhenAsked, 4);
    EXPECT_TRUE(fileWhenAsked);
    EXPECT_TRUE(pane->initialized());

    struct Expected
    {
        QString uuid;
        bool enabled;
        QStringList folders;
    };
    // Other has a system and is searched. Backup has one too but keeps backups, so it is listed
    // with its folder and left off. Data has no system, so its Applications folder is not even
    // listed.
    const Expected expected[] = {
        {rootUUID(), true, {tree.path("/Applications"), tree.home() + "/Applications"}},
        {other, true, {volume("Other") + "/Applications"}},
        {backup, false, {volume("Backup") + "/Applications"}},
        {data, false, {}},
    };
    for (const Expected& e : expected) {
        const QVariantMap row = pane->volumeRow(e.uuid);
        EXPECT_EQ(row.value("enabled").toBool(), e.enabled) << e.uuid.toStdString();
        EXPECT_EQ(folderPaths(row), e.folders) << e.uuid.toStdString();
    }
    EXPECT_EQ(pane->visibleVolumes().size(), 4);

    // The file holds the shown rows without icons or displayed URLs; the search gets what
    // is searched.
    const QVariantList stored = storedRows();
    ASSERT_EQ(stored.size(), 4);
    for (const QVariant& value : stored) {
        const QVariantMap row = value.toMap();
        EXPECT_FALSE(row.contains("icon"));
        for (const QVariant& entry : row.value("paths").toList()) {
            EXPECT_FALSE(entry.toMap().contains("icon"));
            EXPECT_FALSE(entry.toMap().contains("localizedURL"));
        }
    }
    ASSERT_FALSE(handed.isEmpty());
    // Only the rows that are switched on reach the search: Backup and Data are in the file but not
    // in this dictionary.
    const SearchVolumes searched = {
        {rootUUID(), {fileURL(tree.path("/Applications")), fileURL(tree.home() + "/Applications")}},
        {other, {fileURL(volume("Other") + "/Applications")}},
    };
    EXPECT_EQ(handed.last(), searched);
    EXPECT_EQ(Pane::searchVolumes(), handed.last());
}

TEST_F(SearchPathsPaneTest, AutomaticUpdateOffKeepsNewVolumesOutOnceSetUp)
{
    const QString stick = mountDisk("Stick", 1);
    struct Case
    {
        const char* what;
        bool earlierRun;
        bool added;
    };
    const Case cases[] = {
        {"set up before: nothing new, not even the startup volume", true, false},
        {"never set up: added all the same", false, true},
    };
    for (const Case& c : cases) {
        // The file left by the case before would make the pane count as set up, so each case
        // starts without one.
        QFile::remove(VTRLConfigurationFileAuxiliaries::urlForConfigurationFileWithName(kFileName, false)
                          .toLocalFile());
        if (c.earlierRun) {
            // The earlier run knew another startup volume only.
            const QVariantList rows = {QVariantMap{{"uuid", "GONE"},
                                                   {"title", "Gone"},
                                                   {"mounted", true},
                                                   {"activeSystemVolume", true},
                                                   {"enabled", true}}};
            ASSERT_TRUE(VTRLConfigurationFileAuxiliaries::writePropertyList(rows, kFileName));
        }
        UserDefaults::standard().setValue(kAutoUpdate, false);
        // The shown dialogs add up over the cases, so each case compares with the number before
        // its own start.
        const qsizetype asked = seams.shownDialogs().size();
        // Dropping the pane makes startPane() build a new one, which reads the file and the switch
        // as this case left them.
        pane.reset();
        startPane();
        EXPECT_EQ(pane->volumes().contains(rootUUID()), c.added) << c.what;
        EXPECT_EQ(pane->volumes().contains(stick), c.added) << c.what;
        // The stick is added left off: no volume was set up to be searched, so none is told.
        EXPECT_EQ(seams.shownDialogs().size(), asked) << c.what;
    }
}

TEST_F(SearchPathsPaneTest, DiskImagesFollowTheSwitches)
{
    // The two images differ only in where their files lie. With the same switches the first is
    // asked about, and the second, in the temporary folder, is passed over.
    const QString outside = tree.base() + "/images/Tools.img";
    const QString inside = tree.base() + "/tmp/Scratch.img";
    tree.writeFile(outside, "image");
    tree.writeFile(inside, "image");
    struct Case
    {
        const char* what;
        // An invalid QVariant stands for a switch that was never set, which has to count as on and
        // so must stay distinct from false.
        QVariant autoUpdate;
        QVariant recognize;
        QString image;
        PaneTestSeams::Button answer;
        bool asked;
        bool enabled;
    };
    const Case cases[] = {
        {"both switches absent count as on: confirmed",
         {},
         {},
         outside,
         PaneTestSeams::Button::Confirm,
         true,
         true},
        {"denied: listed, not searched", {}, {}, outside, PaneTestSeams::Button::Deny, true, false},
        {"disk images off", true, false, outside, PaneTestSeams::Button::Confirm, false, false},
        {"disk images on but automatic update off", false, true, outside, PaneTestSeams::Button::Confirm,
         false, false},
        {"an image in the temporary folder", {}, {}, inside, PaneTestSeams::Button::Confirm, false, false},
    };
    unsigned n = 0;
    for (const Case& c : cases) {
        // The earlier run makes the image a new volume on a system that is already set up. On a
        // first run volumes are added without a question.
        storeEarlierRun();
        UserDefaults::standard().setValue(kAutoUpdate, c.autoUpdate);
        UserDefaults::standard().setValue(kRecognizeDiskImages, c.recognize);
        const QString uuid = mountImage(QStringLiteral("Image%1").arg(n), n, c.image);
        // From here on n belongs to the next case, which is why the check of the message below
        // names the image with n - 1.
        ++n;
        seams.answerDialogs(c.answer);
        const qsizetype asked = seams.shownDialogs().size();
        pane.reset();
        // The manager is dropped along with the pane, so the next one starts from the mount table
        // that already has this case's image in it.
        VTRLVolumeManager::destroyVolumeManager();
        startPane();
        ASSERT_EQ(seams.shownDialogs().size() - asked, c.asked ? 1 : 0) << c.what;
        if (c.asked) {
            const PaneTestSeams::ShownDialog& question = seams.shownDialogs().last();
            EXPECT_EQ(question.title, text("_APPLICATION_SEARCH_PATH_PREF_PANE_NEW_VOLUME_TITLE_")) << c.what;
            EXPECT_TRUE(question.message.contains(QStringLiteral("Image%1").arg(n - 1)))
                << question.message.toStdString();
            EXPECT_EQ(question.buttons, VTRLMessageDialog::kConfirmButton | VTRLMessageDialog::kDenyButton);
            EXPECT_EQ(question.confirmButton, text("_CONSIDER_"));
            EXPECT_EQ(question.denyButton, text("_CANCEL_"));
        }
        // A volume that was asked about has a row whatever the answer; one passed over has none.
        // After a refusal the row is there, switched off, and the search is not given the volume.
        EXPECT_EQ(pane->volumes().contains(uuid), c.asked) << c.what;
        EXPECT_EQ(pane->volumeRow(uuid).value("enabled").toBool(), c.enabled) << c.what;
        EXPECT_EQ(Pane::searchVolumes().contains(uuid), c.enabled) << c.what;
        // The image of this case was mounted last. Unmounting it leaves the next case with only
        // its own image, so at most one question can come up.
        mounts.unmount(mounts.mounts().last().id);
    }
}

TEST_F(SearchPathsPaneTest, FoldersNestAndStaySorted)
{
    startPane();
    const QString v = volume("V");
    // This row belongs to the test and is not one of the pane's. addURL() changes it in place, so
    // the steps below build on each other and their order matters.
    QVariantMap row{{"uuid", "V"}, {"url", fileURL(v)}, {"activeSystemVolume", false}};
    const struct
    {
        QString added;
        QStringList folders;
    } steps[] = {
        {"/a/b", {"/a/b"}},
        {"/a/b/c", {"/a/b"}}, // inside a listed folder: nothing
        {"/a/d", {"/a/b", "/a/d"}},
        {"/a", {"/a"}}, // a parent replaces its children
        {"/B", {"/a", "/B"}},
        {"/c", {"/a", "/B", "/c"}},
        {"/ab", {"/a", "/ab", "/B", "/c"}}, // "/ab" is not inside "/a"
        {"/a", {"/a", "/ab", "/B", "/c"}},  // a listed folder again: still once
        {"/c/", {"/a", "/ab", "/B", "/c"}}, // the same folder spelt with a slash
    };
    // The order ignores case: "/B" comes after "/ab", although a capital letter has the lower
    // character code. Whether a folder lies inside another is decided by whole path components,
    // not by the leading characters.
    for (const auto& step : steps) {
        pane->addURL(fileURL(v + step.added), row);
        QStringList expected;
        for (const QString& folder : step.folders)
            expected << v + folder;
        EXPECT_EQ(folderPaths(row), expected) << step.added.toStdString();
    }
    const QVariantMap first = row.value("paths").toList().first().toMap();
    // The relative path is measured from the volume's own URL, so the mount point is no part of
    // it.
    EXPECT_EQ(first.value("relativePath").toString(), "/a");
}

TEST_F(SearchPathsPaneTest, ChosenFoldersLandOnTheirVolumes)
{
    bless("Backup", true);
    const QString backup = mountDisk("Backup", 1);
    const QString stick = mountDisk("Stick", 2);
    tree.mkdir(volume("Stick") + "/Apps");
    tree.mkdir(tree.path("/opt/tools"));
    // The same folder name on a volume that does not keep backups itself, to show that the panel
    // does not refuse a folder for its name alone.
    tree.mkdir(volume("Stick") + "/old/Backups.backupdb");
    startPane();
    ASSERT_FALSE(pane->volumeRow(stick).value("enabled").toBool());

    // The Open panel, answered: it starts on the selected row's volume and refuses the
    // backup volume's backups only.
    VTRLOutlineView* outline = pane->volumesOutlineView();
    // Where the panel starts follows from the selected row, so the selection has to be made before
    // the panel is opened.
    outline->selectRowIndexes({outline->rowForItem(stick)}, false);
    // The three start out as the opposite of what is expected, so a panel that never came up fails
    // the checks below.
    QUrl startedIn;
    bool backupsEnabled = true;
    bool otherBackupsEnabled = false;
    VTRLOpenPanel::setTestResponder([&](VTRLOpenPanel& panel) {
        startedIn = panel.directoryURL();
        backupsEnabled = panel.isURLEnabled(fileURL(volume("Backup") + "/Backups.backupdb"));
        otherBackupsEnabled = panel.isURLEnabled(fileURL(volume("Stick") + "/old/Backups.backupdb"));
        // The answer holds folders of two volumes, so the pane has to sort each one to the volume
        // it lies on.
        return VTRLOpenPanel::Answer{VTRLOpenPanel::NSModalResponseOK,
                                     {fileURL(volume("Stick") + "/Apps"), fileURL(tree.path("/opt/tools"))}};
    });
    const qsizetype handings = handed.size();
    pane->addSearchPaths();
    ASSERT_TRUE(waitUntil([&] { return handed.size() > handings; }));
    EXPECT_EQ(startedIn, fileURL(volume("Stick")));
    EXPECT_FALSE(backupsEnabled);
    EXPECT_TRUE(otherBackupsEnabled);

    const QVariantMap stickRow = pane->volumeRow(stick);
    EXPECT_EQ(folderPaths(stickRow), QStringList{volume("Stick") + "/Apps"});
    // The volume was off before. Choosing a folder on it switches it on, as the folder would
    // otherwise not be searched.
    EXPECT_TRUE(stickRow.value("enabled").toBool());
    EXPECT_TRUE(folderPaths(pane->volumeRow(rootUUID())).contains(tree.path("/opt/tools")));
    EXPECT_TRUE(outline->isItemExpanded(stick));
    // Two folders on two volumes still make one handing, so the search is not given a dictionary
    // with only half of the choice.
    EXPECT_EQ(handed.size() - handings, 1);
    EXPECT_EQ(handed.last().value(stick), QList<QUrl>{fileURL(volume("Stick") + "/Apps")});
    EXPECT_FALSE(backup.isEmpty());

    // The check boxes: the startup volume's does not change, another's does.
    VTRLTableColumn* enabledColumn = outline->tableColumns().at(1);
    // Done twice, so a refusal that held only the first time would show.
    for (int i = 0; i < 2; ++i) {
        pane->outlineViewSetObjectValueForTableColumnByItem(outline, false, enabledColumn, rootUUID());
        EXPECT_TRUE(Pane::searchVolumes().contains(rootUUID()));
    }
    pane->outlineViewSetObjectValueForTableColumnByItem(outline, false, enabledColumn, stick);
    EXPECT_FALSE(pane->volumeRow(stick).value("enabled").toBool());
    // A volume that is off has no entry in the dictionary at all. An entry with an empty list
    // would mean the opposite, that the whole volume is searched.
    EXPECT_FALSE(Pane::searchVolumes().contains(stick));
    EXPECT_FALSE(handed.last().contains(stick));

    // Removing the selected folder.
    pane->outlineViewSetObjectValueForTableColumnByItem(outline, true, enabledColumn, stick);
    // A folder's item in the outline is the pair of its volume's uuid and its URL as text, while a
    // volume's item is the uuid alone. Both parts have to match for the row to be found.
    const QVariant folder = QStringList{stick, fileURL(volume("Stick") + "/Apps").toString()};
    outline->selectRowIndexes({outline->rowForItem(folder)}, false);
    EXPECT_TRUE(pane->valueForUndefinedKey("selected").toBool());
    EXPECT_TRUE(pane->removeButton()->isEnabled());
    pane->removeSearchPath();
    EXPECT_TRUE(folderPaths(pane->volumeRow(stick)).isEmpty());
    EXPECT_EQ(handed.last().value(stick), QList<QUrl>());
}

TEST_F(SearchPathsPaneTest, AVolumeAtANewMountPointKeepsItsFolders)
{
    storeEarlierRun();
    int id = 0;
    // The id is kept for the move and the unmount below; the uuid is what the pane knows the
    // volume by.
    const QString stick = mountDisk("A", 1, &id);
    tree.mkdir(volume("A") + "/Apps");
    startPane();
    pane->addChosenURLs({fileURL(volume("A") + "/Apps"), fileURL(tree.home() + "/Applications")});
    // Looks only at the first folder, which is enough here because the stored startup row begins
    // without folders. A row without any gives an empty map.
    const auto entryOf = [&](const QString& uuid) {
        return pane->volumeRow(uuid).value("paths").toList().value(0).toMap();
    };
    EXPECT_EQ(entryOf(stick).value("relativePath").toString(), "/Apps");
    EXPECT_EQ(entryOf(rootUUID()).value("relativePath").toString(), "~/Applications");

    // The device stays the same, so the uuid does too, and the pane can tell the volume from a new
    // one. The folder's new URL comes from the new mount point and the kept "/Apps".
    mounts.move(id, volume("B"));
    remount([&] { return pane->volumeRow(stick).value("url").toUrl() == fileURL(volume("B")); });
    EXPECT_EQ(folderPaths(pane->volumeRow(stick)), QStringList{volume("B") + "/Apps"});
    EXPECT_EQ(entryOf(stick).value("relativePath").toString(), "/Apps");
    EXPECT_EQ(handed.last().value(stick), QList<QUrl>{fileURL(volume("B") + "/Apps")});

    // Unmounted: it leaves the outline; the search is not given its folders.
    mounts.unmount(id);
    // The volume's disappearance from the visible rows is what shows that the pane has taken in
    // the unmount, so the handings are only looked at afterwards.
    remount([&] { return !pane->visibleVolumes().contains(stick); });
    EXPECT_FALSE(handed.last().contains(stick));
    EXPECT_FALSE(Pane::searchVolumes().contains(stick));
}

TEST_F(SearchPathsPaneTest, StartWaitsForOpenDialogs)
{
    storeEarlierRun();
    makePane();
    // Both start out as the opposite of what is expected, so a responder that never ran is
    // noticed.
    int attemptsWhileOpen = 0;
    bool followedWhileOpen = true;
    // Runs while the dialog is open. The pane is started from here and has to keep putting off its
    // start until the dialog closes at the end.
    seams.respondToDialogs([&](VTRLDialog& dialog) {
        pane->start();
        // Three attempts show that the pane tries again and does not give up after the first
        // refusal.
        EXPECT_TRUE(waitUntil([&] { return pane->startAttempts() >= 3; }));
        attemptsWhileOpen = pane->startAttempts();
        followedWhileOpen = pane->isFollowingVolumes();
        dialog.close();
    });
    auto dialog = VTRLMessageDialog::dialog();
    dialog->setTitle(QStringLiteral("Busy"));
    // The responder has done its work by the time this returns, so the recorded values can be
    // checked right after it.
    dialog->beginModalForWindow(nullptr);
    EXPECT_GE(attemptsWhileOpen, 3);
    EXPECT_FALSE(followedWhileOpen);
    ASSERT_TRUE(waitUntil([&] { return pane->isFollowingVolumes(); }));
    // Following means the volumes were read once: the startup volume's row is current.
    EXPECT_TRUE(pane->volumeRow(rootUUID()).contains("icon"));
}

TEST_F(SearchPathsPaneTest, EverySaveHandsTheSearchItsDictionaryOnce)
{
    storeEarlierRun();
    const QString stick = mountDisk("Stick", 1);
    // A question that comes up at the start is refused, so Stick begins switched off and switching
    // it on below is a real change to save.
    seams.answerDialogs(PaneTestSeams::Button::Deny);
    startPane();
    VTRLOutlineView* outline = pane->volumesOutlineView();
    VTRLTableColumn* enabledColumn = outline->tableColumns().at(1);
    const qsizetype before = handed.size();
    pane->outlineViewSetObjectValueForTableColumnByItem(outline, true, enabledColumn, stick);
    ASSERT_EQ(handed.size() - before, 1);
    // Both volumes are there with empty lists: neither row names a folder, so each is searched
    // whole.
    EXPECT_EQ(handed.last(), SearchVolumes({{rootUUID(), {}}, {stick, {}}}));

    // The applications search itself: given the dictionary, and unchanged by an equal one.
    Pane::setSearchVolumesReceiver({});
    // With the receiver taken out, the dictionary goes to the shared applications search, which is
    // asked for here to see what arrives.
    auto* search = VTRLBasePathSearchController::controller<VTRLApplicationsSearchController>();
    pane->updateApplicationCacheAdapter();
    EXPECT_EQ(search->searchVolumes(), std::optional<SearchVolumes>(handed.last()));
    pane->updateApplicationCacheAdapter();
    // The second call brought an equal dictionary, which must not set off a new run.
    EXPECT_FALSE(search->isRunning());
    EXPECT_EQ(search->searchVolumes(), std::optional<SearchVolumes>(handed.last()));
    // The fixture's destructor does not drop the search controllers, so the test that used one
    // does it here.
    VTRLPathSearchControllerManager::destroy();
}

TEST_F(SearchPathsPaneTest, TheCheckBoxesShowAndWriteTheSwitches)
{
    // The check boxes read and write the defaults without the pane being started, so no volumes
    // are involved here.
    makePane();
    QCheckBox* autoUpdate = pane->autoUpdateCheckBox();
    QCheckBox* images = pane->recognizeDiskImagesCheckBox();
    // Absent: both on.
    EXPECT_TRUE(autoUpdate->isChecked());
    EXPECT_TRUE(images->isChecked());
    EXPECT_TRUE(Pane::shouldAutomaticallyUpdateVolumes());
    EXPECT_TRUE(Pane::shouldRecognizeDiskImages());
    pane->contentView()->show();
    // A check box reacts only on its box and label, not across its whole width, so the click goes
    // near the left edge and not to the middle.
    QTest::mouseClick(autoUpdate, Qt::LeftButton, {}, QPoint(8, autoUpdate->height() / 2));
    QTest::mouseClick(images, Qt::LeftButton, {}, QPoint(8, images->height() / 2));
    // The values are looked up in the defaults themselves: an off switch has to be stored as
    // false, since one that is absent counts as on.
    EXPECT_EQ(UserDefaults::standard().value(kAutoUpdate), QVariant(false));
    EXPECT_EQ(UserDefaults::standard().value(kRecognizeDiskImages), QVariant(false));
    EXPECT_FALSE(Pane::shouldAutomaticallyUpdateVolumes());

    // Stored values show in a pane made afterwards; disk images count only with the update.
    UserDefaults::standard().setValue(kRecognizeDiskImages, true);
    // The automatic update is still off from the click above. The new pane shows the disk images
    // box ticked as stored, yet the combined answer below is no.
    makePane();
    EXPECT_FALSE(pane->autoUpdateCheckBox()->isChecked());
    EXPECT_TRUE(pane->recognizeDiskImagesCheckBox()->isChecked());
    EXPECT_FALSE(Pane::shouldRecognizeDiskImages());
}

TEST_F(SearchPathsPaneTest, EveryTextOfThePaneIsWritten)
{
    const platform::Bundle application = platform::Bundle::atPath(QStringLiteral(VANTREL_APP_BUNDLE));
    ASSERT_TRUE(application.isValid());
    // The keys are matched letter by letter, so an odd spelling such as MESSGAE has to stay the
    // same here, in the string table and in the code that asks for it.
    const struct
    {
        const char* key;
        bool format;
    } keys[] = {
        {"_APPLICATIONS_SEARCH_PATHS_PREFERENCE_PANE_INFO_", false},
        {"_APPLICATIONS_SEARCH_PATHS_PREFERENCE_PANE_RECOGNIZE_DISK_IMAGES_CHECK_BOX_LABEL_", false},
        {"_APPLICATION_SEARCH_PATH_PREFERENCE_PANE_RECOGNIZE_DISK_IMAGES_CHECK_BOX_TOOLTIP_", false},
        {"_APPLICATIONS_SEARCH_PATHS_PREFERENCE_PANE_CHECK_BOX_TOOLTIP_", false},
        {"_APPLICATIONS_SEARCH_PATHS_PREFERENCE_PANE_DISK_IMAGES_CHECK_BOX_TOOLTIP_", false},
        {"_CONSIDER_", false},
        {"_CANCEL_", false},
        {"_CLOSE_", false},
        {"_APPLICATION_SEARCH_PATH_PREF_PANE_NEW_VOLUME_TITLE_", false},
        {"_APPLICATION_SEARCH_PATH_PREF_PANE_NEW_VOLUME_MESSAGE_", true},
        {"_APPLICATION_SEARCH_PATH_PREF_PANE_NEW_VOLUMES_TITLE_", false},
        {"_APPLICATION_SEARCH_PATH_PREF_PANE_NEW_VOLUMES_MESSAGE_", true},
        {"_APPLICATION_SEARCH_PATH_PREF_PANE_VOLUME_SETUP_TITLE_", false},
        {"_APPLICATION_SEARCH_PATH_PREF_PANE_VOLUME_SETUP_MESSGAE_", true},
        {"_APPLICATION_SEARCH_PATH_PREF_PANE_VOLUMES_SETUP_TITLE_", false},
        {"_APPLICATION_SEARCH_PATH_PREF_PANE_VOLUMES_SETUP_MESSGAE_", true},
    };
    for (const auto& k : keys) {
        const QString key = QString::fromLatin1(k.key);
        const QString value = application.localizedString(key, QString(), QString());
        // A text that is not there could come back empty or as the key itself, so both are ruled
        // out.
        EXPECT_FALSE(value.isEmpty()) << k.key;
        EXPECT_NE(value, key) << k.key;
        // A text with a place for a name needs exactly one, as the pane fills in one piece. A
        // plain text must have none, or the mark would show on screen.
        EXPECT_EQ(value.count(QStringLiteral("%@")), k.format ? 1 : 0) << k.key;
    }
}

TEST(ApplicationSearchPathsCells, RectanglesOfAVolumeRowAndAFolderRow)
{
    // The row is 24 high, so the 18 high icon has 3 above and below: 48 + 3 = 51. The title starts
    // 4 after the icon, 7 + 18 + 4 = 29, and ends 4 before the right edge, 29 + 267 = 296.
    const QRectF volumeRow(0, 48, 300, 24);
    EXPECT_EQ(VTRLApplicationSearchPathsVolumeCell::iconRectForBounds(volumeRow), QRectF(7, 51, 18, 18));
    EXPECT_EQ(VTRLApplicationSearchPathsVolumeCell::titleRectForBounds(volumeRow, 18),
              QRectF(29, 50, 267, 18));
    // The row begins at 20 because a folder is indented below its volume. Its icon fills the
    // height of 16 and sits 6 further in, at 26. The path starts at 26 + 16 + 4 = 46 and ends at
    // 296, level with the titles.
    const QRectF folderRow(20, 72, 280, 16);
    EXPECT_EQ(VTRLApplicationSearchPathsDirectoryCell::iconRectForBounds(folderRow), QRectF(26, 72, 16, 16));
    EXPECT_EQ(VTRLApplicationSearchPathsDirectoryCell::pathRectForBounds(folderRow, 14),
              QRectF(46, 72, 250, 14));
    EXPECT_EQ(VTRLApplicationSearchPathsVolumeCell::titleFont().pixelSize(), 16);
    EXPECT_EQ(VTRLApplicationSearchPathsDirectoryCell::pathFont().pixelSize(), 12);
}

TEST_F(SearchPathsPaneTest, TheOutlineShowsVolumesWithTheirFolders)
{
    storeEarlierRun();
    const QString stick = mountDisk("Stick", 1);
    tree.mkdir(volume("Stick") + "/Apps");
    startPane();
    // One folder for each volume, so the four rows counted below are two volumes and two folders,
    // and both volumes have to be open to reach that number.
    pane->addChosenURLs({fileURL(tree.path("/Applications")), fileURL(volume("Stick") + "/Apps")});
    VTRLOutlineView* outline = pane->volumesOutlineView();
    outline->expandItem(rootUUID());
    pane->contentView()->show();
    ASSERT_TRUE(waitUntilExposed(pane->contentView()));

    // The volumes by title, each followed by its folders; folder rows are 8 less high.
    ASSERT_EQ(outline->numberOfRows(), 4);
    // The startup volume's title comes from the pane, so the test works out which of the two
    // volumes is first.
    const QStringList titles = {pane->volumeRow(rootUUID()).value("title").toString(), "Stick"};
    const QString first = titles[0] < titles[1] ? rootUUID() : stick;
    EXPECT_EQ(outline->itemAtRow(0), QVariant(first));
    EXPECT_EQ(outline->levelForItem(outline->itemAtRow(1)), 1);
    EXPECT_EQ(outline->heightOfRowAtIndex(outline->indexAtRow(0)), 24);
    EXPECT_EQ(outline->heightOfRowAtIndex(outline->indexAtRow(1)), 16);
    EXPECT_FALSE(pane->valueForUndefinedKey("selected").toBool());
    EXPECT_FALSE(pane->removeButton()->isEnabled());
    EXPECT_TRUE(
        pane->contentView()->grab().save(shellReviewFolder() + "/preferences-application-folders.png"));

    // A click on a check box: the stick's turns off; the startup volume's does nothing.
    const auto clickCheckBox = [&](const QString& uuid) {
        // Column 1 holds the check box. The rectangle is looked up at the time of the click, as
        // rows can have moved since the last one.
        const QRect cell = outline->visualRect(outline->indexAtRow(outline->rowForItem(uuid), 1));
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, cell.center());
    };
    const qsizetype handings = handed.size();
    clickCheckBox(stick);
    ASSERT_TRUE(waitUntil([&] { return !pane->volumeRow(stick).value("enabled").toBool(); }));
    EXPECT_EQ(handed.size() - handings, 1);
    EXPECT_FALSE(handed.last().contains(stick));
    clickCheckBox(rootUUID());
    // Nothing is expected to change, so there is no condition to wait for. Serving the queue gives
    // an unwanted change the time to happen before the checks.
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_TRUE(pane->volumeRow(rootUUID()).value("enabled").toBool());
    EXPECT_EQ(handed.size() - handings, 1);
}

namespace {

// Takes the list by value, so the caller's own order is left alone. It is for comparisons where
// the order of the entries says nothing.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

TEST_F(SearchPathsPaneTest, OnALinuxHomeTheFirstRunListsWhatTheProbeLists)
{
    // A stock Debian home: a package's application, a system Flatpak, the user's entry and
    // program, an integrated AppImage in ~/Applications; and a per-user Flatpak, a program
    // the user unpacked in ~/.local/opt with its entry, one below /opt with its entry.
    const DebianDesktopFixture desktop(tree);
    const QString chart =
        tree.makeFlatpak(tree.homePath(".local/share/flatpak"), "org.example.Chart", "Chart", "2.0");
    const QString executable = "#!/bin/sh\nexit 0\n";
    // The desktop entry's Exec line names this file by its full path in the tree, so the file is
    // written first and its path is used for the entry.
    const QString loomly =
        tree.writeFile(tree.homePath(".local/opt/loomly-paint/loomly-paint"), executable.toUtf8());
    const QString atlas = tree.writeFile(tree.path("/opt/atlas/bin/atlas"), executable.toUtf8());
    // Sets the whole set of permissions at once. The execute bits matter: these files have to pass
    // for the programs their entries start.
    for (const QString& program : {loomly, atlas})
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadOther | QFile::ExeOther);
    const QString loomlyEntry =
        tree.makeDesktopEntry(tree.homePath(".local/share/applications"), "loomly-paint",
                              {{"Type", "Application"}, {"Name", "Loomly Paint"}, {"Exec", loomly + " %F"}});
    // This Exec line gives the path as seen from inside the fixture's root, while the program's
    // file lies below that root in the tree.
    tree.makeDesktopEntry(tree.path("/usr/share/applications"), "atlas",
                          {{"Type", "Application"}, {"Name", "Atlas"}, {"Exec", "/opt/atlas/bin/atlas"}});

    startPane();
    // Every folder the search looks through by itself, not ~/Applications alone.
    const QStringList folders = folderPaths(pane->volumeRow(rootUUID()));
    for (const QString& folder : {tree.home() + "/Applications", tree.path("/Applications"),
                                  tree.homePath(".local/share/applications"), tree.homePath(".local/bin"),
                                  tree.homePath(".local/share/flatpak/app"),
                                  tree.path("/usr/share/applications"), tree.path("/var/lib/flatpak/app")})
        EXPECT_TRUE(folders.contains(folder)) << folder.toStdString();
    const SearchVolumes volumes = Pane::searchVolumes();
    // No other disk is mounted here, so the startup volume is the only key and its folders alone
    // decide what is found.
    ASSERT_EQ(volumes.keys(), QStringList{rootUUID()});
    pane->volumesOutlineView()->expandItem(rootUUID());
    pane->contentView()->show();
    ASSERT_TRUE(waitUntilExposed(pane->contentView()));
    EXPECT_TRUE(pane->contentView()->grab().save(shellReviewFolder() +
                                                 "/preferences-application-folders-linux-home.png"));

    // The window's applications search over those folders.
    auto* search = VTRLBasePathSearchController::controller<VTRLApplicationsSearchController>();
    search->setSearchVolumes(volumes);
    search->startSearch();
    // No one of these conditions is enough: a search can have run and be idle while applications
    // are still being gathered or file work is queued. The limit of 120,000 milliseconds is two
    // minutes.
    ASSERT_TRUE(waitUntil(
        [search] {
            return !search->isRunning() && search->didRun() && !search->isGatheringApplications() &&
                   VTRLPathSearchControllerManager::manager()->ioOperationQueue()->operationCount() == 0;
        },
        120000));
    QStringList window;
    for (const VTRLModelObjectPtr& result : VTRLSortedMembers(search->results()))
        if (const auto application = std::dynamic_pointer_cast<VTRLApplicationBundle>(result))
            window << application->url().toLocalFile();
    // The paths have been copied into plain strings by now, so the results can go together with
    // the controllers before the probe runs.
    VTRLPathSearchControllerManager::destroy();

    // The probe does its own search and is told nothing of the pane's folders, so equal lists mean
    // that the pane's defaults cover what it looks through.
    const ProbeResult probe = runProbe({"search", "applications"}, 120000);
    ASSERT_EQ(probe.exitCode, 0) << probe.standardError.toStdString();
    QStringList probed;
    for (const QJsonObject& line : probe.lines)
        probed << line.value("path").toString();

    EXPECT_EQ(sorted(window).join(u'\n'), sorted(probed).join(u'\n'));
    // Seven results. What is listed differs by kind: Loomly Paint by its desktop entry in the
    // home, but the program below /opt by its folder and not by its entry.
    const QStringList expected = {desktop.viewerEntry,    desktop.painter, desktop.notesEntry,
                                  desktop.editor,         chart,           loomlyEntry,
                                  tree.path("/opt/atlas")};
    // Compared with a fixed list as well, since the two searches could agree and both miss the
    // same application.
    EXPECT_EQ(sorted(window).join(u'\n'), sorted(expected).join(u'\n'));
}

TEST_F(SearchPathsPaneTest, EachDefaultFolderIsGivenOnce)
{
    // These exist before the first start, so together with the two Applications folders made by
    // the fixture there are four default folders at that point.
    const QString userEntries = tree.mkdir(tree.homePath(".local/share/applications"));
    const QString systemEntries = tree.mkdir(tree.path("/usr/share/applications"));
    const QString systemApplications = tree.path("/Applications");
    const auto restart = [this] {
        // Without the reset startPane() would go on with the pane it has, and the stored row would
        // not be read again.
        pane.reset();
        startPane();
    };
    const auto searched = [this] { return sorted(folderPaths(pane->volumeRow(rootUUID()))); };

    // An earlier version's setting, from which the user removed ~/Applications: the new
    // folders join, the removed one stays away.
    storeSystemRow({systemApplications}, std::nullopt);
    startPane();
    // Three of the four default folders: the two new ones are added to the stored one.
    // ~/Applications exists but is not in the row, and for a row without a record that counts as
    // removed by the user.
    EXPECT_EQ(searched(), sorted({systemApplications, userEntries, systemEntries}));
    // The folders that joined have to be in the file as well, or the next start would work from
    // the old row.
    EXPECT_EQ(sorted(folderPaths(storedRows().value(0).toMap())), searched());
    EXPECT_EQ(handed.last().value(rootUUID()).size(), 3);

    // A folder removed by hand stays removed on the next start.
    VTRLOutlineView* outline = pane->volumesOutlineView();
    outline->expandItem(rootUUID());
    // The folder's row can be selected only while its volume is open, hence the expanding just
    // before.
    outline->selectRowIndexes(
        {outline->rowForItem(QStringList{rootUUID(), fileURL(systemEntries).toString()})}, false);
    pane->removeSearchPath();
    EXPECT_EQ(searched(), sorted({systemApplications, userEntries}));
    restart();
    // The folder still exists on disk. It stays away because it was given once already, not
    // because it cannot be found.
    EXPECT_EQ(searched(), sorted({systemApplications, userEntries}));

    // A default folder that appears later (the first per-user Flatpak) joins once.
    const QString userFlatpaks = tree.mkdir(tree.homePath(".local/share/flatpak/app"));
    restart();
    EXPECT_EQ(searched(), sorted({systemApplications, userEntries, userFlatpaks}));

    // A row the user emptied searches the whole volume, which holds every default folder.
    storeSystemRow({}, QStringList{"~/Applications"});
    // The record names only ~/Applications, so the other default folders count as not yet given.
    // They still must not join: one folder in an empty row would narrow the search from the whole
    // volume to that folder.
    restart();
    EXPECT_EQ(searched(), QStringList());
    // The startup volume has to be present with an empty list. Without the key it would not be
    // searched at all.
    EXPECT_EQ(handed.last(), SearchVolumes({{rootUUID(), {}}}));
}
