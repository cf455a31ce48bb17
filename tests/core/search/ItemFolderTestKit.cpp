/*
 * Backs the item-folder search tests: it builds a search over a temporary tree, drives it and
 * turns its recorded messages into text a test can compare. A test calls make, then usually listed
 * for the first pass, changes the tree through create and remove, and waits with logged. The queue
 * and the log are shared by successive searches in a test, so messages from an earlier search stay
 * in the log.
 */
#include "tests/core/search/ItemFolderTestKit.h"

#include "core/search/engine/VTRLFilesystemWatcher.h"
#include "core/volumes/VTRLVolumeManager.h"

#include "tests/support/WaitUntil.h"

#include <QDir>
#include <QFileInfo>

using namespace std::chrono_literals;

ItemFolderSearchTest::ItemFolderSearchTest() : queue(std::make_shared<VTRLPathSearchOperationQueue>())
{
    // Queued operations run one after another, so two of them never overlap.
    queue->setMaxConcurrentOperationCount(1);
    // The Trash search asks the shared volume manager, which must read this fixture's table.
    VTRLVolumeManager::destroyVolumeManager();
}

ItemFolderSearchTest::~ItemFolderSearchTest()
{
    dispose();
    // Operations still on the queue end before the volume manager they may ask is destroyed.
    queue->waitUntilAllOperationsAreFinished();
    VTRLVolumeManager::destroyVolumeManager();
}

void ItemFolderSearchTest::dispose()
{
    // Runs from make, from the destructor and from tests, so a call without a search does nothing.
    if (!search)
        return;
    // The watcher stops first, so that no late file event starts work after the cancel.
    search->filesystemWatcher()->stop();
    search->cancelAllOperations(true);
    search.reset();
}

VTRLItemFolderSearchController* ItemFolderSearchTest::make(const Factory& factory)
{
    dispose();
    search = factory(queue);
    search->filesystemWatcher()->setLatency(20ms);
    search->filesystemWatcher()->start();
    search->addDelegate(&log);
    return search.get();
}

QString ItemFolderSearchTest::real(const QString& shortPath) const
{
    if (shortPath.startsWith(u'~'))
        return tree.home() + shortPath.mid(1);
    return tree.path(shortPath);
}

QString ItemFolderSearchTest::create(const QString& shortPath) const
{
    const QString path = real(shortPath);
    if (path.endsWith(u'/'))
        return tree.mkdir(path.chopped(1));
    return tree.writeFile(path, "contents");
}

void ItemFolderSearchTest::remove(const QString& shortPath) const
{
    const QString path = real(shortPath);
    // isDir follows links, so a link to a folder is tested for separately: only the link goes, not
    // the contents of its target.
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

QString ItemFolderSearchTest::shortPath(const QString& realPath) const
{
    // The home is tried before the root, because a home below the root would match both. The added
    // "/" keeps a sibling whose name merely starts alike from matching.
    if (realPath.startsWith(tree.home() + u'/'))
        return u'~' + realPath.mid(tree.home().size());
    if (realPath.startsWith(tree.root() + u'/'))
        return realPath.mid(tree.root().size());
    return realPath;
}

QStringList ItemFolderSearchTest::messages() const
{
    QStringList texts;
    // A message about an object keeps its first word and takes the path from the object, so spaces
    // in a path do no harm: "add <root>/Library/My Item" becomes "add /Library/My Item".
    for (const RecordingDelegate::Message& message : log.messages())
        texts.append(message.object
                         ? message.text.section(u' ', 0, 0) + u' ' + shortPath(resultText(message.object))
                         : message.text);
    return texts;
}

bool ItemFolderSearchTest::logged(const QString& message) const
{
    return waitUntil([&] { return messages().contains(message); });
}

bool ItemFolderSearchTest::listed(VTRLItemFolderSearchController* listing)
{
    // Counted before the start, so a "stop" from an earlier run is not taken for this one's.
    const int stops = log.count(QStringLiteral("stop"));
    listing->startSearch();
    return waitUntil([&] { return log.count(QStringLiteral("stop")) > stops; });
}
