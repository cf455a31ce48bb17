// The test kit's own home for every test process (TestHome): not the user's real home, private
// to the process, handed down to a run of the program by its own test, gone at the end.
#include "platform/system/DomainFolders.h"
#include "platform/system/OwnFolders.h"
#include "platform/system/XdgFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString processHome()
{
    return QDir::cleanPath(qEnvironmentVariable("HOME"));
}

// The running user's home as the password database has it: what the process would write
// into without a home of its own.
QString realHome()
{
    const passwd* user = ::getpwuid(::getuid());
    return user && user->pw_dir ? QDir::cleanPath(QString::fromLocal8Bit(user->pw_dir)) : QString();
}

bool isAtOrInside(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder == QLatin1String("/") ? folder : folder + u'/');
}

} // namespace

TEST(TestHome, IsNotTheUsersRealHomeAndHoldsEveryFolderTheProgramWrites)
{
    const QString home = processHome();
    ASSERT_FALSE(home.isEmpty());
    const QString real = realHome();
    ASSERT_FALSE(real.isEmpty());
    EXPECT_FALSE(isAtOrInside(home, real)) << home.toStdString() << " in " << real.toStdString();
    EXPECT_FALSE(isAtOrInside(real, home)) << real.toStdString() << " in " << home.toStdString();

    // A real folder (no link to somewhere else) of this user's, closed to everyone else.
    struct stat status
    {};
    ASSERT_EQ(::lstat(QFile::encodeName(home).constData(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_uid, ::geteuid());
    EXPECT_EQ(status.st_mode & 07777, 0700u);

    // Every place the program writes the user's files lies in it, as the program finds them.
    const platform::XdgFolders xdg = platform::xdgFolders();
    const struct
    {
        const char* what;
        QString path;
    } places[] = {
        {"home", platform::homeFolder()},
        {"Qt's home", QDir::homePath()},
        {"settings", platform::ownFolder(platform::OwnFolder::Config)},
        {"data", platform::ownFolder(platform::OwnFolder::Data)},
        {"caches", platform::ownFolder(platform::OwnFolder::Cache)},
        {"state", platform::ownFolder(platform::OwnFolder::State)},
        {"configuration home", xdg.configHome},
        {"data home", xdg.dataHome},
        {"cache home", xdg.cacheHome},
        {"state home", xdg.stateHome},
    };
    for (const auto& place : places)
        EXPECT_TRUE(isAtOrInside(QDir::cleanPath(place.path), home))
            << place.what << ": " << place.path.toStdString();

    // What the next test reads: this process's home, for another process's test.
    RecordProperty("home", home.toStdString());
}

TEST(TestHome, AnotherTestProcessHasAnotherHomeWhichGoesWithIt)
{
    const QString home = processHome();
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString report = scratch.filePath(QStringLiteral("report.json"));
    // Started through a shell, so that it is not this process's child but a sibling (as
    // ctest -j starts them) that sees this process's environment all the same.
    QProcess sibling;
    sibling.setProcessChannelMode(QProcess::ForwardedChannels);
    sibling.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("\"$0\" \"$@\" & wait $!"),
                   QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                   QStringLiteral("--gtest_filter=TestHome.IsNotTheUsersRealHome*"),
                   QStringLiteral("--gtest_output=json:") + report});
    ASSERT_TRUE(sibling.waitForFinished(120000));
    EXPECT_EQ(sibling.exitCode(), 0) << "its own checks of its home passed";

    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject suite =
        QJsonDocument::fromJson(file.readAll()).object().value("testsuites").toArray().first().toObject();
    const QString other = suite.value("testsuite").toArray().first().toObject().value("home").toString();
    ASSERT_FALSE(other.isEmpty());
    EXPECT_NE(other, home);
    EXPECT_FALSE(isAtOrInside(other, home));
    EXPECT_FALSE(QFileInfo::exists(other)) << "the sibling removed its home as it ended";
    EXPECT_TRUE(QFileInfo(home).isDir()) << "and left this one's alone";
}

// GoogleTest runs the program again for a death test: that run keeps this process's home, so
// what it writes is removed with the rest, and takes nothing away from it.
TEST(TestHome, ARunOfTheProgramByItsOwnTestKeepsTheHome)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QByteArray home = qgetenv("HOME");
    EXPECT_EXIT(std::_Exit(qgetenv("HOME") == home ? 0 : 1), testing::ExitedWithCode(0), "");
    EXPECT_TRUE(QFileInfo(QFile::decodeName(home)).isDir());
}
