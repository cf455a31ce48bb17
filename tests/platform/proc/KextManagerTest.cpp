/*
 * Checks how extension bundles on disk are matched with the kernel modules listed in a modules
 * table. Each fixture test points the table's variable at a file of its own, writes lines and
 * bundles, and then asks KextManager for records, folders or a module name. The line index of a
 * module serves as its load tag, and the table's "used by" lists are turned round into
 * dependencies. A separate test at the end covers the machine name.
 */
#include "platform/proc/KextManager.h"
#include "platform/system/SystemInfo.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/KextFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

using platform::KextManager;

namespace {

// A fixture tree whose modules table is a file of the test's own.
class KextManagerTest : public testing::Test
{
protected:
    // Runs ahead of each test body, so a table read there is the fixture's and not the one of the
    // running kernel.
    void SetUp() override { modules.set("VANTREL_MODULES", table.toUtf8()); }

    void writeTable(const QList<kextfixture::Module>& lines) const
    {
        fx.writeFile(table, kextfixture::modulesTable(lines));
    }
    QString local() const { return fx.path("/Library/Extensions"); }
    QString system() const { return fx.path("/System/Library/Extensions"); }

    // Members are initialised in the order they are declared. The table's path is built from
    // fx.base(), so fx has to stay above it.
    FixtureTree fx;
    const QString table = fx.base() + QStringLiteral("/modules");
    ScopedEnvironment modules;
};

} // namespace

TEST_F(KextManagerTest, ModulesTableLinesGiveNamesLoadTagsAndUsers)
{
    // The first line ends its users with "[permanent]," which is a mark and not a module, so two
    // users remain of three entries. A "-" stands for no users.
    const QByteArray text = "snd 98304 3 snd_pcm,snd_timer,[permanent], Live 0xffffffffc0a00000\n"
                            "snd_pcm 16384 0 - Live 0x0 (OE)\n"
                            "\n"
                            "not a module line\n"
                            "snd_timer 16384 - - Loading 0x0\n";
    const QList<KextManager::Module> modules = KextManager::parseModulesTable(text);
    ASSERT_EQ(modules.size(), 3);
    EXPECT_EQ(modules[0].name, "snd");
    EXPECT_EQ(modules[0].loadTag, 0);
    EXPECT_EQ(modules[0].users, QStringList({"snd_pcm", "snd_timer"}));
    EXPECT_EQ(modules[1].name, "snd_pcm");
    EXPECT_TRUE(modules[1].users.isEmpty());
    // Lines that are no module keep their place: the tag is the line's index.
    EXPECT_EQ(modules[2].name, "snd_timer");
    // Counting from 0, the blank line is 2 and the text line is 3, which leaves 4 for snd_timer
    // although it is only the third module found.
    EXPECT_EQ(modules[2].loadTag, 4);
}

TEST_F(KextManagerTest, RecordsOfLoadedBundlesWithDependenciesInverted)
{
    // a is used by b and c: b and c depend on a.
    writeTable({{"a", {"b", "c"}}, {"b", {}}, {"c", {}}, {"foo_bar", {}}, {"plain_module", {}}});
    kextfixture::makeKext(local(), "A", "com.example.a", "A", "1.0");
    kextfixture::makeKext(local(), "B", "com.example.b", "b", "2.0");
    kextfixture::makeKext(system(), "C", "com.example.c", "c", "");
    kextfixture::makeKext(local(), "FooBar", "com.example.foobar", "Foo-Bar");
    kextfixture::makeKext(local(), "Idle", "com.example.idle", "idle");
    kextfixture::makeKext(local(), ".Hidden", "com.example.hidden", "a");

    const KextManager manager;
    const QVariantMap info = manager.loadedKextInfo();
    // "idle" has no line in the table and is left out. The bundle in ".Hidden" names the loaded
    // module "a" but is left out as well, so a folder name with a leading dot is enough to be
    // passed over.
    EXPECT_EQ(info.keys(),
              QStringList({"com.example.a", "com.example.b", "com.example.c", "com.example.foobar"}));

    const QVariantMap a = info.value("com.example.a").toMap();
    EXPECT_EQ(a.value("CFBundleIdentifier").toString(), "com.example.a");
    EXPECT_EQ(a.value("CFBundleVersion").toString(), "1.0");
    EXPECT_EQ(a.value("OSBundleLoadTag").toLongLong(), 0);
    EXPECT_FALSE(a.contains("OSBundleDependencies"));

    const QVariantMap b = info.value("com.example.b").toMap();
    EXPECT_EQ(b.value("OSBundleLoadTag").toLongLong(), 1);
    // The dependency is given as a load tag: 0 is the line index of "a", whose line lists "b" as a
    // user.
    EXPECT_EQ(b.value("OSBundleDependencies").toList(), QVariantList({qint64(0)}));

    // A bundle without a version is loaded all the same; its record says nothing of one.
    const QVariantMap c = info.value("com.example.c").toMap();
    EXPECT_FALSE(c.contains("CFBundleVersion"));
    EXPECT_EQ(c.value("OSBundleDependencies").toList(), QVariantList({qint64(0)}));

    // "Foo-Bar" is the module "foo_bar".
    EXPECT_EQ(info.value("com.example.foobar").toMap().value("OSBundleLoadTag").toLongLong(), 3);

    EXPECT_EQ(manager.urlForBundleIdentifier("com.example.c").toLocalFile(), system() + "/C.kext");
    EXPECT_EQ(manager.urlForBundleIdentifier("com.example.idle").toLocalFile(), local() + "/Idle.kext");
    EXPECT_TRUE(manager.urlForBundleIdentifier("com.example.none").isEmpty());
}

