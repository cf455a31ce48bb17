#include "tests/core/search/ItemFolderTestKit.h"

#include "core/search/VTRLTrashFilesSearchController.h"
#include "core/volumes/VTRLVolumeManager.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList localPaths(const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& url : urls)
        paths.append(url.toLocalFile());
    return paths;
}

} // namespace

// The Trash folders: the program user's home Trash, and the console user's Trash folders
// (".Trash/<uid>" in a sticky ".Trash", ".Trash-<uid>") on the startup volume, blessed or
// not, and on every volume without a system of its own; never a link. Their items are
// the entries of their "files" folders, a folder being one item.
TEST_F(ItemFolderSearchTest, TheTrashFoldersOfTheVolumes)
{
    const QString console = QStringLiteral("4242");
    ScopedEnvironment consoleUser("VANTREL_CONSOLE_USER", console.toUtf8());
    const QString own = "/.Trash-" + console + "/files/";
    tree.writeFile(tree.path("/etc/os-release"), "ID=debian\n"); // the startup volume is blessed

    mounts.mount(0, 60, tree.path("/Volumes/Other System"), "tmpfs", "tmpfs");
    create("/Volumes/Other System/etc/os-release");
    create("/Volumes/Other System" + own + "elsewhere");
    mounts.mount(0, 61, tree.path("/Volumes/Data"), "tmpfs", "tmpfs");
    create("/Volumes/Data/.Trash/" + console + "/files/shared");
    ASSERT_EQ(::chmod(QFile::encodeName(real("/Volumes/Data/.Trash")).constData(), 01777), 0);
    create("/Volumes/Data" + own + "b");
    mounts.mount(0, 62, tree.path("/Volumes/Stick"), "tmpfs", "tmpfs");
    create("/Volumes/Stick/.Trash/" + console + "/files/not sticky");
    ASSERT_TRUE(QFile::link(tree.base(), real("/Volumes/Stick/.Trash-" + console)));
    create(own + "c");
    create(QStringLiteral("/.Trash-%1/files/program user's").arg(::getuid()));
    create("~/.local/share/Trash/files/d/one");
    tree.writeFile(real("~/.local/share/Trash/files/d/inner/two"), "12345");

    make<VTRLTrashFilesSearchController>();
    QStringList folders;
    for (const QString& path : localPaths(VTRLTrashFilesSearchController::searchDirectoryURLs()))
        folders.append(shortPath(path));
    EXPECT_EQ(folders, QStringList({"~/.local/share/Trash/files", "/.Trash-4242/files",
                                    "/Volumes/Data/.Trash/4242/files", "/Volumes/Data/.Trash-4242/files"}));

    ASSERT_TRUE(listed(search.get()));
    EXPECT_EQ(messages(),
              QStringList({"willStart", "add /.Trash-4242/files/c", "add ~/.local/share/Trash/files/d",
                           "add /Volumes/Data/.Trash-4242/files/b",
                           "add /Volumes/Data/.Trash/4242/files/shared", "stop"}));
    const auto folder = std::dynamic_pointer_cast<VTRLPath>(log.messages()[2].object);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->filesize(), quint64(std::string("contents").size() + 5));

    // A volume mounted later is listed at the next report of a watched folder; a change
    // in its own Trash reports nothing, since the watcher keeps the folders it began with.
    mounts.mount(0, 63, tree.path("/Volumes/Late"), "tmpfs", "tmpfs");
    create("/Volumes/Late" + own + "late");
    ASSERT_TRUE(waitUntil([&] {
        const QList<VTRLVolumePtr> volumes = VTRLVolumeManager::volumeManager()->volumes();
        return std::any_of(volumes.begin(), volumes.end(), [&](const VTRLVolumePtr& volume) {
            return volume->url().toLocalFile() == real("/Volumes/Late");
        });
    }));
    create("~/.local/share/Trash/files/e");
    ASSERT_TRUE(logged("add /Volumes/Late/.Trash-4242/files/late"));
    EXPECT_EQ(messages().mid(6),
              QStringList({"add ~/.local/share/Trash/files/e", "add /Volumes/Late/.Trash-4242/files/late"}));
}
