#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <memory>

namespace platform {
class TreeWatcher;
}
class VTRLFilesystemWatcherDelegate;

// Keeps a search over fixed folders current: watches a set of folders, and everything
// beneath them, and tells its delegate of every changed path together with the watched
// folder that holds it (VTRLFilesystemWatcherDelegate.h). Changes are gathered for
// kLatency after the first, then delivered together, each path once.
//
// Request type 1 (file-level) reports each changed item; when an item is created, deleted
// or moved in or out, the folder that holds it is reported as well (so a search that
// watches a folder's own listing learns of it). Any other request type reports, for each
// change, the folder it happened in. A change of a watched folder itself (its attributes,
// its removal) reports that folder. Folders made in a watched tree are watched as they
// appear; a watched folder that is missing at start() (a Trash not yet made) is waited
// for and reported, with what it holds, when it appears. When the kernel dropped events,
// every watched folder is reported (anything in it may have changed).
//
// Only what happens after start() is reported; each start() begins afresh and stop() ends
// the reports (none already gathered is delivered afterwards).
//
// Lives on the main thread: the delegate is called there. The delegate is not owned.
class VTRLFilesystemWatcher : public QObject
{
    Q_OBJECT
public:
    static constexpr qint32 kFileLevelEvents = 1;
    static constexpr std::chrono::milliseconds kLatency{500};

    // No delegate, no folders, not watching.
    explicit VTRLFilesystemWatcher(qint32 requestType = kFileLevelEvents, QObject* parent = nullptr);
    ~VTRLFilesystemWatcher() override; // stop()

    // The watched folders, file URLs, each once, in the order given. Setting them does not
    // touch a running watch; start() afterwards does.
    QList<QUrl> urls() const { return m_urls; }
    void setURLs(const QList<QUrl>& urls);

    // Replaces any running watch by a new one over the current folders; with none, only
    // stops. Returns once the folders are watched.
    void start();
    // Ends the watch, if one runs.
    void stop();
    bool isWatching() const { return m_eventStream != nullptr; }

    VTRLFilesystemWatcherDelegate* delegate() const { return m_delegate; }
    void setDelegate(VTRLFilesystemWatcherDelegate* delegate) { m_delegate = delegate; }
    qint32 requestType() const { return m_requestType; }

    // Tests: a shorter latency for the next start(); a report of lost events at once.
    void setLatency(std::chrono::milliseconds latency) { m_latency = latency; }
    void injectOverflowForTesting();

    bool event(QEvent* event) override; // runs the deliveries queued for this thread

private:
    friend void filesystemDidChange(VTRLFilesystemWatcher* watcher, const QStringList& eventPaths);

    const qint32 m_requestType;
    QList<QUrl> m_urls;
    VTRLFilesystemWatcherDelegate* m_delegate = nullptr;
    std::chrono::milliseconds m_latency = kLatency;
    std::unique_ptr<platform::TreeWatcher> m_eventStream;
    // Counts the watches started and stopped: a delivery of an earlier one is dropped.
    quint64 m_streamGeneration = 0;
};

// The watcher's event callback, on the main thread, with the changed paths of one
// delivery in order: for each, the delegate is told the path's file URL and the first
// watched folder it lies beneath (URLAdditions::isParentDirectoryOfURL), or none. Ends
// early when the watcher is stopped or destroyed from the delegate's call.
void filesystemDidChange(VTRLFilesystemWatcher* watcher, const QStringList& eventPaths);
