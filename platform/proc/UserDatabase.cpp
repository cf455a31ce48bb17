#include "platform/proc/UserDatabase.h"

#include <cerrno>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace platform::UserDatabase {

namespace {

// Beyond this an entry is not a real one; the lookup gives up rather than grow further.
constexpr size_t kMaxBufferBytes = 1u << 20;
constexpr size_t kDefaultBufferBytes = 16384;

// Calls a reentrant lookup (getpwuid_r and kin) with a buffer that grows while the
// answer is ERANGE (or EINTR asks again). The entry found points into `buffer`; null
// when there is none or the lookup failed.
template <typename Entry, typename Lookup>
Entry* lookUp(std::vector<char>& buffer, int sizeName, Entry& entry, const Lookup& lookup)
{
    const long initial = ::sysconf(sizeName);
    buffer.resize(initial > 0 ? size_t(initial) : kDefaultBufferBytes);
    for (;;) {
        Entry* result = nullptr;
        const int error = lookup(&entry, buffer.data(), buffer.size(), &result);
        if (error == 0)
            return result;
        if (error == EINTR)
            continue;
        if (error != ERANGE || buffer.size() >= kMaxBufferBytes)
            return nullptr;
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<User> userOf(const passwd* entry)
{
    if (!entry)
        return std::nullopt;
    User user;
    user.uid = entry->pw_uid;
    user.gid = entry->pw_gid;
    user.name = QByteArray(entry->pw_name ? entry->pw_name : "");
    user.home = QByteArray(entry->pw_dir ? entry->pw_dir : "");
    user.shell = QByteArray(entry->pw_shell ? entry->pw_shell : "");
    return user;
}

} // namespace

std::optional<User> userWithID(uid_t uid)
{
    std::vector<char> buffer;
    passwd entry{};
    return userOf(lookUp(buffer, _SC_GETPW_R_SIZE_MAX, entry,
                         [uid](auto... arguments) { return ::getpwuid_r(uid, arguments...); }));
}

std::optional<User> userNamed(const QByteArray& name)
{
    if (name.isEmpty())
        return std::nullopt;
    std::vector<char> buffer;
    passwd entry{};
    return userOf(lookUp(buffer, _SC_GETPW_R_SIZE_MAX, entry, [&name](auto... arguments) {
        return ::getpwnam_r(name.constData(), arguments...);
    }));
}

std::optional<gid_t> groupIDNamed(const QByteArray& name)
{
    if (name.isEmpty())
        return std::nullopt;
    std::vector<char> buffer;
    group entry{};
    const group* found = lookUp(buffer, _SC_GETGR_R_SIZE_MAX, entry, [&name](auto... arguments) {
        return ::getgrnam_r(name.constData(), arguments...);
    });
    if (!found)
        return std::nullopt;
    return found->gr_gid;
}

std::optional<QByteArray> groupNameOfID(gid_t gid)
{
    std::vector<char> buffer;
    group entry{};
    const group* found = lookUp(buffer, _SC_GETGR_R_SIZE_MAX, entry,
                                [gid](auto... arguments) { return ::getgrgid_r(gid, arguments...); });
    if (!found || !found->gr_name || !*found->gr_name)
        return std::nullopt;
    return QByteArray(found->gr_name);
}

std::optional<std::vector<gid_t>> groupsOfUser(const QByteArray& name, gid_t primaryGroup)
{
    if (name.isEmpty())
        return std::nullopt;
    // Asked again with the count the call reports while the list does not fit.
    constexpr int kMaxGroups = 65536;
    std::vector<gid_t> groups(32);
    for (;;) {
        int count = int(groups.size());
        if (::getgrouplist(name.constData(), primaryGroup, groups.data(), &count) >= 0) {
            groups.resize(size_t(count));
            return groups;
        }
        if (count <= int(groups.size()))
            count = int(groups.size()) * 2;
        if (count > kMaxGroups)
            return std::nullopt;
        groups.resize(size_t(count));
    }
}

} // namespace platform::UserDatabase
