#include "tools/probe/JsonLines.h"
#include "tools/probe/Probe.h"

#include "app/panes/diskspace/VTRLDiskUsageScanner.h"
#include "platform/proc/MainQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>

#include <functional>

namespace {

// Counts the reports of a scan, as the view controller would take them on the main thread.
class CountingDelegate : public VTRLDiskUsageScannerDelegate
{
public:
    quint64 reports = 0;
    quint64 directories = 0;
    quint64 files = 0;

    void diskUsageScannerDirectoryScanCountFileScanCount(VTRLDiskUsageScanner*, quint64 directoryScanCount,
                                                         quint64 fileScanCount) override
    {
        ++reports;
        directories = directoryScanCount;
        files = fileScanCount;
    }
    void diskUsageScannerDidStartScanOfDirectoryAtURL(VTRLDiskUsageScanner*, const QUrl&) override {}
    void diskUsageScannerDidStartScanOfFileAtURL(VTRLDiskUsageScanner*, const QUrl&) override {}
};

void forEachNode(const VTRLDiskUsageNode* node, const std::function<void(const VTRLDiskUsageNode*)>& fn)
{
    fn(node);
    for (const auto& child : node->children)
        forEachNode(child.get(), fn);
}

QJsonObject nodeJson(const VTRLDiskUsageNode* node)
{
    QJsonObject line;
    if (const std::optional<QUrl> url = diskUsageNodeURL(node))
        line.insert(QStringLiteral("path"), url->toLocalFile());
    const QRectF r = node->drawRect;
    line.insert(QStringLiteral("depth"), qint64(node->depth));
    line.insert(QStringLiteral("size"), qint64(node->size));
    line.insert(QStringLiteral("apparentSize"), qint64(node->apparentSize));
    line.insert(QStringLiteral("type"), qint32(node->type));
    line.insert(QStringLiteral("leaf"), node->children.empty());
    line.insert(QStringLiteral("rect"), QJsonObject{{QStringLiteral("x"), r.x()},
                                                    {QStringLiteral("y"), r.y()},
                                                    {QStringLiteral("width"), r.width()},
                                                    {QStringLiteral("height"), r.height()}});
    return line;
}

// diskusage [--tree] [--segmentation N] [--colorization N] PATH...
// Scans the folders into a disk-usage tree as the disk usage pane does, off the main
// thread while the main thread takes the scan's progress reports, and prints
// {"size", "apparentSize", "fileScanCount", "directoryScanCount", "nodes", "maxDepth",
// "subtreeTypes", "milliseconds"}: the root's size (the space used, as du -sB1 counts it)
// and apparent size (the files' lengths), the counts, the tree's node count, depth and
// types, and the scan's own time (walk, update and layout, without the program's start).
// With --tree, then one line per node, depth first: {"path" (none on the nameless root of
// several folders), "depth", "size", "apparentSize", "type", "leaf", "rect"} with the drawn
// rectangle in
// layout units (the root's is 1 × 1, y growing upward). Fails when no tree came back (every
// folder dropped by a date segmentation) or the last report did not carry the final counts.
int runDiskUsage(const QStringList& args)
{
    bool tree = false;
    VTRLDiskUsageNodeDrawingOptions options = diskUsageCreateDrawingOptions();
    QStringList folders;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--tree")) {
            tree = true;
        } else if ((a == QLatin1String("--segmentation") || a == QLatin1String("--colorization")) &&
                   i + 1 < args.size()) {
            bool ok = false;
            const int mode = args[++i].toInt(&ok);
            if (!ok || mode < 0 || mode > (a == QLatin1String("--segmentation") ? 2 : 5))
                return probe::usage("diskusage");
            (a == QLatin1String("--segmentation") ? options.segmentationMode : options.colorizationMode) =
                mode;
        } else if (a.startsWith(QLatin1String("--"))) {
            return probe::usage("diskusage");
        } else {
            folders << QDir::cleanPath(QFileInfo(a).absoluteFilePath());
        }
    }
    if (folders.isEmpty())
        return probe::usage("diskusage");
    for (const QString& folder : folders) {
        if (const QString reason = probe::unreadableReason(folder); !reason.isEmpty())
            return probe::failed(reason, folder);
        if (!QFileInfo(folder).isDir())
            return probe::failed(QStringLiteral("not a folder"), folder);
    }

    VTRLDiskUsageScanner scanner;
    CountingDelegate delegate;
    scanner.setDelegate(&delegate);
    std::unique_ptr<VTRLDiskUsageNode> root;
    qint64 nanoseconds = 0;
    platform::MainQueue::runOffMainThread([&] {
        QElapsedTimer timer;
        timer.start();
        root = scanner.newRootNodeWithURLs(folders, &options);
        nanoseconds = timer.nsecsElapsed();
    });
    // The last report may still be on its way.
    QCoreApplication::sendPostedEvents();
    scanner.setDelegate(nullptr);
    if (!root)
        return probe::failed(QStringLiteral("every folder was dropped"));
    if (delegate.directories != scanner.directoryScanCount() || delegate.files != scanner.fileScanCount())
        return probe::failed(QStringLiteral("the last progress report did not carry the final counts"));

    qint64 nodes = 0;
    forEachNode(root.get(), [&](const VTRLDiskUsageNode*) { ++nodes; });
    probe::printJson({{QStringLiteral("size"), qint64(root->size)},
                      {QStringLiteral("apparentSize"), qint64(root->apparentSize)},
                      {QStringLiteral("fileScanCount"), qint64(scanner.fileScanCount())},
                      {QStringLiteral("directoryScanCount"), qint64(scanner.directoryScanCount())},
                      {QStringLiteral("nodes"), nodes},
                      {QStringLiteral("maxDepth"), qint64(diskUsageNodeMaxDepth(root.get()))},
                      {QStringLiteral("subtreeTypes"), qint32(root->subtreeTypes)},
                      {QStringLiteral("milliseconds"), double(nanoseconds) / 1e6}});
    if (tree) {
        probe::JsonLines out;
        forEachNode(root.get(), [&](const VTRLDiskUsageNode* node) { out.append(nodeJson(node)); });
    }
    return probe::kDone;
}

probe::Registration diskusage{"diskusage", "diskusage [--tree] [--segmentation N] [--colorization N] PATH...",
                              &runDiskUsage, probe::Ending::Immediate};

} // namespace
