// vantrel-diskutil's permission verbs as a program, as root, on a Debian-like fixture
// volume whose own passwd and group files name ids that differ from the machine's.
#include "tests/support/FixtureTree.h"
#include "tests/support/MountFixture.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/Unprivileged.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kTool = QStringLiteral(VANTREL_CORE_BUNDLE "/vantrel-diskutil");
// The fixture volume's own groups: not the ids any Debian machine gives them.
constexpr gid_t kShadow = 77;
constexpr gid_t kCrontab = 78;
constexpr uid_t kUser = 1000;

// What lstat says of one path, compared as a whole. A path that cannot be read gives the default
// value: mode 0, ids 0, no link.
struct Status
{
    mode_t mode = 0; // the permission bits
    uid_t uid = 0;
    gid_t gid = 0;
    bool link = false;
    bool operator==(const Status&) const = default;
};

// Lets a failed comparison show the mode in octal, as in 4755 0:0, and puts the stream back to
// decimal for the ids.
std::ostream& operator<<(std::ostream& out, const Status& s)
{
    return out << std::oct << s.mode << std::dec << ' ' << s.uid << ':' << s.gid << (s.link ? " link" : "");
}

// Builds a volume that verifies without complaint, so that each test makes just the differences it
// wants to see. The helpers item and write create an entry and hand it to set for owner and mode;
// status reads an entry back without following a link.
class DiskutilPermissions : public testing::Test
{
protected:
    void SetUp() override
    {
        // Without root the test fails where root tests are required and is skipped elsewhere.
        // Either macro returns from SetUp, so nothing is mounted or written.
        if (geteuid() != 0) {
            if (rootTestsRequired())
                FAIL() << "changing owners needs root";
            GTEST_SKIP() << "changing owners needs root";
        }
        volume = fx.base() + "/Volumes/System";
        mounts.mount(8, 2, volume, "ext4", "/dev/sda2");
        // A Debian system as installed, every entry as it should be. Its os-release is
        // the link Debian makes, which is never followed: the other one is read.
        item("", 0755, 0, 0);
        item("etc", 0755, 0, 0);
        write("usr/lib/os-release", "PRETTY_NAME=\"Debian GNU/Linux 12\"\nID=debian\n", 0644);
        ASSERT_TRUE(QFile::link("../usr/lib/os-release", at("etc/os-release")));
        write("etc/passwd", "root:x:0:0:root:/root:/bin/sh\nalice:x:1000:1000::/home/alice:/bin/sh\n", 0644);
        write("etc/group", "root:x:0:\nshadow:x:77:\ncrontab:x:78:\nalice:x:1000:\n", 0644);
        write("etc/shadow", "root:*:19000:0:99999:7:::\n", 0640, 0, kShadow);
        item("tmp", 01777, 0, 0);
        write("usr/bin/su", "#!/bin/sh\n", 04755);
        write("usr/bin/passwd", "#!/bin/sh\n", 04755);
        write("usr/bin/crontab", "#!/bin/sh\n", 02755, 0, kCrontab);
        item("var/spool/cron/crontabs", 01730, 0, kCrontab);
    }

    QString at(const QString& relative) const
    {
        // An empty name means the volume's own root, without a trailing slash.
        return relative.isEmpty() ? volume : volume + '/' + relative;
    }
    // A folder with that mode and owner (made when missing).
    void item(const QString& relative, mode_t mode, uid_t uid, gid_t gid) const
    {
        QDir().mkpath(at(relative));
        set(relative, mode, uid, gid);
    }
    void write(const QString& relative, const QByteArray& bytes, mode_t mode, uid_t uid = 0,
               gid_t gid = 0) const
    {
        fx.writeFile(at(relative), bytes);
        set(relative, mode, uid, gid);
    }
    void set(const QString& relative, mode_t mode, uid_t uid, gid_t gid) const
    {
        const QByteArray path = QFile::encodeName(at(relative));
        // The owner comes first because Linux clears the set-id bits of an executable file when
        // its owner changes: 04755 set before this call would end as 0755. The chmod below follows
        // links, so the path must not be one.
        ASSERT_EQ(::lchown(path.constData(), uid, gid), 0);
        ASSERT_EQ(::chmod(path.constData(), mode), 0);
    }
    Status status(const QString& path) const
    {
        struct stat st
        {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            return {};
        // The mask keeps the set-user-id, set-group-id and sticky bits with the nine permission
        // bits and drops the file type.
        return {st.st_mode & 07777, st.st_uid, st.st_gid, S_ISLNK(st.st_mode)};
    }
    Status statusOf(const QString& relative) const { return status(at(relative)); }

    ProgramResult diskutil(const char* verb) { return runProgram(kTool, {verb, volume}); }
    static QList<QByteArray> lines(const ProgramResult& r)
    {
        // Two finished lines split into three pieces, the last one empty, and the newline count of
        // 2 keeps the first two. Empty output gives an empty list.
        return r.output.split('\n').mid(0, r.output.count('\n'));
    }

    // Declared before mounts, which is built from it and must be destroyed first.
    FixtureTree fx;
    MountFixture mounts{fx};
    QString volume;
};

} // namespace

