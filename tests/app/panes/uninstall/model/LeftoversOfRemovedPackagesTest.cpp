// After a package is removed and its settings stay in the home, the relics search offers
// them with the package's name without a community service, and the Applications list's
// "Leftovers" filter lists the package with its settings among its files.
#include "app/panes/uninstall/model/VTRLApplicationsListModel.h"

#include "core/model/VTRLRelic.h"
#include "core/search/VTRLApplicationsSearchController.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/search/VTRLRelicsSearchController.h"
#include "core/support/community/CommunityService.h"
#include "core/volumes/VTRLVolumeManager.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/MountFixture.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

namespace {

using Model = VTRLApplicationsListModel;

// The paths of a related file and of everything below it.
void collectPaths(const VTRLRelatedFilePtr& file, QStringList& paths)
{
    // The file goes in before its children, so the list holds the top folder as well as the files
    // under it, and a caller can look for a path at whatever depth it sits.
    paths << file->url().toLocalFile();
    for (const VTRLRelatedFilePtr& child : file->children())
        collectPaths(child, paths);
}

// The members are built in the order they are declared, so the file tree stands before the mount
// table that is laid over it and is still there when the mount table goes.
class LeftoversOfRemovedPackagesTest : public testing::Test
{
protected:
    // Runs while the fixture members still exist, so the shared controllers and the volume manager
    // go before the tree and mount table they read.
    void TearDown() override
    {
        VTRLPathSearchControllerManager::destroy();
        VTRLVolumeManager::destroyVolumeManager();
    }

    FixtureTree fx;
    MountFixture mounts{fx};
    // Without a value for the service's URL, the package's name and the verdict on its settings
    // have to come from the package database in the tree.
    ScopedEnvironment noService{kVTRLCommunityServiceURLEnvironment, std::nullopt};
};

TEST_F(LeftoversOfRemovedPackagesTest, TheRelicsSearchAndTheLeftoversFilterOfferThemByThePackagesName)
{
    fx.writeFile(fx.path("/etc/os-release"), "ID=debian\n");
    // This is dpkg's status for a package that was removed but not purged: the record stays, and
    // with it the name that the settings folder can be matched to.
    fx.addDebPackage("geany", "1.38-1", 9, {}, "deinstall ok config-files");
    const QString settings = fx.homePath(".config/geany");
    fx.writeFile(settings + "/geany.conf", "[geany]\n");
    auto* applications = VTRLBasePathSearchController::controller<VTRLApplicationsSearchController>();
    const VTRLVolumePtr system = VTRLVolumeManager::volumeManager()->activeSystemVolume();
    ASSERT_TRUE(system);
    // The test puts no desktop entry into this folder, so the row checked at the end comes from
    // the relic handed over below.
    applications->setSearchVolumes(VTRLApplicationsSearchController::SearchVolumes{
        {system->uuid(), {QUrl::fromLocalFile(fx.homePath(".local/share/applications"))}}});

    auto* relics = VTRLBasePathSearchController::controller<VTRLRelicsSearchController>();
    relics->startSearch();
    // A search that has not begun is not running either, so the wait also asks that it did run.
    ASSERT_TRUE(waitUntil([&] { return relics->didRun() && !relics->isRunning(); }));
    ASSERT_EQ(relics->results().size(), 1u);
    const auto relic = std::dynamic_pointer_cast<VTRLRelic>(*relics->results().begin());
    ASSERT_TRUE(relic);
    EXPECT_EQ(relic->url().toLocalFile(), settings);
    EXPECT_FALSE(relic->isPossibleRelic()) << "a relic, as one the service confirmed";
    ASSERT_EQ(relic->applications().size(), 1u);
    const VTRLApplicationBundlePtr geany = *relic->applications().begin();
    EXPECT_TRUE(geany->isRelic());
    EXPECT_EQ(geany->displayName(), "geany");

    // Inspected, as the Relics pane does: the application joins the list as a relic.
    bool searched = false;
    applications->searchRelatedFilesForApplication(geany, false, {}, [&] { searched = true; });
    ASSERT_TRUE(waitUntil([&] { return searched; }));
    const Model::Predicate leftovers = Model::filterPredicate(Model::kFilterRelics, {});
    const Model::Predicate everything = Model::filterPredicate(Model::kFilterAll, {});
    QStringList rows;
    VTRLApplicationBundlePtr row;
    for (const VTRLModelObjectPtr& result : VTRLSortedMembers(applications->results())) {
        const auto application = std::dynamic_pointer_cast<VTRLApplicationBundle>(result);
        ASSERT_TRUE(application);
        // Asked of every result, so one ordinary application in the list would fail the test.
        EXPECT_FALSE(everything(*application)) << "only the Leftovers filter lists it";
        if (leftovers(*application)) {
            rows << application->displayName();
            row = application;
        }
    }
    EXPECT_EQ(rows, QStringList{"geany"});
    ASSERT_TRUE(row && row->relatedFiles());
    QStringList offered;
    for (const VTRLRelatedFilePtr& file : *row->relatedFiles())
        collectPaths(file, offered);
    // The walk above flattened the tree, so the settings folder counts whether it is offered by
    // itself or below another file.
    EXPECT_TRUE(offered.contains(settings)) << offered.join(u' ').toStdString();
}

} // namespace
