/*
 * Runs two of the probe's searches that depend on the machine's state as well as on files. Both
 * are given that state through an environment variable, set before the run: the table of loaded
 * modules for kexts and the machine's architecture for universal. The fixture files are then laid
 * out so that what is printed, or left out, can only come from the rule under test.
 */
#include "tests/support/FixtureTree.h"
#include "tests/support/KextFixtures.h"
#include "tests/support/MachOFixtures.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

QStringList printedPaths(const ProbeResult& result)
{
    QStringList paths;
    for (const QJsonObject& line : result.lines)
        paths.append(line.value("path").toString());
    return paths;
}

} // namespace

TEST(KernelAndUniversalSearchProbe, KextsPrintsTheLeavesOfTheLoadedExtensions)
{
    FixtureTree fx;
    // Module a lists b, while b lists nothing. Only the extension of b counts as a leaf and is
    // printed.
    const ScopedEnvironment modules(
        "VANTREL_MODULES",
        fx.writeFile(fx.base() + "/modules", kextfixture::modulesTable({{"a", {"b"}}, {"b", {}}})).toUtf8());
    const QString folder = fx.path("/Library/Extensions");
    // Both extensions are on disk, so it is the table that keeps A out of the result, not a
    // missing file.
    kextfixture::makeKext(folder, "A", "com.example.a", "a");
    const QString b = kextfixture::makeKext(folder, "B", "com.example.b", "b", "3.1");

    const ProbeResult result = runProbe({"search", "kexts"});
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    ASSERT_EQ(printedPaths(result), QStringList({b}));
    EXPECT_EQ(result.lines[0].value("class").toString(), "VTRLKernelExtension");
    EXPECT_EQ(result.lines[0].value("identifier").toString(), "com.example.b");
    EXPECT_EQ(result.lines[0].value("version").toString(), "3.1");
    EXPECT_EQ(result.lines[0].value("index").toInt(), 1);

    EXPECT_EQ(runProbe({"search", "kexts", "extra"}).exitCode, 2);
}

TEST(KernelAndUniversalSearchProbe, UniversalSearchesAndChecksGivenItems)
{
    FixtureTree fx;
    // On an x86_64 machine the ppc slice is the one that can go, which is what the deletable
    // architectures below show.
    const ScopedEnvironment machine("VANTREL_MACHINE", "x86_64");
    const QByteArray fat = machofixture::universal({machofixture::x86_64(), machofixture::ppc()});
    const QString app = fx.makeApplication(fx.homePath("Applications"), "Fat", "com.example.fat");
    // Replaces the executable that makeApplication laid out, so it has to come after that call.
    machofixture::writeExecutable(app + "/Contents/MacOS/Fat", fat);
    const QString tool = machofixture::writeExecutable(fx.homePath("Downloads/tool"), fat);

    const ProbeResult run = runProbe({"search", "universal"});
    ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_EQ(printedPaths(run), QStringList({app, tool}));

    // The plain tool has the same slices and was found by the search, yet as a given item it is
    // passed over; only the application is answered for.
    const ProbeResult given = runProbe({"search", "universal", "--given", app, tool});
    ASSERT_EQ(given.exitCode, 0) << given.standardError.toStdString();
    ASSERT_EQ(printedPaths(given), QStringList({app}));
    const QJsonArray executables = given.lines[0].value("executableFiles").toArray();
    ASSERT_EQ(executables.size(), 1);
    EXPECT_EQ(executables[0].toObject().value("deletableArchitectures").toArray(), QJsonArray({"ppc"}));

    // Nothing qualifies: no answer, nothing printed.
    const ProbeResult none = runProbe({"search", "universal", "--given", tool});
    EXPECT_EQ(none.exitCode, 0) << none.standardError.toStdString();
    EXPECT_TRUE(none.lines.isEmpty());

    // The flag needs at least one item after it, and items without the flag are refused.
    EXPECT_EQ(runProbe({"search", "universal", "--given"}).exitCode, 2);
    EXPECT_EQ(runProbe({"search", "universal", app}).exitCode, 2);
}
