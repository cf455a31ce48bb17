// The formatting check that tools/test runs: it names every file .clang-format would
// change and fails, and passes on formatted files.
#include "tests/support/FixtureTree.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

struct Check
{
    // Stays -1 when the run gave no usable exit code, a value that matches neither the 0 nor the 1
    // the test expects.
    int status = -1;
    QByteArray report; // its error output
};

Check check(const QStringList& files)
{
    QProcess process;
    process.start(QStringLiteral(VANTREL_SOURCE_DIR "/tools/format"),
                  QStringList{QStringLiteral("--check")} + files);
    // A tool that fails to start, runs past two minutes or crashes ends here with the default
    // Check, so its exit code is not read as a verdict.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAllStandardError()};
}

} // namespace

TEST(FormatCheck, NamesEachUnformattedFileAndFails)
{
    FixtureTree fx;
    const QString formatted =
        fx.writeFile(fx.base() + QStringLiteral("/Formatted.cpp"), "int answer()\n{\n    return 42;\n}\n");
    // A whole function on one line, which differs from the formatted file in layout only.
    const QString crowded =
        fx.writeFile(fx.base() + QStringLiteral("/Crowded.cpp"), "int answer(){return 42;}\n");
    // The declaration comes to 112 characters on one line, so here it is the length that has to be
    // caught, and in a header.
    const QString tooLong = fx.writeFile(fx.base() + QStringLiteral("/TooLong.h"),
                                         "int sum(int first, int second, int third, int fourth, int fifth, "
                                         "int sixth, int seventh, int eighth, int ninth);\n");

    const Check clean = check({formatted});
    EXPECT_EQ(clean.status, 0) << clean.report.constData();
    EXPECT_TRUE(clean.report.isEmpty()) << clean.report.constData();

    // The formatted file goes along with the two others to show that the report names only the
    // files that would change.
    const Check mixed = check({formatted, crowded, tooLong});
    EXPECT_EQ(mixed.status, 1) << mixed.report.constData();
    EXPECT_TRUE(mixed.report.contains(crowded.toUtf8())) << mixed.report.constData();
    EXPECT_TRUE(mixed.report.contains(tooLong.toUtf8())) << mixed.report.constData();
    EXPECT_FALSE(mixed.report.contains(formatted.toUtf8())) << mixed.report.constData();
}
