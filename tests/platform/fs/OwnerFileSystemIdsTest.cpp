/*
 * Checks that an OwnerFileSystemIds object switches one thread to a user's file-system ids and
 * groups for as long as it lives, and puts the old ones back when it goes. Linux keeps these per
 * thread, so each test works on a short-lived thread of its own and leaves the test runner's ids
 * alone. The first two tests need root; the third runs for anyone, since nothing should change
 * there. Groups are compared as sorted lists without duplicates.
 */
#include "platform/fs/OwnerFileSystemIds.h"

#include "platform/proc/UserDatabase.h"

#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include <linux/capability.h>
#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <unistd.h>

using platform::OwnerFileSystemIds;

namespace {

// A uid and gid the user database does not know.
constexpr uid_t kUnknownUid = 54321;
constexpr gid_t kUnknownGid = 54321;
// A group that root's thread holds besides group 0, as an elevation tool may leave it.
constexpr gid_t kExtraGid = 4242;

std::vector<gid_t> sorted(std::vector<gid_t> groups)
{
    std::sort(groups.begin(), groups.end());
    // unique drops only equal neighbours, so the sort has to come first: {5, 0, 5} becomes {0, 5,
    // 5}, then {0, 5}.
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    return groups;
}

// The calling thread's supplementary groups, sorted.
std::vector<gid_t> threadGroups()
{
    std::vector<gid_t> groups(size_t(::getgroups(0, nullptr)));
    groups.resize(size_t(std::max(0, ::getgroups(int(groups.size()), groups.data()))));
    return sorted(groups);
}

bool setThreadGroups(const std::vector<gid_t>& groups)
{
    // Calls the kernel directly because glibc's setgroups() changes every thread of the process,
    // and the tests need the other thread to keep its groups.
    return ::syscall(SYS_setgroups, groups.size(), groups.data()) == 0;
}

// The calling thread's file-system ids (setfsuid(-1) only reads them).
std::pair<int, int> fileSystemIds()
{
    return {::setfsuid(uid_t(-1)), ::setfsgid(gid_t(-1))};
}

// Clears one capability from the calling thread's effective set while it lives (the
// permitted set keeps it, so it comes back).
class WithoutCapability
{
public:
    explicit WithoutCapability(int capability)
    {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        // The set is split into two 32-bit words. CAP_SETGID is 6, so it lies in word 0 under the
        // mask 1 << 6, or 0x40.
        reduced[capability / 32].effective &= ~(1u << (capability % 32));
        m_active = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutCapability()
    {
        if (m_active)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    bool isActive() const { return m_active; }

private:
    // The pid of 0 means the calling thread, so the object must be destroyed on the thread that
    // built it.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    bool m_active = false;
};

// Runs the step on a thread of its own, whose ids and groups die with it.
void onOwnThread(const std::function<void()>& step)
{
    // Joining before the return keeps what the step captured by reference alive. A failed ASSERT
    // inside the step leaves only the step, not the test.
    std::thread(step).join();
}

} // namespace

TEST(OwnerFileSystemIds, TheThreadTakesTheUsersGroupsAndGivesThemBack)
{
    if (!canDropPrivileges()) {
        if (rootTestsRequired())
            FAIL() << "CI runs the tests as root";
        GTEST_SKIP() << "only root changes its file-system ids";
    }
    const auto nobody = platform::UserDatabase::userWithID(kUnprivilegedUid);
    ASSERT_TRUE(nobody);
    const auto nobodysGroups = platform::UserDatabase::groupsOfUser(nobody->name, kUnprivilegedGid);
    ASSERT_TRUE(nobodysGroups);
    struct Case
    {
        const char* what;
        uid_t uid;
        gid_t gid;
        std::vector<gid_t> groups; // the thread's groups inside
    };
    const Case cases[] = {
        {"a known user: the database's groups", kUnprivilegedUid, kUnprivilegedGid, sorted(*nobodysGroups)},
        {"a known user without a group: the database's groups", kUnprivilegedUid, gid_t(-1),
         sorted(*platform::UserDatabase::groupsOfUser(nobody->name, nobody->gid))},
        {"an unknown user: the group given alone", kUnknownUid, kUnknownGid, {kUnknownGid}},
        {"an unknown user without a group: none", kUnknownUid, gid_t(-1), {}},
    };
    const std::vector<gid_t> asElevated = sorted({0, kExtraGid});
    for (const Case& c : cases) {
        onOwnThread([&] {
            ASSERT_TRUE(setThreadGroups(asElevated)) << c.what;
            const std::pair<int, int> idsBefore = fileSystemIds();
            // Two signals fix the order: inside is set once the switch is done, and checked once
            // the other thread has compared. Waiting for checked before the block ends makes sure
            // that thread looks while the switch still holds.
            std::promise<void> inside, checked;
            std::future<void> insideDone = inside.get_future();
            // Another thread, there before the change, keeps its own groups and ids.
            const std::vector<gid_t> othersBefore = threadGroups();
            // A new thread starts with its creator's ids and groups, so the values read on this
            // thread are also the ones it must keep.
            std::thread other([&, insideDone = std::move(insideDone)]() mutable {
                insideDone.wait();
                EXPECT_EQ(threadGroups(), othersBefore) << c.what;
                EXPECT_EQ(fileSystemIds(), idsBefore) << c.what;
                checked.set_value();
            });
            {
                const OwnerFileSystemIds ids(c.uid, c.gid);
                EXPECT_TRUE(ids.ok()) << c.what;
                EXPECT_EQ(threadGroups(), c.groups) << c.what;
                EXPECT_EQ(fileSystemIds().first, int(c.uid)) << c.what;
                inside.set_value();
                checked.get_future().wait();
            }
            other.join();
            EXPECT_EQ(threadGroups(), asElevated) << c.what;
            EXPECT_EQ(fileSystemIds(), idsBefore) << c.what;
        });
    }
}

TEST(OwnerFileSystemIds, GroupsThatCannotBeSetStopTheCaller)
{
    if (!canDropPrivileges()) {
        if (rootTestsRequired())
            FAIL() << "CI runs the tests as root";
        GTEST_SKIP() << "only root changes its file-system ids";
    }
    onOwnThread([] {
        ASSERT_TRUE(setThreadGroups({0}));
        // Comes after setThreadGroups(), which needs CAP_SETGID itself, and outside the inner
        // block, so the capability is still missing when ids is destroyed.
        const WithoutCapability withoutSetgid(CAP_SETGID);
        ASSERT_TRUE(withoutSetgid.isActive());
        {
            const OwnerFileSystemIds ids(kUnprivilegedUid, kUnprivilegedGid);
            EXPECT_FALSE(ids.ok());
            // Nothing else changed on the way: no half-switched thread acts as root's groups.
            EXPECT_EQ(threadGroups(), std::vector<gid_t>{0});
            EXPECT_EQ(fileSystemIds().first, 0);
        }
        EXPECT_EQ(threadGroups(), std::vector<gid_t>{0});
    });
}

TEST(OwnerFileSystemIds, NothingChangesForRootOrWhenInactive)
{
    onOwnThread([] {
        const std::vector<gid_t> before = threadGroups();
        const std::pair<int, int> idsBefore = fileSystemIds();
        // Uid 0 while active and another uid while inactive are both requests that change nothing,
        // and both still report ok().
        for (const auto& [uid, active] : {std::pair{uid_t(0), true}, std::pair{kUnprivilegedUid, false}}) {
            const OwnerFileSystemIds ids(uid, kUnprivilegedGid, active);
            EXPECT_TRUE(ids.ok());
            EXPECT_EQ(threadGroups(), before);
            EXPECT_EQ(fileSystemIds(), idsBefore);
        }
    });
}
