// Removing applications from a Debian desktop through the Applications pane, offscreen: the
// real related-files search on the fixture, what it ticks and what no group's tick reaches,
// then Delete (everything ticked, or as offered). What the batch delete is handed, and what a
// real batch leaves in the desktop's Trash and elsewhere.
#include "tests/app/fixtures/PaneTestSeams.h"
#include "tests/support/DebianDesktopFixture.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TrashInfo.h"
#include "tests/support/WaitUntil.h"

#include "app/kit/views/VTRLButtonBar.h"
#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/operations/VTRLPathOperationController.h"
#include "app/panes/uninstall/RelatedFileDisplay.h"
#include "app/panes/uninstall/VTRLApplicationsOutlineController.h"
#include "app/panes/uninstall/VTRLApplicationsPaneController.h"
#include "app/panes/uninstall/VTRLRelatedFilesGroupItem.h"
#include "core/search/VTRLApplicationsSearchController.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/UserDefaults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

namespace {

using Pane = VTRLApplicationsPaneController;

// Every entry below the folder (relative path → what it is: kind, mode, and the SHA-256 of a
// file's bytes or a link's target).
std::map<QString, QByteArray> treeState(const QString& folder)
{
    std::map<QString, QByteArray> state;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        QByteArray what = QByteArray::number(int(info.permissions()), 16);
        if (info.isSymLink()) {
            what += " link " + QFile::encodeName(info.symLinkTarget());
        } else if (info.isDir()) {
            what += " folder";
        } else {
            QFile file(info.filePath());
            QCryptographicHash hash(QCryptographicHash::Sha256);
            if (file.open(QIODevice::ReadOnly))
                hash.addData(&file);
            what += " file " + hash.result().toHex();
        }
        state[info.filePath().mid(folder.size())] = what;
    }
    return state;
}

// The pane opened on an application of the fixture with the real searches, its related
// files found; the batch delete records the batches and holds them, or passes them on to the
// real one.
class DebianDesktopUninstall : public testing::Test
{
protected:
    void SetUp() override
    {
        platform::Bundle::setMainBundlePath(QStringLiteral(VANTREL_APP_BUNDLE));
        platform::UserDefaults::setStandardDomain(QStringLiteral("com.example.debiandesktop"));
        platform::UserDefaults::standard().setValue(QStringLiteral("AskForKwivoUsage"), false);
        platform::UserDefaults::standard().setValue(
            QString::fromLatin1(VTRLPathOperationController::kDoNotAskWhenDeletingFilesKey), true);
        Pane::resetProcessWideState();
        container.resize(1000, 700);
        container.show();
    }
    void TearDown() override
    {
        if (pane) {
            pane->willBeClosed();
            pane.reset();
        }
        seams.reset();
        VTRLPathSearchControllerManager::destroy();
        Pane::resetProcessWideState();
        platform::UserDefaults::setStandardDomain(QString());
        platform::Bundle::setMainBundlePath(QString());
    }

    // Opens the pane on the application and waits until its related files are shown with
    // their default ticks; the batches go on to the real batch delete when told.
    void openPaneOn(const QString& application, bool passThrough)
    {
        seams.emplace();
        seams->passBatchesThrough(passThrough);
        auto description = std::make_shared<VTRLPaneDescription>();
        description->setIdentifier(QStringLiteral("applications"));
        description->setControllerClassName(QStringLiteral("VTRLApplicationsPaneController"));
        pane = std::make_unique<Pane>(&container, description, QVariant(QUrl::fromLocalFile(application)));
        // The list's own search, started once the related files are shown, selects the
        // application when it lists it, which shows its related files afresh with their
        // default ticks: look only once that is over, no related-files search is left and
        // what they posted here has arrived.
        VTRLApplicationsSearchController* search =
            VTRLBasePathSearchController::controller<VTRLApplicationsSearchController>();
        const auto settled = [&] {
            return search->didRun() && !search->isRunning() && search->relatedFilesSearches().isEmpty() &&
                   !pane->relatedFileItems().isEmpty() && !pane->searchingRelatedFiles();
        };
        ASSERT_TRUE(waitUntil(settled, 60000));
        ASSERT_TRUE(serveWhatIsQueued());
        ASSERT_TRUE(waitUntil(settled, 60000));
    }

