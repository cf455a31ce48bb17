#include "platform/fs/OwnerFileSystemIds.h"

#include <sys/fsuid.h>
#include <unistd.h>

namespace platform {

OwnerFileSystemIds::OwnerFileSystemIds(uid_t uid, gid_t gid, bool active)
{
    if (!active || ::geteuid() != 0 || uid == 0)
        return;
    m_active = true;
    // The group first: once the uid is another user's, the thread may no longer change it.
    if (gid != gid_t(-1)) {
        m_oldGid = ::setfsgid(gid);
        if (::setfsgid(gid_t(-1)) != int(gid)) {
            m_oldUid = ::setfsuid(uid_t(-1));
            return;
        }
    }
    m_oldUid = ::setfsuid(uid);
    m_ok = ::setfsuid(uid_t(-1)) == int(uid);
}

OwnerFileSystemIds::~OwnerFileSystemIds()
{
    if (!m_active)
        return;
    ::setfsuid(m_oldUid);
    if (m_oldGid >= 0)
        ::setfsgid(m_oldGid);
}

} // namespace platform
