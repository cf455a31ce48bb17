#pragma once

#include <QObject>
#include <QString>

class QFileSystemWatcher;

// Follows the changes of one folder, which need not exist: while it is missing, its nearest
// existing ancestor is watched instead, and the folder itself once it appears. The kernel
// forgets a watched folder that is removed, so a folder that is removed and made again is
// watched again. Main thread only.
class FolderSubscription : public QObject
{
    Q_OBJECT

public:
    // Starts watching the folder (an absolute path).
    explicit FolderSubscription(const QString& folder, QObject* parent = nullptr);
    ~FolderSubscription() override;

    QString folder() const { return m_folder; }
    // What is watched now: the folder, or its nearest existing ancestor while it is missing;
    // empty once ended.
    QString watchedPath() const;

    // Stops watching for good; no more folderDidChange.
    void end();

signals:
    // Something changed in the folder (an item added, removed or renamed), the folder
    // appeared or vanished, or, while it is missing, its watched ancestor changed.
    void folderDidChange();

private:
    void watchedPathDidChange();
    // Watches the folder or its nearest existing ancestor, as they are now.
    void rewatch();

    QString m_folder;
    QFileSystemWatcher* m_watcher = nullptr; // a child of the subscription; null once ended
};
