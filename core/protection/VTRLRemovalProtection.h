#pragma once

#include <QHash>
#include <QString>
#include <QUrl>

#include <memory>

class VTRLSystemPathProtectionManager;

// What no removal takes, whichever pane asked for it: the system's own items, an exact
// folder of the shipped security file or a file an installed package owns
// (VTRLSystemPathProtectionManager). The batch delete asks it of every item before it
// removes anything, so an item a pane lets through by mistake never reaches the helper
// tool that removes as root.
//
// An item is asked both as its path is written and as it lies once the links on the way
// to its folder are followed: a path through a link into /usr is the package's file all
// the same. A link at the item itself is the item (removing it leaves its target).
//
// One per batch, on the batch's thread: it remembers where the folders it looked at lie.
class VTRLRemovalProtection
{
public:
    VTRLRemovalProtection();
    ~VTRLRemovalProtection();
    VTRLRemovalProtection(const VTRLRemovalProtection&) = delete;
    VTRLRemovalProtection& operator=(const VTRLRemovalProtection&) = delete;

    // Whether the item at the file URL is the system's own and must stay; false for any
    // other URL and for an item that does not exist.
    bool isProtected(const QUrl& url);

private:
    // Where the folder really lies ("" when it cannot be resolved), remembered.
    QString resolvedFolder(const QString& folder);

    std::shared_ptr<VTRLSystemPathProtectionManager> m_systemPaths;
    QHash<QString, QString> m_folders;
};
