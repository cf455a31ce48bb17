// The uninstall from end to end, offscreen: a fixture application and its files on a
// fixture home, found by the real related-files search, ticked in advance, and moved to the
// Trash by the real batch delete.
#include "tests/app/fixtures/PaneTestSeams.h"
#include "tests/app/panes/uninstall/ApplicationsPaneFixture.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "app/kit/views/VTRLButtonBar.h"
#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/operations/VTRLPathOperationController.h"
#include "app/panes/uninstall/VTRLApplicationsPaneController.h"
#include "app/shell/launch/VTRLMainAppController.h"
#include "core/search/VTRLApplicationsSearchController.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Pane = VTRLApplicationsPaneController;

// The steps depend on their order: settings and files first, then the pane, whose search must end
// before the marks are read and Delete is clicked. Bundle path, settings domain and the pane's
// shared state outlive the test body, so they are put back at its end.
TEST(RelatedFilesEndToEnd, TheTickedFilesGoToTheTrashAndTheApplicationLeavesTheList)
{
    FixtureTree fx;
    platform::Bundle::setMainBundlePath(QStringLiteral(VANTREL_APP_BUNDLE));
    platform::UserDefaults::setStandardDomain(QStringLiteral("com.example.uninstall"));
    platform::UserDefaults::standard().setValue(QStringLiteral("AskForKwivoUsage"), false);
    // With this set the delete starts without asking. The check for message dialogs further down
    // relies on it.
    platform::UserDefaults::standard().setValue(
        QString::fromLatin1(VTRLPathOperationController::kDoNotAskWhenDeletingFilesKey), true);
    // Clears what earlier tests in the same process left behind, before a pane is built on it.
    Pane::resetProcessWideState();

    // The preferences file and the container folder below repeat this identifier in their names.
    // Keep the three in step, as those names are what tie the files to the application.
    const QString identifier = QStringLiteral("com.example.SampleEditor");
    const QString application = fx.makeApplication(fx.path(QStringLiteral("/Applications")),
                                                   QStringLiteral("Sample Editor"), identifier);
    const QString preferences = fx.writeFile(
        fx.homePath(QStringLiteral("Library/Preferences/com.example.SampleEditor.plist")), "<plist/>");
    const QString containerCache =
        fx.writeFile(fx.homePath(QStringLiteral(
                         "Library/Containers/com.example.SampleEditor/Data/Library/Caches/cache.db")),
                     "cache");

    // The real batch delete, behind the recording one.
    std::optional<PaneTestSeams> seams(std::in_place);
    // Batches are recorded and also carried out, so the test can count them and then look at the
    // disk.
    seams->passBatchesThrough(true);

    // The pane's parent widget is declared before the pane, and the pane is destroyed by hand at
    // the end while its parent still exists.
    QWidget container;
    container.resize(1000, 700);
    container.show();
    auto description = std::make_shared<VTRLPaneDescription>();
    description->setIdentifier(QStringLiteral("applications"));
    description->setControllerClassName(QStringLiteral("VTRLApplicationsPaneController"));
    // The application is handed over as the pane's argument, so no row has to be clicked to select
    // it.
    auto pane = std::make_unique<Pane>(&container, description, QVariant(QUrl::fromLocalFile(application)));

    // Both conditions are needed: before the search starts nothing is being searched either, and
    // while it runs the list may be filled only in part.
    ASSERT_TRUE(waitUntil(
        [&] { return !pane->relatedFileItems().isEmpty() && !pane->searchingRelatedFiles(); }, 60000));
    QStringList ticked;
    for (const VTRLRelatedFilePtr& file : pane->selectedRelatedFiles())
        ticked.append(file->url().toLocalFile());
    EXPECT_TRUE(ticked.contains(application)) << ticked.join(u'\n').toStdString();
    EXPECT_TRUE(ticked.contains(preferences)) << ticked.join(u'\n').toStdString();
    // The container's cache is ticked: itself, or the whole container folder holding it.
    EXPECT_TRUE(std::any_of(ticked.begin(), ticked.end(), [&](const QString& path) {
        // The slash keeps a folder from matching by the start of a name: without it
        // ".../Library/Cache" would count as holding ".../Library/Caches/cache.db".
        return containerCache == path || containerCache.startsWith(path + u'/');
    })) << ticked.join(u'\n').toStdString();

    // The list's own search, started again by the run, has ended: it would list the
    // application again had it looked before the batch.
    VTRLApplicationsSearchController* search =
        VTRLBasePathSearchController::controller<VTRLApplicationsSearchController>();
    // A search that has not started is not running either, so didRun is asked as well.
    ASSERT_TRUE(waitUntil([&] { return search->didRun() && !search->isRunning(); }, 60000));

    // Everything, then Delete: no question, the files in the Trash, the application gone.
    for (const VTRLRelatedFilesGroupItem::Ptr& group : pane->relatedFileItems())
        group->setState(1);
    auto* deleteButton =
        pane->relatedFilesButtonBar()->findChild<VTRLButtonBarButton*>(QStringLiteral("deleteButton"));
    // Qt ignores click() on a disabled button, so the test waits until the ticks have enabled it.
    ASSERT_TRUE(waitUntil([&] { return deleteButton->isEnabled(); }));
    deleteButton->click();
    // The emptied outline is the sign that the batch is through; the disk is looked at only after
    // it.
    ASSERT_TRUE(waitUntil([&] { return pane->relatedFileItems().isEmpty(); }, 60000));
    ASSERT_EQ(seams->batches().size(), 1);
    for (const PaneTestSeams::ShownDialog& shown : seams->shownDialogs())
        EXPECT_NE(shown.className, QStringLiteral("VTRLMessageDialog"))
            << "asked " << shown.summary().toStdString();
    EXPECT_FALSE(QFileInfo::exists(application));
    EXPECT_FALSE(QFileInfo::exists(preferences));
    EXPECT_FALSE(QFileInfo::exists(containerCache));
    // The files must turn up here too, as a plain removal would also pass the three checks above.
    // The cache is not looked for, since it may have been moved inside a folder of another name.
    const QString trash = fx.homePath(QStringLiteral(".local/share/Trash/files"));
    EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/Sample Editor.app")));
    EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/com.example.SampleEditor.plist")));
    // Collected for the failure message only; a star marks the selected application.
    QStringList listed;
    for (const VTRLApplicationBundlePtr& app : pane->applications())
        listed.append(app->url().toLocalFile() +
                      (app == pane->selectedApplication() ? QStringLiteral("*") : QString()));
    EXPECT_TRUE(pane->applications().isEmpty()) << listed.join(u' ').toStdString();

    // The pane goes first, then the seams and the search controllers it worked with, and last the
    // process-wide settings.
    pane->willBeClosed();
    pane.reset();
    seams.reset();
    VTRLPathSearchControllerManager::destroy();
    Pane::resetProcessWideState();
    platform::UserDefaults::setStandardDomain(QString());
    platform::Bundle::setMainBundlePath(QString());
}

} // namespace
