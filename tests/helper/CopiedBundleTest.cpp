// An installed copy runs wherever it is put: the core bundle (its library and the helper
// beside it) and the programs that link the core find it relative to where they lie,
// never through the folder they were built in.
#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

struct Outcome
{
    int status = -1; // -1 when it did not start or did not end normally
    QByteArray output;
    QByteArray errors;
};

Outcome run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    Outcome result;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.status = process.exitCode();
    result.output = process.readAllStandardOutput();
    result.errors = process.readAllStandardError();
    return result;
}

bool isElf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(4) == QByteArray("\x7f"
                                                                        "ELF",
                                                                        4);
}

} // namespace

TEST(CopiedBundle, RunsFromAnotherFolderWithItsOwnCore)
{
    FixtureTree fx;
    // The build's layout in another place: bundles/ and bin/ side by side.
    const QString elsewhere = fx.base() + QStringLiteral("/elsewhere");
    const QString bundle = elsewhere + QStringLiteral("/bundles/VantrelCore.framework");
    ASSERT_TRUE(copyFolder(QStringLiteral(VANTREL_CORE_BUNDLE), bundle));
    ASSERT_TRUE(QDir().mkpath(elsewhere + QStringLiteral("/bin")));
    const QString probe = elsewhere + QStringLiteral("/bin/vantrel-probe");
    ASSERT_TRUE(QFile::copy(QStringLiteral(VANTREL_BIN_DIR "/vantrel-probe"), probe));

    QStringList binaries{probe};
    QDirIterator it(bundle, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (isElf(path))
            binaries.append(path);
    }
    ASSERT_TRUE(binaries.contains(bundle + QStringLiteral("/libVantrelCore.so")));
    ASSERT_TRUE(binaries.contains(bundle + QStringLiteral("/VantrelCoreHelper")));

    const QByteArray buildFolder = QByteArrayLiteral(VANTREL_BUILD_DIR);
    for (const QString& binary : binaries) {
        const std::string name = binary.toStdString();
        const Outcome dynamic = run(QStringLiteral("readelf"), {QStringLiteral("--dynamic"), binary});
        ASSERT_EQ(dynamic.status, 0) << name << dynamic.errors.constData();
        EXPECT_FALSE(dynamic.output.contains(buildFolder)) << name << " names the build folder:\n"
                                                           << dynamic.output.constData();
        const Outcome libraries = run(QStringLiteral("ldd"), {binary});
        ASSERT_EQ(libraries.status, 0) << name << libraries.errors.constData();
        EXPECT_FALSE(libraries.output.contains("not found")) << name << ":\n" << libraries.output.constData();
        // "\tlibVantrelCore.so => /path/libVantrelCore.so (0x...)"
        for (const QByteArray& line : libraries.output.split('\n')) {
            const qsizetype arrow = line.indexOf("=>");
            if (!line.contains("libVantrelCore.so") || arrow < 0)
                continue;
            const QByteArray loaded = line.mid(arrow + 2, line.lastIndexOf(" (") - arrow - 2).trimmed();
            EXPECT_EQ(QFileInfo(QFile::decodeName(loaded)).canonicalFilePath(),
                      QFileInfo(bundle + QStringLiteral("/libVantrelCore.so")).canonicalFilePath())
                << name << " loads another core: " << line.constData();
        }
    }

    // The helper's shortest run: no command, its usage and status 1.
    const Outcome helper = run(bundle + QStringLiteral("/VantrelCoreHelper"), {});
    EXPECT_EQ(helper.status, 1) << helper.errors.constData();
    EXPECT_TRUE(helper.errors.contains("usage: VantrelCoreHelper")) << helper.errors.constData();
    // A program that links the core loads it from the copy and runs.
    const Outcome help = run(probe, {QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0) << help.errors.constData();
    EXPECT_TRUE(help.output.contains("usage: vantrel-probe")) << help.output.constData();
}

// The applications carry their own core: copied with cp -a (which keeps links as links) to
// a folder beside nothing else of the build, each executable loads the core inside its copy.
TEST(CopiedBundle, EachApplicationCarriesItsOwnCore)
{
    FixtureTree fx;
    const QString elsewhere = fx.base() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    struct Case
    {
        const char* bundle;
        const char* executable;
    };
    const Case cases[] = {
        {VANTREL_DAEMON_BUNDLE, "Contents/MacOS/VantrelDaemon"},
        {VANTREL_APP_BUNDLE, "Contents/MacOS/Vantrel"},
    };
    for (const Case& c : cases) {
        const QString copy = elsewhere + u'/' + QFileInfo(QString::fromLatin1(c.bundle)).fileName();
        const Outcome copied =
            run(QStringLiteral("cp"), {QStringLiteral("-a"), QString::fromLatin1(c.bundle), copy});
        ASSERT_EQ(copied.status, 0) << c.bundle << copied.errors.constData();
        const QString own =
            QFileInfo(copy + QStringLiteral("/Contents/Frameworks/VantrelCore.framework/libVantrelCore.so"))
                .canonicalFilePath();
        ASSERT_TRUE(own.startsWith(QFileInfo(copy).canonicalFilePath() + u'/'))
            << c.bundle << " holds no core of its own: " << own.toStdString();

        const QString executable = copy + u'/' + QString::fromLatin1(c.executable);
        const Outcome libraries = run(QStringLiteral("ldd"), {executable});
        ASSERT_EQ(libraries.status, 0) << c.executable << libraries.errors.constData();
        // "\tlibVantrelCore.so => /path/libVantrelCore.so (0x...)"
        QStringList cores;
        for (const QByteArray& line : libraries.output.split('\n')) {
            const qsizetype arrow = line.indexOf("=>");
            if (!line.contains("libVantrelCore.so") || arrow < 0)
                continue;
            const QByteArray loaded = line.mid(arrow + 2, line.lastIndexOf(" (") - arrow - 2).trimmed();
            cores.append(QFileInfo(QFile::decodeName(loaded)).canonicalFilePath());
        }
        EXPECT_EQ(cores, QStringList{own}) << c.executable << ":\n" << libraries.output.constData();
    }
}