    QStringList tickedPaths() const
    {
        QStringList ticked;
        for (const VTRLRelatedFilePtr& file : pane->selectedRelatedFiles())
            ticked << file->url().toLocalFile();
        ticked.sort();
        return ticked;
    }
    QStringList offeredPaths() const
    {
        QStringList offered;
        for (const VTRLRelatedFilePtr& file :
             VTRLApplicationsOutlineController::relatedFilesInItemArray(pane->relatedFileItems()))
            offered << file->url().toLocalFile();
        offered.sort();
        return offered;
    }
    void tickEveryGroup()
    {
        for (const VTRLRelatedFilesGroupItem::Ptr& group : pane->relatedFileItems())
            group->setState(VTRLRelatedFilesGroupItem::kOnState);
    }
    void pressDelete()
    {
        auto* deleteButton =
            pane->relatedFilesButtonBar()->findChild<VTRLButtonBarButton*>(QStringLiteral("deleteButton"));
        ASSERT_TRUE(waitUntil([&] { return deleteButton->isEnabled(); }));
        deleteButton->click();
    }

    // Opens the pane on the AppImage, ticks every related file and presses Delete.
    void deleteEverything(bool passThrough)
    {
        ASSERT_NO_FATAL_FAILURE(openPaneOn(desktop.editor, passThrough));
        tickEveryGroup();
        const QStringList ticked = tickedPaths();
        for (const QString& item : editorItems())
            ASSERT_TRUE(ticked.contains(item)) << item.toStdString() << " not ticked among\n"
                                               << ticked.join(u'\n').toStdString();
        ASSERT_NO_FATAL_FAILURE(pressDelete());
    }

    // The AppImage, its entry and icons, then its five leftovers.
    QStringList editorItems() const
    {
        return QStringList{desktop.editor, desktop.editorEntry, desktop.editorIcon, desktop.editorSmallIcon} +
               desktop.editorLeftovers;
    }
    // The user's program: its entry, the folder it was unpacked in, its autostart entry, then
    // its four leftovers.
    QStringList paintItems() const
    {
        return QStringList{desktop.paint, desktop.paintFolder, desktop.paintAutostart} +
               desktop.paintLeftovers;
    }