// Both bundles share identifier and module, so only path and version tell them apart. The system
// folder is read second and its bundle replaces the one found first; changing the sort order would
// change the winner.
TEST_F(KextManagerTest, AnIdentifierInBothFoldersIsTheSystemFoldersOne)
{
    writeTable({{"twin", {}}});
    kextfixture::makeKext(local(), "Twin", "com.example.twin", "twin", "1.0");
    kextfixture::makeKext(system(), "Twin", "com.example.twin", "twin", "2.0");

    // The folders are read in sorted order: /Library before /System/Library.
    EXPECT_EQ(KextManager::extensionFolders(), QStringList({local(), system()}));
    const KextManager manager;
    EXPECT_EQ(manager.urlForBundleIdentifier("com.example.twin").toLocalFile(), system() + "/Twin.kext");
    EXPECT_EQ(manager.loadedKextInfo().value("com.example.twin").toMap().value("CFBundleVersion").toString(),
              "2.0");
}

TEST_F(KextManagerTest, TheLoadedModuleOfABundle)
{
    // "Mixed-Case" keeps a dash and capitals in the table on purpose: the comparison folds both
    // sides, but the answer has to be the table's spelling, not the folded one.
    writeTable({{"foo_bar", {}}, {"Mixed-Case", {}}});
    const struct
    {
        const char* what;
        QString path;
        QString module;
    } cases[] = {
        {"dash and case folded to the table's spelling",
         kextfixture::makeKext(fx.base(), "FooBar", "com.example.foobar", "Foo-Bar"), "foo_bar"},
        {"the table's own spelling is answered",
         kextfixture::makeKext(fx.base(), "Mixed", "com.example.mixed", "mixed_case"), "Mixed-Case"},
        {"module not loaded", kextfixture::makeKext(fx.base(), "Idle", "com.example.idle", "idle"), ""},
        {"no executable named", kextfixture::makeKext(fx.base(), "Codeless", "com.example.codeless", ""), ""},
        {"no bundle there", fx.base() + "/missing.kext", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KextManager::loadedModuleOfBundleAtPath(c.path), c.module) << c.what;

    // Without a readable table nothing is loaded.
    modules.set("VANTREL_MODULES", QByteArray(fx.base().toUtf8() + "/no-such-table"));
    // The loop above got "foo_bar" for this same bundle, so the empty answer comes from the table
    // alone.
    EXPECT_EQ(KextManager::loadedModuleOfBundleAtPath(fx.base() + "/FooBar.kext"), "");
    EXPECT_TRUE(KextManager().loadedKextInfo().isEmpty());
}

TEST(SystemInfoTest, MachineNamesTheArchitectureTable)
{
    ScopedEnvironment machine("VANTREL_MACHINE", "aarch64");
    EXPECT_EQ(platform::SystemInfo::machine(), "arm64");
    machine.set("VANTREL_MACHINE", "i686");
    EXPECT_EQ(platform::SystemInfo::machine(), "i686");
    // With the override gone the real machine is asked. The last check holds on a 64-bit ARM host
    // too, since "aarch64" is turned into "arm64" there as well.
    machine.set("VANTREL_MACHINE", std::nullopt);
    EXPECT_FALSE(platform::SystemInfo::machine().isEmpty());
    EXPECT_NE(platform::SystemInfo::machine(), "aarch64");
}
