// The preferences host, driven as a program on a home and a system root of its own: which
// pane it opens, what it installs where, what it refuses, what it lists and its pictures.
#include "platform/fs/FileOperations.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/DesktopEntry.h"

#include "tests/support/ProgramRun.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QString kHost = QStringLiteral(VANTREL_BIN_DIR "/vantrel-preferences");
const QString kBuiltPane = QStringLiteral(VANTREL_PANE_BUNDLE);
const QString kIdentifier = QStringLiteral("com.orbecksoftware.VantrelDaemon.PreferencePane");
// Copying the pane with its core and loading it take a while under the sanitizers.
constexpr int kCopyAndLoadTimeoutMs = 120000;

struct HostRun
{
    int status = -1;
    QByteArray output;
    QByteArray error;
};

// A pane bundle with only an Info.plist (and, when given, the executable copied from a
// file): what the host installs and lists without loading it.
QString makePane(const QString& folder, const QString& fileName, const QString& identifier, int version,
                 const QString& name = QStringLiteral("Test Pane"), const QString& executableFrom = {})
{
    const QString pane = folder + u'/' + fileName;
    EXPECT_TRUE(QDir().mkpath(pane + QStringLiteral("/Contents/MacOS")));
    QFile info(pane + QStringLiteral("/Contents/Info.plist"));
    EXPECT_TRUE(info.open(QIODevice::WriteOnly));
    info.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                              "<key>CFBundleIdentifier</key><string>%1</string>\n"
                              "<key>CFBundleExecutable</key><string>pane</string>\n"
                              "<key>CFBundleName</key><string>%2</string>\n"
                              "<key>CFBundleVersion</key><string>%3</string>\n"
                              "<key>NSPrincipalClass</key><string>TestPane</string>\n"
                              "</dict>\n</plist>\n")
                   .arg(identifier, name)
                   .arg(version)
                   .toUtf8());
    if (!executableFrom.isEmpty()) {
        EXPECT_TRUE(QFile::copy(executableFrom, pane + QStringLiteral("/Contents/MacOS/pane")));
    }
    return pane;
}

int versionOf(const QString& pane)
{
    return platform::Bundle::atPath(pane).infoDictionary().value(QStringLiteral("CFBundleVersion")).toInt();
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// A copy of the built pane, its files hard links where the file system allows.
bool copyBuiltPane(const QString& destination)
{
    QDir().mkpath(QFileInfo(destination).path());
    QProcess copy;
    copy.start(QStringLiteral("cp"), {QStringLiteral("-al"), kBuiltPane, destination});
    if (copy.waitForFinished(120000) && copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0)
        return true;
    return platform::FileOperations::copyItem(QFile::encodeName(kBuiltPane),
                                              QFile::encodeName(destination)) == 0;
}

class PreferencesHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid() && root.isValid());
        // A home whose path holds a space and a "$", as the desktop entry must quote.
        home = scratch.path() + QStringLiteral("/a $HOME");
        outside = scratch.path() + QStringLiteral("/elsewhere");
        ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(outside));
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("VANTREL_ROOT"), root.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.remove(QStringLiteral("XDG_DATA_HOME"));
    }

    // Where the host installs for the user; the system's own user folder is only read.
    QString userFolder() const { return home + QStringLiteral("/.local/share/vantrel/PreferencePanes"); }
    QString libraryFolder() const { return home + QStringLiteral("/Library/PreferencePanes"); }
    QString localFolder() const { return root.path() + QStringLiteral("/Library/PreferencePanes"); }
    QString desktopEntry() const
    {
        return home + QStringLiteral("/.local/share/applications/") + kIdentifier +
               QStringLiteral(".desktop");
    }

    HostRun host(const QStringList& arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(kHost, arguments);
        HostRun run;
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.status = process.exitCode();
        run.output = process.readAllStandardOutput();
        run.error = process.readAllStandardError();
        return run;
    }

    QTemporaryDir scratch;
    QTemporaryDir root;
    QString home;
    QString outside;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