    // Once the batch is done: each item went whole (the same file, or the same folder with
    // what it held) under a name of the Trash, whose record says where it came from, and
    // everything else under the root is as it was before, byte for byte. What the program
    // keeps of its own and the Trash are not compared.
    void expectMovedToTheTrashAlone(const QStringList& items, const std::map<QString, QByteArray>& before)
    {
        VTRLPathOperationController* batch = seams->batchDelete();
        // Until every item is gone; what stays is told below.
        waitUntil(
            [&] {
                return !batch->isRunning() &&
                       std::none_of(items.cbegin(), items.cend(),
                                    [](const QString& item) { return QFileInfo::exists(item); });
            },
            60000);
        ASSERT_TRUE(waitUntil([&] { return !batch->isRunning(); }, 60000));

        // Two leftovers may share their name, so the Trash names come from the records.
        const QString trash = fx.homePath(QStringLiteral(".local/share/Trash"));
        std::map<QString, QString> trashNames; // original path → name in the Trash
        for (const QFileInfo& record :
             QDir(trash + QStringLiteral("/info")).entryInfoList(QDir::Files | QDir::Hidden)) {
            const TrashInfo info = readTrashInfo(record.filePath());
            EXPECT_TRUE(info.valid) << record.fileName().toStdString() << ": " << info.error.toStdString();
            EXPECT_TRUE(record.fileName().endsWith(QStringLiteral(".trashinfo")));
            trashNames[info.path] = record.fileName().chopped(int(qstrlen(".trashinfo")));
        }
        const std::map<QString, QByteArray> trashed = treeState(trash + QStringLiteral("/files"));
        for (const QString& item : items) {
            SCOPED_TRACE(item.toStdString());
            EXPECT_FALSE(QFileInfo::exists(item));
            const auto named = trashNames.find(item);
            if (named == trashNames.end()) {
                ADD_FAILURE() << "no Trash record";
                continue;
            }
            const QString relative = item.mid(fx.root().size());
            const QString name = u'/' + named->second;
            std::map<QString, QByteArray> was, is;
            for (const auto& [path, what] : before)
                if (path == relative || path.startsWith(relative + u'/'))
                    was[name + path.mid(relative.size())] = what;
            for (const auto& [path, what] : trashed)
                if (path == name || path.startsWith(name + u'/'))
                    is[path] = what;
            EXPECT_EQ(is, was);
        }
        QStringList records;
        for (const auto& [path, name] : trashNames)
            records << name + QStringLiteral(" <- ") + path;
        EXPECT_EQ(trashNames.size(), size_t(items.size())) << records.join(u'\n').toStdString();

        const QString home = fx.home().mid(fx.root().size());
        const QStringList ownFolders = {
            home + QStringLiteral("/.local/share/Trash"), home + QStringLiteral("/.config/vantrel"),
            home + QStringLiteral("/.cache/vantrel"), home + QStringLiteral("/.local/state/vantrel"),
            home + QStringLiteral("/.local/share/vantrel")};
        QStringList gone;
        for (const QString& item : items)
            gone << item.mid(fx.root().size());
        const auto below = [](const QString& path, const QStringList& folders) {
            return std::any_of(folders.cbegin(), folders.cend(), [&](const QString& folder) {
                return path == folder || path.startsWith(folder + u'/');
            });
        };
        QStringList changed;
        const std::map<QString, QByteArray> after = treeState(fx.root());
        for (const auto& [path, what] : before) {
            if (below(path, gone) || below(path, ownFolders))
                continue;
            const auto now = after.find(path);
            if (now == after.end())
                changed << QStringLiteral("removed ") + path;
            else if (now->second != what)
                changed << QStringLiteral("changed ") + path;
        }
        for (const auto& [path, what] : after)
            if (!below(path, ownFolders) && before.find(path) == before.end())
                changed << QStringLiteral("added ") + path;
        EXPECT_TRUE(changed.isEmpty()) << changed.join(u'\n').toStdString();
    }

    FixtureTree fx;
    DebianDesktopFixture desktop{fx};
    QWidget container;
    std::optional<PaneTestSeams> seams;
    std::unique_ptr<Pane> pane;
};

TEST_F(DebianDesktopUninstall, DeleteHandsOverTheAppImageItsPartsAndLeftoversAndNothingElse)
{
    ASSERT_NO_FATAL_FAILURE(deleteEverything(false));
    ASSERT_EQ(seams->batches().size(), 1);
    const QStringList handed = seams->batches().first().paths();
    for (const QString& item : editorItems())
        EXPECT_TRUE(handed.contains(item)) << item.toStdString() << " not among\n"
                                           << handed.join(u'\n').toStdString();
    // Besides them, at most what lies inside a leftover folder.
    const QStringList items = editorItems();
    for (const QString& path : handed) {
        const bool ours = std::any_of(items.cbegin(), items.cend(), [&](const QString& item) {
            return path == item || path.startsWith(item + u'/');
        });
        EXPECT_TRUE(ours) << "handed " << path.toStdString();
    }
}

TEST_F(DebianDesktopUninstall, TheAppImageItsPartsAndLeftoversGoToTheTrashAndNothingElseChanges)
{
    const std::map<QString, QByteArray> before = treeState(fx.root());
    ASSERT_NO_FATAL_FAILURE(deleteEverything(true));
    ASSERT_TRUE(waitUntil([&] { return pane->relatedFileItems().isEmpty(); }, 60000));
    // Painter's deployment and data, Sample Viewer's package files and settings, Notes, Loomly
    // Paint and the user's documents stay.
    ASSERT_NO_FATAL_FAILURE(expectMovedToTheTrashAlone(editorItems(), before));
}