TEST_F(DiskutilPermissions, VerifyListsEachDifferenceAndRepairPutsThemRightWithTheVolumesOwnIds)
{
    const ProgramResult sound = diskutil("verifyPermissions");
    EXPECT_EQ(sound.status, 0) << sound.output.toStdString();
    EXPECT_EQ(sound.output, "") << "missing entries are skipped silently";

    set("etc/shadow", 0644, 0, 0);
    set("tmp", 0755, 0, 0);
    set("usr/bin/passwd", 0755, 0, 0);
    // In the order the tool prints them: entry by entry, the mode before the group. The shadow
    // file differs in both, 0644 for 0640 and group 0 for 77, so it takes two lines. The 77 comes
    // from the volume's group file, so an id looked up on the machine would show here.
    const QList<QByteArray> expected{
        R"(Permissions differ on "etc/shadow": should be -rw-r-----, they are -rw-r--r--)",
        R"(Group differs on "etc/shadow": should be 77, group is 0)",
        R"(Permissions differ on "tmp": should be drwxrwxrwt, they are drwxr-xr-x)",
        R"(Permissions differ on "usr/bin/passwd": should be -rwsr-xr-x, they are -rwxr-xr-x)",
    };
    const ProgramResult verified = diskutil("verifyPermissions");
    EXPECT_EQ(verified.status, 1);
    EXPECT_EQ(lines(verified), expected);
    EXPECT_EQ(statusOf("etc/shadow"), (Status{0644, 0, 0}));

    const ProgramResult repaired = diskutil("repairPermissions");
    EXPECT_EQ(repaired.status, 0) << repaired.output.toStdString();
    // Repair prints the same differences and closes each entry with one line, which is why the
    // shadow file has two lines before its own "Repaired".
    EXPECT_EQ(lines(repaired),
              (QList<QByteArray>{expected[0], expected[1], R"(Repaired "etc/shadow")", expected[2],
                                 R"(Repaired "tmp")", expected[3], R"(Repaired "usr/bin/passwd")"}));
    EXPECT_EQ(statusOf("etc/shadow"), (Status{0640, 0, kShadow}));
    EXPECT_EQ(statusOf("tmp"), (Status{01777, 0, 0}));
    EXPECT_EQ(statusOf("usr/bin/passwd"), (Status{04755, 0, 0}));
    EXPECT_EQ(diskutil("verifyPermissions").status, 0);
}

TEST_F(DiskutilPermissions, LinksAndItemsOfAnotherKindAreReportedAndLeftAlone)
{
    // A user's file behind a link in an entry's place, and behind a link on an entry's way.
    const QString target = fx.writeFile(fx.base() + "/outside/sudoers", "alice ALL=(ALL) ALL\n");
    const QString keysign = fx.writeFile(fx.base() + "/outside/openssh/ssh-keysign", "#!/bin/sh\n");
    for (const QString& path : {target, keysign}) {
        // An ordinary user's ids and a private mode, so that a repair which followed a link would
        // show on the targets.
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kUser, kUser), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    }
    ASSERT_TRUE(QFile::link(target, at("etc/sudoers")));
    // Here the link is a folder on the way, so the entry itself is an ordinary file that a plain
    // path lookup would reach.
    ASSERT_TRUE(QFile::link(fx.base() + "/outside/openssh", at("usr/lib/openssh")));
    write("etc/sudoers.d", "not a folder\n", 0644);

    // Both verbs must say the same and answer 1, since repair puts none of these right.
    for (const char* verb : {"verifyPermissions", "repairPermissions"}) {
        const ProgramResult r = diskutil(verb);
        EXPECT_EQ(r.status, 1) << verb;
        EXPECT_EQ(
            lines(r),
            (QList<QByteArray>{
                R"("etc/sudoers" is a symbolic link, should be a file: left alone)",
                R"("etc/sudoers.d" is not a folder: left alone)",
                R"("usr/lib/openssh/ssh-keysign" cannot be reached without following a link: left alone)",
            }))
            << verb;
    }
    EXPECT_TRUE(statusOf("etc/sudoers").link);
    // Read with status instead of statusOf because the targets lie outside the volume.
    EXPECT_EQ(status(target), (Status{0600, kUser, kUser}));
    EXPECT_EQ(status(keysign), (Status{0600, kUser, kUser}));
    EXPECT_EQ(statusOf("etc/sudoers.d"), (Status{0644, 0, 0}));
}

