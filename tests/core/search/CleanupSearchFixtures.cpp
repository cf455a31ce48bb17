/*
 * Runs a cleanup search from start to finish for a test, and turns what its delegate recorded into
 * lists that a test can compare.
 */
#include "tests/core/search/CleanupSearchFixtures.h"

#include "core/search/VTRLPathSearchControllerManager.h"

#include "platform/fs/DirectoryWalker.h"

#include "tests/support/WaitUntil.h"

#include <QDir>

void CleanupSearchTest::TearDown()
{
    // Both calls act on state that outlives a single test. The delegate is a member of the
    // fixture, so it still exists while the manager is destroyed.
    platform::DirectoryWalker::setListingFaultForTesting({});
    VTRLPathSearchControllerManager::destroy();
}

bool CleanupSearchTest::runToEnd(VTRLPathSearchController* controller, RecordingDelegate& delegate)
{
    controller->addDelegate(&delegate);
    // The delegate may already hold stops from earlier runs, so the wait is for one more than the
    // count before the start.
    const int stops = delegate.count(QStringLiteral("stop"));
    controller->startSearch();
    const bool ended =
        waitUntil([&] { return delegate.count(QStringLiteral("stop")) > stops; }) && serveWhatIsQueued();
    controller->removeDelegate(&delegate);
    return ended;
}

bool CleanupSearchTest::runInFolders(VTRLFolderSearchController* controller, const QStringList& folders,
                                     RecordingDelegate& delegate)
{
    QList<QUrl> urls;
    for (const QString& folder : folders)
        urls.append(QUrl::fromLocalFile(folder));
    controller->setSearchDirectories(urls);
    controller->invalidate();
    return runToEnd(controller, delegate);
}

QList<VTRLModelObjectPtr> objectsOf(const RecordingDelegate& delegate, const QString& word)
{
    QList<VTRLModelObjectPtr> objects;
    // The space keeps a word from matching a longer one that begins with it.
    for (const RecordingDelegate::Message& message : delegate.messages())
        if (message.text.startsWith(word + u' '))
            objects.append(message.object);
    return objects;
}

QStringList relativePaths(const QList<QUrl>& urls, const QString& base)
{
    QStringList paths;
    for (const QUrl& url : urls)
        paths.append(QDir(base).relativeFilePath(url.toLocalFile()));
    paths.sort();
    return paths;
}
