#pragma once

#include <sys/types.h>

namespace platform {

// While it lives, the calling thread reaches the file system with another user's ids:
// setfsuid/setfsgid, which only root can change and which only this thread sees. The
// kernel then checks every step (opening, creating, following a link) as that user's
// own, and what the thread creates belongs to that user without a chown. Takes effect
// only when this process runs as root and the user is not root; elsewhere it changes
// nothing (the process's own ids are the ones to use).
class OwnerFileSystemIds
{
public:
    // gid -1 leaves the file-system group as it is. `active` false changes nothing.
    OwnerFileSystemIds(uid_t uid, gid_t gid, bool active = true);
    ~OwnerFileSystemIds();
    OwnerFileSystemIds(const OwnerFileSystemIds&) = delete;
    OwnerFileSystemIds& operator=(const OwnerFileSystemIds&) = delete;

    // False when the ids should have changed and did not: the caller must not go on, or
    // it would act with root's rights.
    bool ok() const { return !m_active || m_ok; }

private:
    bool m_active = false;
    bool m_ok = false;
    int m_oldUid = -1;
    int m_oldGid = -1;
};

} // namespace platform