TEST_F(DiskutilPermissions, ASetIdEntryThatAUserOwnsIsNeverMadeAPrivilegedProgram)
{
    set("usr/bin/su", 0755, kUser, 0);
    set("usr/bin/crontab", 0755, kUser, kCrontab);
    // Both files lack their set-id bit and have a user as owner. Putting that right would let
    // contents the user wrote run with root's or the crontab group's rights, so the tool must
    // report the differences and change nothing.
    const ProgramResult r = diskutil("repairPermissions");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines(r),
              (QList<QByteArray>{
                  R"(Permissions differ on "usr/bin/su": should be -rwsr-xr-x, they are -rwxr-xr-x)",
                  R"(User differs on "usr/bin/su": should be 0, user is 1000)",
                  R"("usr/bin/su": owner is not root: left alone)",
                  R"(Permissions differ on "usr/bin/crontab": should be -rwxr-sr-x, they are -rwxr-xr-x)",
                  R"(User differs on "usr/bin/crontab": should be 0, user is 1000)",
                  R"("usr/bin/crontab": owner is not root: left alone)",
              }));
    EXPECT_EQ(statusOf("usr/bin/su"), (Status{0755, kUser, 0}));
    EXPECT_EQ(statusOf("usr/bin/crontab"), (Status{0755, kUser, kCrontab}));
}

// Whatever an entry or a root-owned override says, a user's file is never handed to root:
// root's, what the user wrote would count as the system's, and a second run could then
// give it a set-id mode.
TEST_F(DiskutilPermissions, AUsersItemIsNeverHandedToRoot)
{
    // The first case, which has no overrides, expects no line about this file, so its lines in the
    // other cases come from the override alone.
    write("srv/tool", "#!/bin/sh\n", 0755, kUser, kUser);
    write("etc/passwd", "root:x:0:0:root:/root:/bin/sh\nalice:x:1000:1000::/home/alice:/bin/sh\n", 0644,
          kUser, 0);
    // The passwd file is wrong in the same way throughout and gives the same two lines each time.
    // For srv/tool, 0755 matches the file's mode and leaves only the two id lines, while 4755 adds
    // a permissions line before them.
    struct
    {
        const char* what;
        QByteArray overrides;
        QList<QByteArray> said;
    } const cases[] = {
        {"an entry of the table",
         "",
         {R"(User differs on "etc/passwd": should be 0, user is 1000)",
          R"("etc/passwd": owner is not root: left alone)"}},
        {"an override naming root",
         "root root 0755 /srv/tool\n",
         {R"(User differs on "etc/passwd": should be 0, user is 1000)",
          R"("etc/passwd": owner is not root: left alone)",
          R"(User differs on "srv/tool": should be 0, user is 1000)",
          R"(Group differs on "srv/tool": should be 0, group is 1000)",
          R"("srv/tool": owner is not root: left alone)"}},
        {"the same override asking for set-user-id",
         "root root 4755 /srv/tool\n",
         {R"(User differs on "etc/passwd": should be 0, user is 1000)",
          R"("etc/passwd": owner is not root: left alone)",
          R"(Permissions differ on "srv/tool": should be -rwsr-xr-x, they are -rwxr-xr-x)",
          R"(User differs on "srv/tool": should be 0, user is 1000)",
          R"(Group differs on "srv/tool": should be 0, group is 1000)",
          R"("srv/tool": owner is not root: left alone)"}},
    };
    for (const auto& c : cases) {
        write("var/lib/dpkg/statoverride", c.overrides, 0644);
        const ProgramResult r = diskutil("repairPermissions");
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(lines(r), c.said) << c.what;
        // The cases share these files, so each run must also leave them as the next case expects
        // them.
        EXPECT_EQ(statusOf("srv/tool"), (Status{0755, kUser, kUser})) << c.what;
        EXPECT_EQ(statusOf("etc/passwd"), (Status{0644, kUser, 0})) << c.what;
    }
}

