#include "platform/fs/OwnerFileSystemIds.h"

#include "platform/proc/UserDatabase.h"

#include <cerrno>
#include <optional>

#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// The calling thread's supplementary groups; nullopt when they cannot be read.
std::optional<std::vector<gid_t>> threadGroups()
{
    // Read again when the list grew between the two calls (a setgroups() of the C
    // library elsewhere in the process changes every thread's).
    for (;;) {
        const int count = ::getgroups(0, nullptr);
        if (count < 0)
            return std::nullopt;
        std::vector<gid_t> groups(size_t(count) + 1);
        const int read = ::getgroups(int(groups.size()), groups.data());
        if (read >= 0) {
            groups.resize(size_t(read));
            return groups;
        }
        if (errno != EINVAL)
            return std::nullopt;
    }
}

// Sets this thread's supplementary groups only: the C library's setgroups() hands the
// change to every thread of the process, which would give other threads the user's
// groups (or take root's away from them) while this one acts.
bool setThreadGroups(const std::vector<gid_t>& groups)
{
    return ::syscall(SYS_setgroups, groups.size(), groups.data()) == 0;
}

// The groups the user belongs to, or what stands for them when the database does not
// tell (see the header).
std::vector<gid_t> groupsOf(uid_t uid, gid_t gid)
{
    const std::optional<UserDatabase::User> user = UserDatabase::userWithID(uid);
    if (user) {
        const gid_t primary = gid != gid_t(-1) ? gid : user->gid;
        if (const auto groups = UserDatabase::groupsOfUser(user->name, primary))
            return *groups;
        return {primary};
    }
    if (gid != gid_t(-1))
        return {gid};
    return {};
}

} // namespace

OwnerFileSystemIds::OwnerFileSystemIds(uid_t uid, gid_t gid, bool active)
{
    if (!active || ::geteuid() != 0 || uid == 0)
        return;
    m_active = true;
    // The groups first, while nothing else has changed yet.
    const std::optional<std::vector<gid_t>> previous = threadGroups();
    if (!previous)
        return;
    m_oldGroups = *previous;
    if (!setThreadGroups(groupsOf(uid, gid)))
        return;
    m_groupsChanged = true;
    // Then the group: once the uid is another user's, the thread may no longer change it.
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
    if (m_oldUid >= 0)
        ::setfsuid(m_oldUid);
    if (m_oldGid >= 0)
        ::setfsgid(m_oldGid);
    if (m_groupsChanged)
        setThreadGroups(m_oldGroups);
}

} // namespace platform
