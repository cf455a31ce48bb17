/*
 * Checks how an application's icon file is chosen and hashed, and which installed copy answers for
 * a bundle identifier. The icon test builds one small bundle per table row, lets the row alter its
 * resources folder, then asks for both the icon's URL and its hash, which must agree on whether
 * there is an icon. The lookup test keeps the same copies on disk and changes only their access
 * times and what the applications search lists. Because that search and the volume manager are
 * shared objects, its fixture tears them down around the test.
 */
#include "core/search/VTRLApplicationAuxiliaries.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/MountFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include "core/search/VTRLApplicationsSearchController.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/search/engine/VTRLPathSearchOperationQueue.h"
#include "core/support/VTRLMD5HashGenerator.h"
#include "core/support/community/CommunityService.h"
#include "core/volumes/VTRLVolumeManager.h"

#include "platform/plist/PropertyList.h"
#include "platform/system/WorkspaceIcons.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Sets the item's access time (seconds since the epoch), since relatime and noatime
// mounts do not keep it for reads.
bool setAccessTime(const QString& path, time_t seconds)
{
    // The first entry is the access time, the second the modification time; UTIME_OMIT leaves the
    // latter as it was.
    const timespec times[2] = {{seconds, 0}, {0, UTIME_OMIT}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

} // namespace

TEST(ApplicationAuxiliaries, TheIconFileIsARegularFileInsideTheBundlesResources)
{
    FixtureTree fx;
    // Lies outside the bundles made below, so a row that yields an icon from it has escaped its
    // resources folder.
    const QString secret = fx.writeFile(fx.base() + "/secret.icns", "key");
    struct Case
    {
        const char* what;
        std::optional<QString> iconFile; // CFBundleIconFile; nullopt: none
        std::function<void(const QString& resources)> make;
        QString expected; // beneath the resources; empty: no icon
    };
    const Case cases[] = {
        {"a name without extension takes icns", "AppIcon",
         [&](const QString& r) { fx.writeFile(r + "/AppIcon.icns", "icon"); }, "AppIcon.icns"},
        {"a name with its own extension", "AppIcon.png",
         [&](const QString& r) { fx.writeFile(r + "/AppIcon.png", "png"); }, "AppIcon.png"},
        {"a link to another resource", "Linked",
         [&](const QString& r) {
             fx.writeFile(r + "/Real.icns", "icon");
             // The expected URL is the link's own path, Linked.icns, not the Real.icns it points
             // to.
             QFile::link(r + "/Real.icns", r + "/Linked.icns");
         },
         "Linked.icns"},
        {"a name that climbs out", "../../../secret",
         [&](const QString& r) { QFile::copy(secret, r + "/../../../secret.icns"); }, ""},
        {"a name with a folder", "Sub/AppIcon",
         [&](const QString& r) { fx.writeFile(r + "/Sub/AppIcon.icns", "icon"); }, ""},
        {"\"..\"", "..", [](const QString&) {}, ""},
        {"a link that leaves the bundle", "Leak",
         [&](const QString& r) { QFile::link(secret, r + "/Leak.icns"); }, ""},
        {"resources that are a link to elsewhere", "secret",
         [&](const QString& r) {
             // The folder must go first, since a link cannot be made where something already
             // exists.
             QDir(r).removeRecursively();
             // Through this link the name "secret" does lead to an existing secret.icns, so a
             // missing file cannot be why the row gives no icon.
             QFile::link(fx.base(), r);
         },
         ""},
        {"no such file", "Missing", [](const QString&) {}, ""},
        {"a folder, not a file", "Folder", [&](const QString& r) { fx.mkdir(r + "/Folder.icns"); }, ""},
        {"no name: the first icns by name", std::nullopt,
         [&](const QString& r) {
             // Written before a.icns, so picking the first file created would give the wrong
             // answer.
             fx.writeFile(r + "/b.icns", "b");
             fx.writeFile(r + "/a.icns", "a");
         },
         "a.icns"},
        {"no name and no icns", std::nullopt, [&](const QString& r) { fx.writeFile(r + "/a.png", "a"); }, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVariantMap info;
        if (c.iconFile)
            info.insert("CFBundleIconFile", *c.iconFile);
        // Each row gets its own folder, Case0, Case1 and so on. The climbing row needs this: three
        // steps up from Contents/Resources is the folder holding the bundle, where it puts its
        // copy.
        const QString app = fx.makeApplication(fx.path("/Applications/Case" + QString::number(n++)), "App",
                                               "com.maker.App", "1.0", info);
        const QString resources = app + "/Contents/Resources";
        c.make(resources);
        const QUrl icon = VTRLApplicationAuxiliaries::urlForIconOfApplicationAtURL(QUrl::fromLocalFile(app));
        const QString hash =
            VTRLApplicationAuxiliaries::MD5HashForIconOfApplicationAtURL(QUrl::fromLocalFile(app));
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(icon.isEmpty()) << icon.toLocalFile().toStdString();
            EXPECT_TRUE(hash.isEmpty());
        } else {
            EXPECT_EQ(icon.toLocalFile(), resources + u'/' + c.expected);
            EXPECT_EQ(hash, VTRLMD5HashGenerator::MD5HashOfFileAtURL(icon));
            EXPECT_EQ(hash.size(), 32);
        }
    }

    // The icon shown comes from the same rule: a link leaving the bundle shows nothing
    // from behind it.
    const QString shown = fx.makeApplication(fx.path("/Applications/Shown"), "Shown", "com.maker.Shown",
                                             "1.0", {{"CFBundleIconFile", "Leak"}});
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    const QString png = fx.base() + "/leak.png";
    // Without a readable picture behind the link, a null icon would say nothing about the link.
    ASSERT_TRUE(picture.save(png));
    QFile::link(png, shown + "/Contents/Resources/Leak.png");
    EXPECT_TRUE(platform::WorkspaceIcons::bundleIcon(shown, QSize(16, 16)).isNull());
}

namespace {

class ApplicationLookupTest : public testing::Test
{
protected:
    // Drops a manager left by earlier code, so that the next use makes one while this fixture's
    // mounts are in place.
    ApplicationLookupTest() : mounts(fx) { VTRLVolumeManager::destroyVolumeManager(); }
    ~ApplicationLookupTest() override
    {
        // The destructor's body runs before the members are destroyed, so both managers go while
        // the fixture's tree and mounts still exist.
        VTRLPathSearchControllerManager::destroy();
        VTRLVolumeManager::destroyVolumeManager();
    }

    // Must stay declared before mounts, which is constructed from it; members are built in this
    // order and destroyed in reverse.
    FixtureTree fx;
    MountFixture mounts;
    ScopedEnvironment noService{kVTRLCommunityServiceURLEnvironment, std::nullopt};
};

} // namespace

TEST_F(ApplicationLookupTest, TheCopyAccessedLastIsTheApplicationOfAnIdentifier)
{
    // Two copies where the query looks by default, one only the applications search
    // lists, and an application whose identifier a wildcard would take.
    const QString system = fx.makeApplication(fx.path("/Applications"), "Dup", "com.maker.Dup");
    const QString user = fx.makeApplication(fx.homePath("Applications"), "Dup", "com.maker.Dup");
    const QString opt = fx.makeApplication(fx.path("/Opt"), "Dup", "com.maker.Dup");
    fx.makeApplication(fx.path("/Applications"), "Tool", "com.maker.Tool");

    using Aux = VTRLApplicationAuxiliaries;
    // The copy in /Opt has the latest time, 3000, yet must lose while nothing lists it; of the
    // other two, 2000 beats 1000.
    ASSERT_TRUE(setAccessTime(system, 2000) && setAccessTime(user, 1000) && setAccessTime(opt, 3000));
    EXPECT_EQ(Aux::applicationURLForBundleIdentifier("com.maker.Dup").toLocalFile(), system);
    // Now 2500 beats 2000, so the answer must follow the access time and not a fixed order of
    // folders.
    ASSERT_TRUE(setAccessTime(user, 2500));
    EXPECT_EQ(Aux::applicationURLForBundleIdentifier("com.maker.Dup").toLocalFile(), user);
    EXPECT_TRUE(Aux::applicationURLForBundleIdentifier("").isEmpty());
    EXPECT_TRUE(Aux::applicationURLForBundleIdentifier("com.maker.Missing").isEmpty());
    // An identifier's wildcard or quote is a character like any other.
    EXPECT_TRUE(Aux::applicationURLForBundleIdentifier("com.maker.*").isEmpty());
    // Pasted unescaped into a query, the quote would end the identifier and the added clause would
    // match every file name.
    EXPECT_TRUE(Aux::applicationURLForBundleIdentifier("com.maker.Dup' || kMDItemFSName == '*").isEmpty());

    // Once the applications search lists the copy outside the default places, it counts.
    auto* search = VTRLApplicationsSearchController::controller<VTRLApplicationsSearchController>();
    ASSERT_TRUE(search->addApplicationWithURL(QUrl::fromLocalFile(opt), false));
    // Set again after the adding, which may itself have read the bundle, so that the comparison is
    // 3000 against 2500 and 2000.
    ASSERT_TRUE(setAccessTime(opt, 3000));
    EXPECT_EQ(Aux::applicationURLForBundleIdentifier("com.maker.Dup").toLocalFile(), opt);
    // Adding the application queues work on its bundle; waiting for an empty queue keeps that work
    // from running on into the teardown.
    ASSERT_TRUE(waitUntil([] {
        return VTRLPathSearchControllerManager::manager()->ioOperationQueue()->operationCount() == 0;
    }));
}