TEST_F(DiskutilPermissions, DpkgsOverridesWinOnlyWhenNobodyButRootMayWriteThem)
{
    // dpkg says the shadow file is root's own, and gives a folder of its own a mode.
    set("etc/shadow", 0600, 0, 0);
    item("srv/spool", 0750, 0, kCrontab);
    // The contents stay the same and only the owner and mode of the override file change. When it
    // is accepted, it accounts for both entries and the output is empty. Otherwise one line says
    // so, and the usual 0640 and group 77 apply to the shadow file again.
    const struct
    {
        const char* what;
        uid_t owner;
        mode_t mode;
        int status;
    } cases[] = {
        {"root's, 0644", 0, 0644, 0},
        {"a user's", kUser, 0644, 1},
        {"group-writable", 0, 0664, 1},
    };
    for (const auto& c : cases) {
        write("var/lib/dpkg/statoverride", "root root 0600 /etc/shadow\nroot crontab 750 /srv/spool\n",
              c.mode, c.owner);
        const ProgramResult r = diskutil("verifyPermissions");
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.output.toStdString();
        const QList<QByteArray> expected =
            c.status == 0
                ? QList<QByteArray>{}
                : QList<QByteArray>{
                      "untrusted statoverride",
                      R"(Permissions differ on "etc/shadow": should be -rw-r-----, they are -rw-------)",
                      R"(Group differs on "etc/shadow": should be 77, group is 0)",
                  };
        EXPECT_EQ(lines(r), expected) << c.what;
    }
    // Nor is one reached through a link, even to root's own file.
    const QString dpkg = at("var/lib/dpkg");
    ASSERT_TRUE(QDir(dpkg).rename(dpkg, fx.base() + "/dpkg"));
    ASSERT_TRUE(QFile::link(fx.base() + "/dpkg", dpkg));
    // The last case left the file at 0664. Back at 0644 and owned by root, it can be refused only
    // because of the link.
    ASSERT_EQ(::chmod(QFile::encodeName(fx.base() + "/dpkg/statoverride").constData(), 0644), 0);
    EXPECT_EQ(lines(diskutil("verifyPermissions")).value(0), "untrusted statoverride");
    // Removes the link and not the folder behind it, so the next write lands in a real folder
    // inside the volume.
    ASSERT_TRUE(QFile::remove(dpkg));

    // A line naming an unknown group checks nothing for its path.
    write("var/lib/dpkg/statoverride", "root nosuch 0600 /etc/shadow\n", 0644);
    // The shadow file is still 0600 with group 0, against the usual 0640 and 77. Status 0 shows
    // that the unusable line takes the path out of the ordinary check as well.
    const ProgramResult unknown = diskutil("verifyPermissions");
    EXPECT_EQ(unknown.status, 0);
    EXPECT_EQ(unknown.output, "No group \"nosuch\" on this volume: \"etc/shadow\" is not checked\n");
}

TEST_F(DiskutilPermissions, OnlyADebianFamilyVolumeIsChecked)
{
    set("etc/shadow", 0644, 0, 0);
    // The first volume names another family, the second has no os-release at all, and the third is
    // accepted through ID_LIKE although its ID is not debian.
    const struct
    {
        QByteArray osRelease; // empty: none
        int status;
        mode_t shadowAfter;
    } cases[] = {
        {"ID=fedora\nID_LIKE=\"rhel centos\"\n", 1, 0644},
        {"", 1, 0644},
        {"ID=ubuntu\nID_LIKE=debian\n", 0, 0640},
    };
    for (const auto& c : cases) {
        set("etc/shadow", 0644, 0, 0);
        // Removed in each round because the empty case needs the file gone, not left over from the
        // case before. The link in etc then leads nowhere.
        QFile::remove(at("usr/lib/os-release"));
        if (!c.osRelease.isEmpty())
            write("usr/lib/os-release", c.osRelease, 0644);
        const ProgramResult r = diskutil("repairPermissions");
        EXPECT_EQ(r.status, c.status) << c.osRelease.toStdString();
        if (c.status == 1) {
            EXPECT_EQ(r.output, "not a Debian system\n");
        }
        // For the refused volumes 0644 shows that nothing was touched; 0640 shows that the
        // accepted one was repaired.
        EXPECT_EQ(statusOf("etc/shadow").mode, c.shadowAfter) << c.osRelease.toStdString();
    }
}
