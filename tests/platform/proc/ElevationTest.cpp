#include "platform/proc/Elevation.h"

#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace platform;

namespace {

// Runs the step in a forked child, whose environment, umask and ids the step may change
// freely; answers its exit status, -1 when it did not end normally.
int inChild(const std::function<int()>& step)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(step());
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

struct Marker
{
    const char* what;
    const char* name;  // the variable set; null: none
    const char* value; // its value
    bool realUidDiffers;
    bool askedByUser;
};

const Marker kMarkers[] = {
    {"no elevation", nullptr, nullptr, false, false},
    {"pkexec for a user", "PKEXEC_UID", "65534", false, true},
    {"sudo for a user", "SUDO_UID", "1000", false, true},
    {"doas for a user", "DOAS_USER", "nobody", false, true},
    {"a set-user-id start", nullptr, nullptr, true, true},
    {"pkexec by root", "PKEXEC_UID", "0", false, false},
    {"sudo by root", "SUDO_UID", "0", false, false},
    {"doas by root", "DOAS_USER", "root", false, false},
    {"a marker that names nobody known", "DOAS_USER", "no-such-user-here", false, true},
    {"a marker that is no number", "PKEXEC_UID", "x", false, true},
};

// Sets the marker in the calling (child) process; false when it cannot.
bool apply(const Marker& m)
{
    for (const char* name : {"PKEXEC_UID", "SUDO_UID", "DOAS_USER"})
        ::unsetenv(name);
    if (m.name && ::setenv(m.name, m.value, 1) != 0)
        return false;
    return !m.realUidDiffers || ::setresuid(kUnprivilegedUid, 0, 0) == 0;
}

} // namespace

TEST(Elevation, EveryElevationForAUserCountsAndRootsOwnDoesNot)
{
    for (const Marker& m : kMarkers) {
        if (m.realUidDiffers && !canDropPrivileges()) {
            ASSERT_FALSE(rootTestsRequired()) << "CI runs this as root";
            continue;
        }
        const int answer = inChild([&] {
            if (!apply(m))
                return 2;
            return Elevation::askedByUser() ? 1 : 0;
        });
        EXPECT_EQ(answer, m.askedByUser ? 1 : 0) << m.what;
    }
}

// What a root program keeps of its caller's environment: everything, unless a user asked
// for the run; then none of the VANTREL_* settings and the system's own PATH. Its umask is
// root's either way.
TEST(Elevation, ARunAUserAskedForKeepsNoneOfTheCallersSettings)
{
    const char* const callers[][2] = {
        {"VANTREL_ROOT", "/tmp/fixture"},        {"VANTREL_TOOLS_PATH", "/tmp/tools"},
        {"VANTREL_MOUNTINFO", "/tmp/mountinfo"}, {"VANTREL_", "odd but ours"},
        {"PATH", "/tmp/tools:/usr/bin"},         {"HOME", "/tmp/home"},
    };
    for (const Marker& m : kMarkers) {
        if (m.realUidDiffers && !canDropPrivileges())
            continue;
        // Bit 0: a VANTREL_* variable is left; bit 1: PATH is the caller's; bit 2: HOME is
        // gone; bit 3: the umask is not root's.
        const int kept = inChild([&] {
            ::umask(0);
            for (const auto& [name, value] : callers)
                ::setenv(name, value, 1);
            if (!apply(m))
                return 16;
            Elevation::prepareRootRun();
            int found = 0;
            for (char** entry = environ; entry && *entry; ++entry) {
                if (std::strncmp(*entry, "VANTREL_", 8) == 0)
                    found |= 1;
            }
            if (std::string(std::getenv("PATH") ? std::getenv("PATH") : "") != Elevation::kSystemPath)
                found |= 2;
            if (!std::getenv("HOME"))
                found |= 4;
            if (::umask(0) != Elevation::kRootUmask)
                found |= 8;
            return found;
        });
        EXPECT_EQ(kept, m.askedByUser ? 0 : 3) << m.what;
    }
}