TEST_F(PreferencesHostTest, APaneFromElsewhereIsInstalledForTheUserAndOpenedFromThere)
{
    const QString source = outside + QStringLiteral("/Vantrel Logging Service.prefPane");
    ASSERT_TRUE(copyBuiltPane(source));
    const QString installed = userFolder() + QStringLiteral("/Vantrel Logging Service.prefPane");

    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(kHost, {source});
    ASSERT_TRUE(process.waitForStarted());
    // The installed copy's plug-in, and the core it carries, are what the host loads. The loader
    // maps the plug-in before its dependencies, so the wait is for both.
    const QString maps = QStringLiteral("/proc/%1/maps").arg(process.processId());
    const QString plugin = installed + QStringLiteral("/Contents/MacOS/Vantrel Logging Service");
    const QString core =
        installed + QStringLiteral("/Contents/Frameworks/VantrelCorePP.framework/libVantrelCorePP.so");
    QString mapped;
    const bool loaded = waitUntil(
        [&] {
            QFile file(maps);
            if (file.open(QIODevice::ReadOnly))
                mapped = QString::fromLocal8Bit(file.readAll());
            return (mapped.contains(plugin) && mapped.contains(core)) ||
                   process.state() == QProcess::NotRunning;
        },
        kCopyAndLoadTimeoutMs);
    const QByteArray error =
        process.state() == QProcess::NotRunning ? process.readAllStandardError() : QByteArray();
    process.kill();
    process.waitForFinished();
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(mapped.contains(plugin)) << error.toStdString();
    EXPECT_TRUE(mapped.contains(core));
    EXPECT_FALSE(mapped.contains(kBuiltPane));
    EXPECT_EQ(entriesOf(userFolder()), QStringList{QStringLiteral("Vantrel Logging Service.prefPane")});
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/Library")));

    const std::optional<platform::DesktopEntry> entry = platform::DesktopEntry::read(desktopEntry());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->value(QStringLiteral("Name")), QStringLiteral("Vantrel Logging Service"));
    EXPECT_EQ(entry->execArguments(), (QStringList{kHost, installed}));
    EXPECT_EQ(entry->value(QStringLiteral("Icon")),
              installed + QStringLiteral("/Contents/Resources/LoggingServicePane.png"));
    EXPECT_TRUE(QFileInfo::exists(entry->value(QStringLiteral("Icon"))));
}

