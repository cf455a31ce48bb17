#include "core/daemon/VTRLDaemonPreferences.h"

#include "platform/plist/PropertyList.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// Root reading the console user's settings reaches only what that user could read,
// even when root's own groups (group 0, as an elevation tool hands them on) would open
// the file.
TEST(DaemonPreferencesAsTheConsoleUser, RootsGroupsOpenNoFileTheUserCannotRead)
{
    if (!canDropPrivileges()) {
        if (rootTestsRequired())
            FAIL() << "CI runs the tests as root";
        GTEST_SKIP() << "reads as root for another user";
    }
    FixtureTree tree;
    ASSERT_EQ(::chmod(QFile::encodeName(tree.base()).constData(), 0755), 0);
    const QString home = tree.mkdir(tree.base() + QStringLiteral("/home/u"));
    ScopedEnvironment environment;
    environment.set("VANTREL_CONSOLE_USER", QByteArray::number(kUnprivilegedUid));
    environment.set("VANTREL_CONSOLE_HOME", QFile::encodeName(home));
    const QString file = VTRLDaemonPreferences::location();
    ASSERT_TRUE(file.startsWith(home + u'/')) << file.toStdString();
    // The user's folders down to the file, which is root's and its group's alone.
    const QString folder = tree.mkdir(QFileInfo(file).path());
    for (QString f = folder; f.startsWith(home); f = QFileInfo(f).path())
        ASSERT_EQ(::chown(QFile::encodeName(f).constData(), kUnprivilegedUid, kUnprivilegedGid), 0);
    const QVariantMap secret{{QString::fromLatin1(VTRLDaemonPreferences::kTrashWindowBehaviourKey), 7}};
    tree.writeFile(file, platform::PropertyList::toData(secret, platform::PropertyList::Format::Xml));
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 0, 0), 0);

    struct Case
    {
        const char* what;
        mode_t mode;
        QVariantMap expected;
    };
    const Case cases[] = {
        {"root:root 0640: not the user's to read", 0640, {}},
        {"root:root 0644: the user reads it", 0644, secret},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), c.mode), 0);
        // On a thread of its own, whose groups die with it: group 0, as under pkexec.
        std::thread([&] {
            const std::vector<gid_t> rootsGroups{0};
            ASSERT_EQ(::syscall(SYS_setgroups, rootsGroups.size(), rootsGroups.data()), 0);
            EXPECT_EQ(VTRLDaemonPreferences::loadPreferences(), std::optional<QVariantMap>(c.expected))
                << c.what;
        }).join();
    }
}
