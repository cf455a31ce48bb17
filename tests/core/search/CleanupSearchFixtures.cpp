#include "CleanupSearchFixtures.h"

#include "search/VTRLPathSearchControllerManager.h"

#include "WaitUntil.h"

#include <QDir>

void CleanupSearchTest::TearDown()
{
    VTRLPathSearchControllerManager::destroy();
}

bool CleanupSearchTest::runToEnd(VTRLPathSearchController* controller, RecordingDelegate& delegate)
{
    controller->addDelegate(&delegate);
    const int stops = delegate.stops;
    controller->startSearch();
    const bool ended = waitUntil([&] { return delegate.stops > stops; }) && serveWhatIsQueued();
    controller->removeDelegate(&delegate);
    return ended;
}

QStringList relativePaths(const QList<QUrl>& urls, const QString& base)
{
    QStringList paths;
    for (const QUrl& url : urls)
        paths.append(QDir(base).relativeFilePath(url.toLocalFile()));
    paths.sort();
    return paths;
}
