#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

#include <sys/types.h>

// The user and group databases (passwd, group, and whatever NSS adds), read through the
// reentrant calls with a buffer that grows while an entry does not fit, so any thread
// may ask. Names and homes are the database's own bytes.
namespace platform::UserDatabase {

struct User
{
    uid_t uid = 0;
    gid_t gid = 0; // the primary group
    QByteArray name;
    QByteArray home;  // empty when the entry names none
    QByteArray shell; // empty when the entry names none
};

// The entry of a uid; nullopt when the database has none.
std::optional<User> userWithID(uid_t uid);

// The entry of a user name; nullopt for an empty or unknown name.
std::optional<User> userNamed(const QByteArray& name);

// The gid of a group name; nullopt for an empty or unknown name.
std::optional<gid_t> groupIDNamed(const QByteArray& name);

// The name of a gid; nullopt when the database has none or it is empty.
std::optional<QByteArray> groupNameOfID(gid_t gid);

// Every group the user belongs to, the primary group first (getgrouplist); nullopt when
// the list cannot be had.
std::optional<std::vector<gid_t>> groupsOfUser(const QByteArray& name, gid_t primaryGroup);

} // namespace platform::UserDatabase