TEST_F(PreferencesHostTest, InstallingKeepsTheNewestCopyAndReplacesOnlyTheUsersOlderOne)
{
    enum Place
    {
        User,    // the folder the host installs into
        Library, // the system's own user folder, read only
        Local,
    };
    struct Case
    {
        const char* name;
        // An installed copy beforehand: where, its version.
        Place place;
        int installedVersion;
        // Whether the pane given (version 5) is copied; else the installed copy serves.
        bool copied;
    };
    const Case cases[] = {
        {"an older user copy is replaced and goes to the Trash", User, 4, true},
        {"a user copy of the same version serves", User, 5, false},
        {"an older copy in ~/Library goes to the Trash, the pane to the user's data folder", Library, 4,
         true},
        {"a copy in ~/Library of the same version serves", Library, 5, false},
        {"a newer local copy serves, nothing is copied", Local, 7, false},
        {"an older local copy is left alone, the pane is copied for the user", Local, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(home).removeRecursively();
        QDir(localFolder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(home));
        const QString given = makePane(outside, QStringLiteral("Logging.prefPane"), kIdentifier, 5);
        const QString folders[] = {userFolder(), libraryFolder(), localFolder()};
        const QString existing =
            makePane(folders[c.place], QStringLiteral("Logging.prefPane"), kIdentifier, c.installedVersion);
        const bool inUserDomain = c.place != Local;
        const QString userCopy = userFolder() + QStringLiteral("/Logging.prefPane");

        const HostRun run = host({QStringLiteral("--install"), given});
        ASSERT_EQ(run.status, 0) << run.error.toStdString();
        const QString answered = QString::fromLocal8Bit(run.output).trimmed();
        if (c.copied) {
            EXPECT_EQ(answered, userCopy);
            EXPECT_EQ(versionOf(userCopy), 5);
            EXPECT_TRUE(QFileInfo::exists(desktopEntry()));
        } else {
            EXPECT_EQ(answered, existing);
            EXPECT_FALSE(QFileInfo::exists(desktopEntry()));
        }
        // The older user copy is in the user's Trash; a local copy stays where it is.
        const QStringList trashed = entriesOf(home + QStringLiteral("/.local/share/Trash/files"));
        if (inUserDomain && c.copied) {
            ASSERT_EQ(trashed, QStringList{QStringLiteral("Logging.prefPane")});
            EXPECT_EQ(versionOf(home + QStringLiteral("/.local/share/Trash/files/Logging.prefPane")),
                      c.installedVersion);
        } else {
            EXPECT_TRUE(trashed.isEmpty());
        }
        if (!inUserDomain) {
            EXPECT_EQ(versionOf(existing), c.installedVersion);
        }
        EXPECT_EQ(versionOf(given), 5);
        // A copy in ~/Library is read (and trashed); nothing is made there.
        EXPECT_EQ(QFileInfo::exists(home + QStringLiteral("/Library")), c.place == Library);
    }
}

TEST_F(PreferencesHostTest, AFailedCopyLeavesNothingInTheFolder)
{
    if (!canDropPrivileges()) {
        if (rootTestsRequired())
            FAIL() << "CI runs the tests as root";
        GTEST_SKIP() << "a folder the host cannot write needs another user than root";
    }
    // The user's folder is root's: the unprivileged user may read it but not write in it.
    ASSERT_TRUE(QDir().mkpath(userFolder()));
    for (QString path = userFolder(); path.startsWith(scratch.path()); path = QFileInfo(path).path())
        ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0755), 0);
    ASSERT_EQ(chmod(QFile::encodeName(scratch.path()).constData(), 0755), 0);
    const QString given = makePane(outside, QStringLiteral("Logging.prefPane"), kIdentifier, 5);
    ASSERT_EQ(chmod(QFile::encodeName(outside).constData(), 0755), 0);

    ScopedEnvironment variables;
    variables.set("HOME", QFile::encodeName(home));
    variables.set("VANTREL_ROOT", QFile::encodeName(root.path()));
    const ProgramResult run = runProgramUnprivileged(kHost, {QStringLiteral("--install"), given});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.output.isEmpty());
    EXPECT_TRUE(entriesOf(userFolder()).isEmpty()) << entriesOf(userFolder()).join(u' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(desktopEntry()));
}

TEST_F(PreferencesHostTest, WhatIsNoPreferencePaneIsRefusedWithWhy)
{
    const QString notAPlugin = scratch.path() + QStringLiteral("/not-a-plugin");
    QFile text(notAPlugin);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a library\n");
    text.close();
    QDir().mkpath(outside + QStringLiteral("/Empty.prefPane/Contents"));

    struct Case
    {
        const char* name;
        QString pane;
        // What the message on standard error names.
        QString names;
    };
    const Case cases[] = {
        {"a folder without an Info.plist", outside + QStringLiteral("/Empty.prefPane"),
         QStringLiteral("CFBundleIdentifier")},
        {"a plug-in of another interface",
         makePane(userFolder(), QStringLiteral("Other.prefPane"), QStringLiteral("org.example.Other"), 1,
                  QStringLiteral("Other"), QStringLiteral(OTHER_INTERFACE_PLUGIN)),
         QStringLiteral("com.orbecksoftware.Vantrel.OtherInterface/1")},
        {"an executable that is no plug-in",
         makePane(userFolder(), QStringLiteral("Text.prefPane"), QStringLiteral("org.example.Text"), 1,
                  QStringLiteral("Text"), notAPlugin),
         userFolder() + QStringLiteral("/Text.prefPane/Contents/MacOS/pane")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HostRun run = host({c.pane});
        EXPECT_EQ(run.status, 1);
        const QString error = QString::fromLocal8Bit(run.error);
        EXPECT_TRUE(error.contains(c.names)) << error.toStdString();
    }
    // Nothing of them was installed.
    EXPECT_EQ(entriesOf(userFolder()),
              (QStringList{QStringLiteral("Other.prefPane"), QStringLiteral("Text.prefPane")}));
}

TEST_F(PreferencesHostTest, WithoutADisplayItSaysHowToRunAnyway)
{
    for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QLatin1String(variable));
    const HostRun run = host({kBuiltPane});
    EXPECT_EQ(run.status, 1);
    const QString error = QString::fromLocal8Bit(run.error);
    EXPECT_TRUE(error.contains(QLatin1String("QT_QPA_PLATFORM=offscreen")) &&
                error.contains(QLatin1String("xvfb-run -a")))
        << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(userFolder()));
}

