/*
 * Checks how a revisor combines the answers of its managers for system paths, the blacklist,
 * exclusions and bundles into one set of bits for a URL. Creating a revisor puts the loading of
 * its lists on the given queue, so the tests write the blacklist cache and package data first,
 * create the revisor, and wait for the queue before asking. Exclusions are set directly and apply
 * from then on. The last test covers the shared instance and the order of work on the queue.
 */
#include "core/protection/VTRLPathProtectionRevisor.h"

#include "core/protection/VTRLBlacklistManager.h"
#include "core/protection/VTRLBundleProtectionManager.h"
#include "core/protection/VTRLDirectoryExclusionManager.h"
#include "core/protection/VTRLSystemPathProtectionManager.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/ScopedEnvironment.h"

#include "core/support/community/CommunityService.h"

#include "platform/plist/PropertyList.h"
#include "platform/proc/OperationQueue.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using Revisor = VTRLPathProtectionRevisor;

class RevisorTest : public testing::Test
{
protected:
    // With one operation at a time, work queued after a revisor cannot overtake the loads that it
    // queued itself.
    void SetUp() override { queue.setMaxConcurrentOperationCount(1); }

    // Has to run before the revisor is created, because the queued load reads this file. With no
    // service address set, nothing replaces the list later.
    void writeBlacklistCache(const QStringList& paths)
    {
        const QString cache = VTRLBlacklistManager::blacklistURL().toLocalFile();
        QDir().mkpath(QFileInfo(cache).absolutePath());
        ASSERT_TRUE(platform::PropertyList::writeFile(
            cache, QVariantMap{{"paths", paths}, {"createDate", QDateTime::currentDateTimeUtc()}}));
    }

    // Makes an application with empty folders of the given names inside Contents. No real
    // signature is produced, so the tests show that the presence of these folders decides.
    QString signedApplication(const QString& name, const QStringList& contentsItems)
    {
        const QString app =
            fixture.makeApplication(fixture.path("/Applications"), name, "org.example." + name);
        for (const QString& item : contentsItems)
            fixture.mkdir(app + "/Contents/" + item);
        return app;
    }

    FixtureTree fixture;
    platform::OperationQueue queue;
    // No refresh: the cached list stays.
    ScopedEnvironment noService{kVTRLCommunityServiceURLEnvironment, std::nullopt};
};

} // namespace

TEST_F(RevisorTest, BitsOfTheRules)
{
    const QString shared = fixture.mkdir(fixture.path("/data/shared"));
    const QString mine = fixture.mkdir(shared + "/mine");
    fixture.writeFile(mine + "/notes.txt");
    fixture.mkdir(fixture.path("/System/Library/Fonts/Custom"));
    fixture.mkdir(fixture.path("/usr/share/applications"));
    writeBlacklistCache({"/data/shared", "/usr"});

    Revisor revisor(queue);
    // Until the queue is empty the system paths and the blacklist may not be loaded, and their
    // bits could be missing.
    queue.waitUntilAllOperationsAreFinished();
    revisor.directoryExclusionManager()->setExcludedDirectoryURLs(
        QSet<QUrl>{QUrl::fromLocalFile(mine), QUrl::fromLocalFile(fixture.path("/System"))});

    struct Case
    {
        const char* name;
        QString path;
        int bits;
    };
    // Exclusion and blacklist reach down to whatever lies inside a folder, but the system bit
    // belongs to the listed path itself. So "Custom" below /System gets only Excluded, which it
    // inherits, while /System has both bits. The expected values are exact, so an extra bit fails
    // as well.
    const Case cases[] = {
        {"excluded folder inside a blacklisted one", mine + "/notes.txt",
         Revisor::Excluded | Revisor::Blacklisted},
        {"the excluded folder itself", mine, Revisor::Excluded | Revisor::Blacklisted},
        {"blacklisted only", shared, Revisor::Blacklisted},
        {"listed system folder that is also excluded", fixture.path("/System"),
         Revisor::SystemPath | Revisor::Excluded},
        {"listed system folder that is also blacklisted", fixture.path("/usr/share/applications"),
         Revisor::SystemPath | Revisor::Blacklisted},
        {"below a listed system folder", fixture.path("/System/Library/Fonts/Custom"), Revisor::Excluded},
        {"nothing", fixture.path("/data"), 0},
    };
    // None of these paths is an application, so asking about bundle contents must not change the
    // result.
    for (const Case& c : cases) {
        EXPECT_EQ(revisor.checkPathProtectionForURL(QUrl::fromLocalFile(c.path), false), c.bits) << c.name;
        EXPECT_EQ(revisor.checkPathProtectionForURL(QUrl::fromLocalFile(c.path), true), c.bits) << c.name;
    }
}

TEST_F(RevisorTest, PackageOwnedPathsCarryTheSystemPathBit)
{
    // The package lists the folder and "data" but not "mine". Ownership is not passed down, so the
    // user's file in a package's folder has no bit.
    fixture.addDebPackage("viewer", "1.0-1", 10, {"/usr/share/viewer", "/usr/share/viewer/data"});
    fixture.writeFile(fixture.path("/usr/share/viewer/data"));
    fixture.writeFile(fixture.path("/usr/share/viewer/mine"));
    fixture.writeFile(fixture.homePath(".local/share/flatpak/app/org.example.Notes/current"));
    Revisor revisor(queue);
    queue.waitUntilAllOperationsAreFinished();

    struct Case
    {
        const char* name;
        QString path;
        int bits;
    };
    const Case cases[] = {
        {"a package's folder", fixture.path("/usr/share/viewer"), Revisor::SystemPath},
        {"a package's file", fixture.path("/usr/share/viewer/data"), Revisor::SystemPath},
        {"the user's file in a package's folder", fixture.path("/usr/share/viewer/mine"), 0},
        {"a user's Flatpak application", fixture.homePath(".local/share/flatpak/app/org.example.Notes"),
         Revisor::SystemPath},
    };
    for (const Case& c : cases)
        EXPECT_EQ(revisor.checkPathProtectionForURL(QUrl::fromLocalFile(c.path), false), c.bits) << c.name;
}

