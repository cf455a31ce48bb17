/*
 * Checks which user the platform layer takes for the person at the machine, and which name, group
 * and home folder it reports for them. The first test walks a table of sources, from an override
 * variable through the console device and the seat file to the elevation variables, and expects
 * the first usable one to win. The second steers the choice through the override alone and follows
 * the home folder from an explicit setting through HOME to the user database. The answers depend
 * on the environment, so variables are set before each query.
 */
#include "platform/proc/ConsoleUser.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>

#include <optional>

#include <unistd.h>

using namespace platform;

namespace {

struct ConsoleCase
{
    const char* what;
    const char* override; // VANTREL_CONSOLE_USER
    int consoleOwner;     // -1: no <root>/dev/console
    int seatUid;          // -1: no seat0 file
    const char* pkexecUid;
    const char* sudoUid;
    bool rootService;
    int expected; // -1: the real uid
};

} // namespace

TEST(ConsoleUser, FirstSourceInOrderWins)
{
    const bool root = geteuid() == 0;
    // Without root the console device can only be owned by ourselves.
    const int owner = root ? 1234 : int(getuid());
    const ConsoleCase cases[] = {
        {"override by uid beats everything", "4321", owner, 2000, "3000", "3001", false, 4321},
        {"override by name", "nobody", owner, 2000, "3000", "3001", false, 65534},
        {"console owner beats the seat", nullptr, owner, 2000, "3000", "3001", false, owner},
        {"root-owned console: the seat's active user", nullptr, 0, 2000, "3000", "3001", false, 2000},
        {"no seat: pkexec before sudo", nullptr, -1, -1, "3000", "3001", false, 3000},
        {"sudo alone", nullptr, -1, -1, nullptr, "3001", false, 3001},
        {"a root service ignores who elevated it", nullptr, -1, -1, "3000", "3001", true, -1},
        {"garbage elevation ids are ignored", nullptr, -1, -1, "x", "-5", false, -1},
        {"nothing: the real uid", nullptr, -1, -1, nullptr, nullptr, false, -1},
    };
    for (const ConsoleCase& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureTree fx;
        ScopedEnvironment env;
        // A null in the table is passed on as nullopt, not as an empty string. These three
        // variables are set in every case because the test runner may itself have been started
        // through sudo or pkexec, and its own SUDO_UID would then decide a case.
        env.set("VANTREL_CONSOLE_USER", c.override ? std::optional<QByteArray>(c.override) : std::nullopt);
        env.set("PKEXEC_UID", c.pkexecUid ? std::optional<QByteArray>(c.pkexecUid) : std::nullopt);
        env.set("SUDO_UID", c.sudoUid ? std::optional<QByteArray>(c.sudoUid) : std::nullopt);
        if (c.consoleOwner >= 0) {
            const QString console = fx.writeFile(fx.path("/dev/console"));
            if (root) {
                ASSERT_EQ(::chown(QFile::encodeName(console).constData(), uid_t(c.consoleOwner), 0), 0);
            }
        }
        if (c.seatUid >= 0)
            fx.writeFile(fx.path("/run/systemd/seats/seat0"),
                         "# private\nIS_SEAT0=1\nACTIVE=c2\nACTIVE_UID=" + QByteArray::number(c.seatUid) +
                             "\nUIDS=" + QByteArray::number(c.seatUid) + "\n");
        // This flag belongs to neither fixture object, so nothing resets it when they go out of
        // scope. It is put back to false at the end of the pass, or the last row's value would
        // reach later tests.
        setRootService(c.rootService);
        const uid_t expected = c.expected < 0 ? getuid() : uid_t(c.expected);
        EXPECT_EQ(consoleUserID(), expected);
        EXPECT_EQ(consoleUser().uid, expected);
        setRootService(false);
    }
}

TEST(ConsoleUser, HomeFromOverrideOwnHomeOrUserDatabase)
{
    FixtureTree fx;
    ScopedEnvironment env;
    env.set("PKEXEC_UID", std::nullopt);
    env.set("SUDO_UID", std::nullopt);

    env.set("VANTREL_CONSOLE_USER", QByteArray::number(getuid()));
    env.set("VANTREL_CONSOLE_HOME", std::nullopt);
    EXPECT_EQ(consoleUser().home, fx.home()); // our own uid: HOME

    env.set("VANTREL_CONSOLE_HOME", "/elsewhere/home");
    EXPECT_EQ(consoleUser().home, "/elsewhere/home");

    env.set("VANTREL_CONSOLE_HOME", std::nullopt);
    env.set("VANTREL_CONSOLE_USER", "nobody");
    const ConsoleUser nobody = consoleUser();
    EXPECT_EQ(nobody.uid, 65534u);
    EXPECT_EQ(nobody.name, "nobody");
    EXPECT_EQ(nobody.gid, 65534u);
    EXPECT_EQ(nobody.home, homeFolderOfUser("nobody"));
    // HOME belongs to the process's own user; using it for "nobody" would send one user's files
    // into another's folder.
    EXPECT_NE(nobody.home, fx.home());

    // A uid without an entry: the number as its name, no rights as its group.
    env.set("VANTREL_CONSOLE_USER", "4000000");
    const ConsoleUser unknown = consoleUser();
    EXPECT_EQ(unknown.name, "4000000");
    EXPECT_EQ(unknown.gid, kNoGroup);
    EXPECT_TRUE(unknown.home.isEmpty());
}