TEST_F(PreferencesHostTest, TheListShowsThePanesOfEveryDomainSortedByPath)
{
    makePane(localFolder(), QStringLiteral("Local.prefPane"), QStringLiteral("org.example.Local"), 3);
    // Not a pane: listed neither.
    QDir().mkpath(localFolder() + QStringLiteral("/Broken.prefPane"));
    const QString given = makePane(outside, QStringLiteral("Logging.prefPane"), kIdentifier, 2);
    const HostRun installed = host({QStringLiteral("--install"), given});
    ASSERT_EQ(installed.status, 0) << installed.error.toStdString();

    const HostRun run = host({QStringLiteral("--list")});
    ASSERT_EQ(run.status, 0) << run.error.toStdString();
    QList<QJsonObject> expected{
        {{QStringLiteral("identifier"), QStringLiteral("org.example.Local")},
         {QStringLiteral("version"), 3},
         {QStringLiteral("path"), localFolder() + QStringLiteral("/Local.prefPane")},
         {QStringLiteral("domain"), QStringLiteral("local")}},
        {{QStringLiteral("identifier"), kIdentifier},
         {QStringLiteral("version"), 2},
         {QStringLiteral("path"), userFolder() + QStringLiteral("/Logging.prefPane")},
         {QStringLiteral("domain"), QStringLiteral("user")}},
    };
    std::sort(expected.begin(), expected.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value(QStringLiteral("path")).toString() < b.value(QStringLiteral("path")).toString();
    });
    QList<QJsonObject> lines;
    for (const QByteArray& line : run.output.split('\n')) {
        if (!line.isEmpty())
            lines.append(QJsonDocument::fromJson(line).object());
    }
    EXPECT_EQ(lines, expected);
}

TEST_F(PreferencesHostTest, APictureOfTheBuiltPaneIsTheWindowsSizeAndInstallsNothing)
{
    const QString pictures = scratch.path() + QStringLiteral("/pictures");
    const HostRun run = host({QStringLiteral("--screenshots"), pictures, kBuiltPane});
    ASSERT_EQ(run.status, 0) << run.error.toStdString();
    const QJsonObject line = QJsonDocument::fromJson(run.output.trimmed()).object();
    const QString png = pictures + QStringLiteral("/Vantrel Logging Service.png");
    EXPECT_EQ(line.value(QStringLiteral("png")).toString(), png);
    EXPECT_EQ(line.value(QStringLiteral("pane")).toString(), QStringLiteral("VTRLDaemonPreferencePane"));
    const QImage picture(png);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.width(), line.value(QStringLiteral("width")).toInt());
    EXPECT_EQ(picture.height(), line.value(QStringLiteral("height")).toInt());
    EXPECT_GT(picture.width(), 0);
    EXPECT_FALSE(QFileInfo::exists(userFolder()));

    // The bundle's name names the file: one that would leave the folder or hide is refused.
    for (const QString& name : {QStringLiteral("../Escaped"), QStringLiteral(".hidden")}) {
        SCOPED_TRACE(name.toStdString());
        const QString pane =
            makePane(outside, QStringLiteral("Named.prefPane"), QStringLiteral("org.example.Named"), 1, name);
        const HostRun refused = host({QStringLiteral("--screenshots"), pictures, pane});
        EXPECT_EQ(refused.status, 1);
        EXPECT_TRUE(QString::fromLocal8Bit(refused.error).contains(name));
        QDir(pane).removeRecursively();
    }
    EXPECT_EQ(entriesOf(pictures), QStringList{QStringLiteral("Vantrel Logging Service.png")});
}

} // namespace