TEST_F(DebianDesktopUninstall, TheProgramAndWhatIsNamedExactlyLikeItAreTickedTheUsersWorkAndLookalikesNever)
{
    struct Case
    {
        const char* name;
        QString application;
        QStringList ticked;
        QStringList offeredUnticked; // the user's own documents
        QStringList neverOffered;
    };
    const Case cases[] = {
        {"AppImage", desktop.editor, editorItems(), {desktop.editorDocument}, {}},
        {"user's program",
         desktop.paint,
         paintItems(),
         {desktop.paintDocument},
         {desktop.paintLookalike, desktop.remoteOverride, desktop.remoteEntry, desktop.paintProgram}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(openPaneOn(c.application, false));
        QStringList ticked = c.ticked;
        ticked.sort();
        EXPECT_EQ(tickedPaths(), ticked);
        const QStringList offered = offeredPaths();
        for (const QString& document : c.offeredUnticked)
            EXPECT_TRUE(offered.contains(document)) << document.toStdString();
        for (const QString& lookalike : c.neverOffered)
            EXPECT_FALSE(offered.contains(lookalike)) << lookalike.toStdString();
        // The AppImage's two icons of one name read apart; leftovers of one name in groups of
        // their own keep their plain names.
        if (c.application == desktop.editor) {
            const auto rowName = [&](const QString& path) {
                for (const VTRLRelatedFilePtr& file :
                     VTRLApplicationsOutlineController::relatedFilesInItemArray(pane->relatedFileItems()))
                    if (file->url().toLocalFile() == path)
                        return RelatedFileDisplay::rowName(VTRLModelObject::variant(file)).toString();
                return QString();
            };
            const QString iconName = QFileInfo(desktop.editorIcon).fileName();
            EXPECT_EQ(rowName(desktop.editorIcon), iconName + QStringLiteral(" — 256x256/apps"));
            EXPECT_EQ(rowName(desktop.editorSmallIcon), iconName + QStringLiteral(" — 48x48/apps"));
            EXPECT_EQ(rowName(desktop.editorLeftovers[0]), QStringLiteral("sample-editor"));
        }
        // No group's tick reaches the user's own work.
        tickEveryGroup();
        EXPECT_EQ(tickedPaths(), ticked);
        // Its box shows everything it can tick ticked; a group of the user's work alone ticks
        // nothing.
        for (const VTRLRelatedFilesGroupItem::Ptr& group : pane->relatedFileItems())
            EXPECT_EQ(group->state(), group->ticksAnyFile() ? VTRLRelatedFilesGroupItem::kOnState
                                                            : VTRLRelatedFilesGroupItem::kOffState)
                << group->type();
        pane->willBeClosed();
        pane.reset();
        seams.reset();
        VTRLPathSearchControllerManager::destroy();
        Pane::resetProcessWideState();
    }
}

TEST_F(DebianDesktopUninstall, DeleteAsOfferedMovesTheUsersProgramWithItsLeftoversAndNothingElse)
{
    const std::map<QString, QByteArray> before = treeState(fx.root());
    ASSERT_NO_FATAL_FAILURE(openPaneOn(desktop.paint, true));
    ASSERT_NO_FATAL_FAILURE(pressDelete());
    ASSERT_EQ(seams->batches().size(), 1);
    QStringList handed = seams->batches().first().paths();
    handed.sort();
    QStringList items = paintItems();
    items.sort();
    EXPECT_EQ(handed, items);
    // The documents, the other program's folder and the menu's override stay.
    ASSERT_NO_FATAL_FAILURE(expectMovedToTheTrashAlone(paintItems(), before));
}

} // namespace
