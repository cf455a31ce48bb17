#pragma once

#include <sys/types.h>

#include <vector>

namespace platform {

// While it lives, the calling thread reaches the file system with another user's ids:
// setfsuid/setfsgid, which only root can change and which only this thread sees, and
// that user's supplementary groups in place of the thread's own (root's groups, which
// under an elevation tool include group 0, would otherwise still open root's group
// files). The kernel then checks every step (opening, creating, following a link) as
// that user's own, and what the thread creates belongs to that user without a chown.
// Takes effect only when this process runs as root and the user is not root; elsewhere
// it changes nothing (the process's own ids are the ones to use).
//
// The groups are the user database's list for the user (getgrouplist with the group
// given, else the user's primary group); a uid the database does not know gets the
// given group alone (none for gid -1): fewer rights, never more.
class OwnerFileSystemIds
{
public:
    // gid -1 leaves the file-system group as it is. `active` false changes nothing.
    OwnerFileSystemIds(uid_t uid, gid_t gid, bool active = true);
    // Puts back the thread's ids and its previous supplementary groups.
    ~OwnerFileSystemIds();
    OwnerFileSystemIds(const OwnerFileSystemIds&) = delete;
    OwnerFileSystemIds& operator=(const OwnerFileSystemIds&) = delete;

    // False when the ids or the groups should have changed and did not: the caller must
    // not go on, or it would act with root's rights.
    bool ok() const { return !m_active || m_ok; }

private:
    bool m_active = false;
    bool m_ok = false;
    bool m_groupsChanged = false;
    int m_oldUid = -1;
    int m_oldGid = -1;
    std::vector<gid_t> m_oldGroups;
};

} // namespace platform
