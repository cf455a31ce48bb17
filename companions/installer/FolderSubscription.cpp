#include "companions/installer/FolderSubscription.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>

namespace {

// A folder may appear or vanish between looking and watching; the watch is set up again
// until it holds what is there, a few times at most (a watch the kernel refuses ends it).
constexpr int kWatchAttempts = 8;

QString nearestExistingFolder(const QString& folder)
{
    QString path = QDir::cleanPath(folder);
    while (!QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            return {};
        path = parent;
    }
    return path;
}

} // namespace

FolderSubscription::FolderSubscription(const QString& folder, QObject* parent)
    : QObject(parent), m_folder(QDir::cleanPath(folder)), m_watcher(new QFileSystemWatcher(this))
{
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this,
            &FolderSubscription::watchedPathDidChange);
    rewatch();
}

FolderSubscription::~FolderSubscription() = default;

QString FolderSubscription::watchedPath() const
{
    return m_watcher ? m_watcher->directories().value(0) : QString();
}

void FolderSubscription::end()
{
    if (!m_watcher)
        return;
    // It may be ending from inside one of the watcher's own signals.
    m_watcher->disconnect(this);
    if (!m_watcher->directories().isEmpty())
        m_watcher->removePaths(m_watcher->directories());
    m_watcher->deleteLater();
    m_watcher = nullptr;
}

void FolderSubscription::watchedPathDidChange()
{
    rewatch();
    emit folderDidChange();
}

void FolderSubscription::rewatch()
{
    for (int attempt = 0; m_watcher && attempt < kWatchAttempts; ++attempt) {
        const QString nearest = nearestExistingFolder(m_folder);
        const QStringList watched = m_watcher->directories();
        if (watched == QStringList{nearest})
            return;
        if (!watched.isEmpty())
            m_watcher->removePaths(watched);
        if (nearest.isEmpty())
            return;
        m_watcher->addPath(nearest);
    }
}
