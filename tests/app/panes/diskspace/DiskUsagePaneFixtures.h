#pragma once

#include "tests/support/FixtureTree.h"
#include "tests/support/WaitUntil.h"

#include "app/panes/diskspace/VTRLDiskUsageNode.h"
#include "app/panes/diskspace/VTRLDiskUsageView.h"
#include "app/panes/diskspace/VTRLDiskUsageViewController.h"
#include "app/panes/diskspace/VTRLDiskUsageViewControllerDelegate.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/search/engine/VTRLPathSearchOperationQueue.h"
#include "platform/bus/NotificationCenter.h"
#include "platform/proc/Latch.h"

#include <QStringList>
#include <QUrl>

#include <functional>
#include <thread>

// What the disk-usage controller's and the pane's tests share.
namespace DiskUsagePaneFixtures {

// Counts the scan completions (the controller's notice), from any controller.
class UpdateCounter
{
public:
    UpdateCounter()
        : m_observation(QLatin1String(VTRLDiskUsageViewController::kDidUpdateNotification), nullptr,
                        [this](const platform::Notification&) { ++m_count; })
    {}
    int count() const { return m_count; }
    // Serves events until `count` completions were posted in all.
    bool waitFor(int count) const
    {
        return waitUntil([this, count] { return m_count >= count; });
    }

private:
    int m_count = 0;
    platform::NotificationObservation m_observation;
};

// Holds the searches' serial queue with an operation that waits until release() (or the
// end of the scope), so that what is queued after it waits too.
class QueueBlocker
{
public:
    QueueBlocker()
    {
        m_operation = VTRLPathSearchControllerManager::manager()->ioOperationQueue()->addOperationWithBlock(
            [latch = m_latch] { latch->wait(); });
    }
    ~QueueBlocker() { release(); }
    void release() { m_latch->open(); }

private:
    std::shared_ptr<platform::Latch> m_latch = std::make_shared<platform::Latch>();
    std::shared_ptr<platform::Operation> m_operation;
};

// Records what the view controller asks of its delegate: "reveal <path>", "mount <path>",
// "select".
class RecordingControllerDelegate : public VTRLDiskUsageViewControllerDelegate
{
public:
    QStringList calls;

    void diskUsageViewControllerRevealURLInFinder(VTRLDiskUsageViewController*, const QUrl& url) override
    {
        calls << QStringLiteral("reveal ") + url.toLocalFile();
    }
    void diskUsageViewControllerMountURL(VTRLDiskUsageViewController*, const QUrl& url) override
    {
        calls << QStringLiteral("mount ") + url.toLocalFile();
    }
    void diskUsageViewControllerSelectDirectories(VTRLDiskUsageViewController*) override
    {
        calls << QStringLiteral("select");
    }
};

// Waits (yielding) until the flag is set; a hang is caught by the test's watchdog.
inline void awaitFlag(const std::function<bool()>& flag)
{
    while (!flag())
        std::this_thread::yield();
}

// A point of the map whose cell is the item at the path; (-1, -1) when none is drawn.
inline QPointF pointOfItem(const VTRLDiskUsageView* view, const QString& path)
{
    for (int y = 1; y < view->height(); y += 3)
        for (int x = 1; x < view->width(); x += 3) {
            const VTRLDiskUsageNode* node = view->nodeAtLocation(QPointF(x, y));
            const std::optional<QUrl> url = node ? diskUsageNodeURL(node) : std::nullopt;
            if (url && url->toLocalFile() == path)
                return QPointF(x, y);
        }
    return QPointF(-1, -1);
}

// A small folder to map: two text files, a PDF and a sub-folder with an image.
inline QString writeSmallFolder(const FixtureTree& fx, const QString& folder)
{
    fx.writeFile(folder + "/notes.txt", QByteArray(3000, 'n'));
    fx.writeFile(folder + "/letter.txt", QByteArray(2000, 'l'));
    fx.writeFile(folder + "/manual.pdf", QByteArray(4000, 'p'));
    fx.writeFile(folder + "/Sub/photo.png", QByteArray(5000, 'i'));
    return folder;
}

} // namespace DiskUsagePaneFixtures