TEST_F(RevisorTest, SignedAndStoreApplicationsWhenBundleContentsAreAsked)
{
    struct Case
    {
        const char* name;
        QString path;
        // The expected bits when bundle contents are asked for. Without that request the result is
        // 0 in each of these cases.
        int withContents;
    };
    // Has the same inner folders as a store application but is no package, so they must count for
    // nothing.
    const QString plainFolder = fixture.mkdir(fixture.path("/Applications/Signed Things"));
    fixture.mkdir(plainFolder + "/Contents/_CodeSignature");
    fixture.mkdir(plainFolder + "/Contents/_MASReceipt");
    // A signature together with a receipt gives AppStoreApp in place of CodeSigned, not both bits.
    // A receipt alone gives nothing, so the signature is needed in either case. The names are
    // accepted with and without the leading underscore.
    const Case cases[] = {
        {"store application", signedApplication("Store", {"_CodeSignature", "_MASReceipt"}),
         Revisor::AppStoreApp},
        {"store application, other folder names",
         signedApplication("Store2", {"CodeSignature", "MASReceipt"}), Revisor::AppStoreApp},
        {"signed application", signedApplication("Signed", {"_CodeSignature"}), Revisor::CodeSigned},
        {"receipt without a signature", signedApplication("Receipt", {"_MASReceipt"}), 0},
        {"unsigned application", signedApplication("Plain", {}), 0},
        {"a folder that is no package", plainFolder, 0},
    };
    Revisor revisor(queue);
    queue.waitUntilAllOperationsAreFinished();
    for (const Case& c : cases) {
        const QUrl url = QUrl::fromLocalFile(c.path);
        EXPECT_EQ(revisor.checkPathProtectionForURL(url, true), c.withContents) << c.name;
        EXPECT_EQ(revisor.checkPathProtectionForURL(url, false), 0) << c.name;
    }

    // The store bit comes on top of the others, never with 8.
    const QString excludedStore = signedApplication("Excluded Store", {"_CodeSignature", "_MASReceipt"});
    // This application was created after the revisor had finished loading, so its bundle has to be
    // examined when the question is asked.
    revisor.directoryExclusionManager()->setExcludedDirectoryURLs(
        QSet<QUrl>{QUrl::fromLocalFile(excludedStore)});
    EXPECT_EQ(revisor.checkPathProtectionForURL(QUrl::fromLocalFile(excludedStore), true),
              Revisor::Excluded | Revisor::AppStoreApp);

    bool store = true;
    EXPECT_FALSE(revisor.bundleProtectionManager()->isCodeSignedBundleAtURL(
        QUrl::fromLocalFile(fixture.path("/Applications/Plain.app")), &store));
    // The second argument is optional: a caller who does not need the store answer passes null.
    EXPECT_TRUE(revisor.bundleProtectionManager()->isCodeSignedBundleAtURL(
        QUrl::fromLocalFile(fixture.path("/Applications/Signed.app")), nullptr));
}

// The first revisor becomes the shared one, a second does not displace it, and once both are gone
// there is none.
TEST_F(RevisorTest, TheFirstRevisorIsSharedAndItsLoadsComeFirstOnTheQueue)
{
    fixture.mkdir(fixture.path("/System"));
    writeBlacklistCache({"/srv/keep"});
    EXPECT_EQ(Revisor::revisor(), nullptr);

    // Atomic because it is written by an operation on the queue and read by the test. It is
    // declared outside the block so that it can still be checked after the revisors are destroyed.
    std::atomic<bool> sawLoaded{false};
    {
        Revisor first(queue);
        platform::OperationQueue otherQueue;
        Revisor second(otherQueue);
        EXPECT_EQ(Revisor::revisor(), &first);
        // Work queued after the revisor finds both lists loaded.
        queue.addOperationWithBlock([&] {
            // Both lists are checked inside the operation, since checking after the wait would not
            // show that the loads came before this work.
            sawLoaded = first.systemPathProtectionManager()->loaded() &&
                        first.blacklistManager()->isBlacklistedFileAtURL(
                            QUrl::fromLocalFile(fixture.path("/srv/keep/x")));
        });
        // The queued block refers to first and to the fixture, so the queue must be empty before
        // the block of code ends. The other queue is drained too, before its revisor goes away.
        queue.waitUntilAllOperationsAreFinished();
        otherQueue.waitUntilAllOperationsAreFinished();
        EXPECT_EQ(first.checkPathProtectionForURL(QUrl::fromLocalFile(fixture.path("/System")), false),
                  Revisor::SystemPath);
    }
    EXPECT_TRUE(sawLoaded);
    // Destroying the shared revisor has to clear the shared pointer, or later callers would be
    // given a dead object.
    EXPECT_EQ(Revisor::revisor(), nullptr);
}
