/*
 * Turns batches of raw tree changes into one delegate call per changed path. The platform watcher
 * hands each batch to the lambda made in start(), off the main thread; eventPaths() reduces it
 * there to distinct paths, which are posted back to this object. event() runs the posted work, and
 * filesystemDidChange() matches each path to a watched folder and tells the delegate.
 * m_streamGeneration ties a delivery to the watch that gathered it, so one still queued when
 * stop() runs is discarded.
 */
#include "core/search/engine/VTRLFilesystemWatcher.h"

#include "core/Classes/Additions/URLAdditions.h"
#include "core/search/engine/VTRLFilesystemWatcherDelegate.h"

#include "platform/fs/PathContainment.h"
#include "platform/fs/TreeWatcher.h"
#include "platform/proc/WorkEvent.h"

#include <QDir>
#include <QPointer>
#include <QSet>

#include <sys/inotify.h>

namespace {

// The paths one batch of changes reports, each once, in the order of the changes.
QStringList eventPaths(const platform::TreeWatcher::Batch& batch, const QStringList& roots, bool fileLevel)
{
    QStringList paths;
    QSet<QString> seen;
    auto report = [&](const QString& path) {
        if (!seen.contains(path)) {
            seen.insert(path);
            paths.append(path);
        }
    };
    auto insideRoots = [&roots](const QString& folder) {
        return std::any_of(roots.cbegin(), roots.cend(), [&folder](const QString& root) {
            return platform::isPathAtOrInside(folder, root);
        });
    };
    // After an overflow the roots go in first; events that did arrive still follow, and `seen`
    // keeps a root from being listed twice.
    if (batch.overflowed)
        for (const QString& root : roots)
            report(root);
    for (const platform::TreeWatcher::Event& event : batch.events) {
        if (event.name.isEmpty()) {
            report(event.folder);
            continue;
        }
        // A root that appears is reported from its parent, which is not watched itself.
        const bool inside = insideRoots(event.folder);
        // With root /a, a change of /a/b/c.txt gives /a/b here; when /a itself appears, its parent
        // / is inside no root, so /a is given instead.
        if (!fileLevel) {
            report(inside ? event.folder : event.path());
            continue;
        }
        report(event.path());
        // Creating /a/b/c.txt gives the file, then /a/b, whose listing changed; a mere write gives
        // the file alone.
        if (inside && (event.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)))
            report(event.folder);
    }
    return paths;
}

} // namespace

VTRLFilesystemWatcher::VTRLFilesystemWatcher(qint32 requestType, QObject* parent)
    : QObject(parent), m_requestType(requestType)
{}

VTRLFilesystemWatcher::~VTRLFilesystemWatcher()
{
    stop();
}

void VTRLFilesystemWatcher::setURLs(const QList<QUrl>& urls)
{
    m_urls.clear();
    for (const QUrl& url : urls)
        if (!m_urls.contains(url))
            m_urls.append(url);
}

void VTRLFilesystemWatcher::start()
{
    stop();
    QStringList roots;
    for (const QUrl& url : std::as_const(m_urls))
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            roots.append(QDir::cleanPath(url.toLocalFile()));
    if (roots.isEmpty())
        return;

    platform::TreeWatcher::Options options;
    options.settle = m_latency;
    options.maxDelay = m_latency;
    options.walk.includeHidden = true; // the Trash folders are hidden
    options.walk.descendIntoPackages = true;
    options.followTree = true;
    // Taken after stop() above, which may have raised it. The callback carries copies, so it reads
    // no member of the watcher on the other thread.
    const quint64 generation = m_streamGeneration;
    const bool fileLevel = m_requestType == kFileLevelEvents;
    auto stream = std::make_unique<platform::TreeWatcher>(
        options, [this, generation, roots, fileLevel](const platform::TreeWatcher::Batch& batch) {
            const QStringList paths = eventPaths(batch, roots, fileLevel);
            if (paths.isEmpty())
                return;
            // stop() waits for this thread, so the watcher is still there to post to.
            platform::WorkEvent::post(this, [this, generation, paths] {
                if (generation == m_streamGeneration)
                    filesystemDidChange(this, paths);
            });
        });
    for (const QString& root : std::as_const(roots))
        stream->addRoot(root);
    if (stream->start())
        m_eventStream = std::move(stream);
}

void VTRLFilesystemWatcher::stop()
{
    if (!m_eventStream)
        return;
    // Destroying the stream waits for its thread; whatever it posted carries the old number and
    // fails the test in start()'s closure.
    m_eventStream.reset();
    ++m_streamGeneration;
}

void VTRLFilesystemWatcher::injectOverflowForTesting()
{
    if (m_eventStream)
        m_eventStream->injectOverflowForTesting();
}

bool VTRLFilesystemWatcher::event(QEvent* event)
{
    return platform::WorkEvent::handle(event) || QObject::event(event);
}

void filesystemDidChange(VTRLFilesystemWatcher* watcher, const QStringList& eventPaths)
{
    if (!watcher)
        return;
    const QPointer<VTRLFilesystemWatcher> alive(watcher);
    // The delegate may stop, restart or destroy the watcher inside its call, so before each path
    // liveness is tested first, then the generation.
    const quint64 generation = watcher->m_streamGeneration;
    for (const QString& path : eventPaths) {
        if (!alive || watcher->m_streamGeneration != generation)
            return;
        VTRLFilesystemWatcherDelegate* delegate = watcher->delegate();
        if (!delegate)
            return;
        const QUrl item = QUrl::fromLocalFile(path);
        QUrl directory;
        // Order decides: with /a given before /a/b, a change of /a/b/c is told under /a.
        for (const QUrl& folder : watcher->urls()) {
            if (URLAdditions::isParentDirectoryOfURL(folder, item)) {
                directory = folder;
                break;
            }
        }
        delegate->filesystemWatcherDidWatchFilesystemEventInDirectory(watcher, directory, item);
    }
}
