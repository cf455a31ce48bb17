/*
 * Checks the reported system version, hardware model, memory and processor count, mostly by
 * planting the files that hold the answers in a temporary tree. The version file lies below the
 * tree's root, while the model is looked up below a folder named by an environment variable.
 */
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"

#include "platform/system/SystemInfo.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace platform;

TEST(SystemInfo, TheVersionComesFromTheSystemVersionFileWhenThereIsOne)
{
    FixtureTree tree;
    const QString file = tree.path(QStringLiteral("/System/Library/CoreServices/SystemVersion.plist"));
    const struct
    {
        const char* version;
        int major, minor, fix;
    } cases[] = {
        {"12.6.1", 12, 6, 1},
        {"14.2", 14, 2, 0},
        {"13", 13, 0, 0},
        {"10.15.7.1", 10, 15, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        tree.writeFile(file, QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                        "<key>ProductVersion</key><string>") +
                                 c.version +
                                 "</string><key>ProductBuildVersion</key><string>21G217</string>"
                                 "</dict></plist>");
        const SystemInfo::SystemVersion version = SystemInfo::systemVersion();
        EXPECT_EQ(version.productVersion, QLatin1String(c.version));
        EXPECT_EQ(version.build, QStringLiteral("21G217"));
        EXPECT_EQ(version.major, c.major);
        EXPECT_EQ(version.minor, c.minor);
        EXPECT_EQ(version.fix, c.fix);
        EXPECT_EQ(version.versionText(),
                  QStringLiteral("Version %1 (Build 21G217)").arg(QLatin1String(c.version)));
    }

    // Without one, the running system answers: the kernel's release is its build.
    QFile::remove(file);
    const SystemInfo::SystemVersion running = SystemInfo::systemVersion();
    EXPECT_FALSE(running.build.isEmpty());
    // Also shows that the planted build is not remembered once its file is gone.
    EXPECT_NE(running.build, QStringLiteral("21G217"));
}

TEST(SystemInfo, TheModelIsTheTrimmedProductNameOrAbsent)
{
    FixtureTree tree;
    const QString sysfs = tree.base() + QStringLiteral("/sys");
    // Has to stay in scope for the model questions below, because the variable is restored at its
    // end.
    const ScopedEnvironment root("VANTREL_SYSFS", QFile::encodeName(sysfs));
    const QString name = sysfs + QStringLiteral("/devices/virtual/dmi/id/product_name");
    EXPECT_EQ(SystemInfo::hardwareModel(), std::nullopt) << "no file";
    // Only the outer whitespace goes; the comma is part of the name.
    tree.writeFile(name, "  Work,Station \n");
    EXPECT_EQ(SystemInfo::hardwareModel(), QStringLiteral("Work,Station"));
    // A name with nothing left after trimming counts as absent, not as an empty string.
    tree.writeFile(name, "\n");
    EXPECT_EQ(SystemInfo::hardwareModel(), std::nullopt) << "empty";

    // These depend on the machine running the test, so only zero can be ruled out.
    EXPECT_GT(SystemInfo::physicalMemory(), 0u);
    EXPECT_GT(SystemInfo::processorCount(), 0u);
}
