// The batch delete's privileged pass end to end: the batch runs as an ordinary user (a
// driver program, since only a real ordinary user is refused what it may not change), the
// refused items go through the fake elevation to a stand-in helper tool that reports on
// the private bus, and the helper's reports reach the batch through the file manager's
// relay.
#include "core/files/VTRLHelperProgressRelay.h"
#include "tests/support/FakeElevation.h"
#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitUntil.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kRun = FakeElevation::kRunProgram;

class BatchDeleteAsUser : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!canDropPrivileges()) {
            if (rootTestsRequired())
                FAIL() << "CI runs as root";
            GTEST_SKIP() << "needs root to run an ordinary user";
        }
        ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
        elevation = std::make_unique<FakeElevation>(fx.base());
        elevation->setAnswers({kRun});
        // What the user owns, and a folder of root's that the user cannot change.
        for (const char* name : {"a", "c"})
            fx.writeFile(at("mine/") + name, name);
        for (const char* name : {"b", "d"})
            fx.writeFile(at("roots/") + name, name);
        fx.makeWorldWritable();
        setMode(at("roots"), 0755);
    }

    QString at(const QString& relative) const { return fx.base() + QStringLiteral("/work/") + relative; }

    struct Report
    {
        int status = -1;
        QStringList deletedPaths;
        QString info;
        bool closed = false;
        QStringList notices; // "title: message" of each notice shown
    };
    // Runs one batch over a, b, c, d as the ordinary user.
    Report batch(int operation, const QStringList& options = {})
    {
        const ProgramResult run = runProgramUnprivileged(
            testProgram(QStringLiteral("batch-delete-driver")),
            QStringList{"--operation", QString::number(operation), "--helper", helper} + options +
                QStringList{at("mine/a"), at("roots/b"), at("mine/c"), at("roots/d")});
        Report report;
        report.status = run.status;
        const QJsonObject object = QJsonDocument::fromJson(run.output).object();
        for (const QJsonValue& path : object.value(QStringLiteral("deletedPaths")).toArray())
            report.deletedPaths << path.toString();
        report.info = object.value(QStringLiteral("info")).toString();
        report.closed = object.value(QStringLiteral("closed")).toBool();
        for (const QJsonValue& notice : object.value(QStringLiteral("notices")).toArray())
            report.notices << notice[0].toString() + QStringLiteral(": ") + notice[1].toString();
        return report;
    }
    // The elevated runs so far: the program, then its arguments.
    QList<QStringList> toolRuns() const { return elevation->runsWithoutProgressReceiver(); }

    FixtureTree fx;
    PrivateBus bus{PrivateBus::Rules::Open};
    std::unique_ptr<FakeElevation> elevation;
    const QString helper = testProgram(QStringLiteral("fake-core-helper"));
};

} // namespace

TEST_F(BatchDeleteAsUser, WhatTheUserMayNotRemoveGoesToTheHelperInOneRun)
{
    const QString a = at("mine/a"), b = at("roots/b"), c = at("mine/c"), d = at("roots/d");
    const QString failing = fx.writeFile(fx.base() + "/failing", d.toUtf8() + '\n');
    ::chmod(QFile::encodeName(failing).constData(), 0644);
    struct Case
    {
        const char* name;
        int operation;
        int elevationAnswer;
        bool dFails;
        QString command;
        QStringList deleted;
        QString info;
    };
    const QList<Case> cases = {
        {"to the Trash", 2, kRun, false, "--mtt", {a, b, c, d}, "4 / 4"},
        {"deleted outright", 1, kRun, false, "--rm", {a, b, c, d}, "4 / 4"},
        {"the helper fails one", 2, kRun, true, "--mtt", {a, b, c}, "4 / 4"},
        {"the authorization is declined", 2, 126, false, "--mtt", {a, c}, "2 / 4"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        for (const QString& name : {QStringLiteral("a"), QStringLiteral("c")})
            fx.writeFile(at("mine/") + name, name.toUtf8());
        fx.makeWorldWritable();
        setMode(at("roots"), 0755);
        elevation->setAnswers({test.elevationAnswer});
        const ScopedEnvironment fail("FAKE_CORE_HELPER_FAIL",
                                     test.dFails ? std::optional<QByteArray>(QFile::encodeName(failing))
                                                 : std::nullopt);
        const qsizetype before = toolRuns().size();

        const Report report = batch(test.operation);
        ASSERT_EQ(report.status, 0);
        // Only the refused ones, in their order, in one run.
        EXPECT_EQ(toolRuns().mid(before), (QList<QStringList>{{helper, test.command, b, d}}));
        EXPECT_EQ(report.deletedPaths, test.deleted);
        EXPECT_EQ(report.info, test.info);
        EXPECT_TRUE(report.closed);
        EXPECT_EQ(report.notices, QStringList()) << "a run that ended has nothing to tell";
        EXPECT_FALSE(QFileInfo::exists(a));
        EXPECT_FALSE(QFileInfo::exists(c));
        EXPECT_TRUE(QFileInfo::exists(b)) << "the stand-in touches nothing";
    }
}

TEST_F(BatchDeleteAsUser, ReportsOfAnotherUserAreNotBelieved)
{
    // While the helper waits at its gate, another ordinary user reports the path the
    // helper will fail; the batch must not take it as gone.
    const QString d = at("roots/d");
    const QString failing = fx.writeFile(fx.base() + "/failing", d.toUtf8() + '\n');
    ::chmod(QFile::encodeName(failing).constData(), 0644);
    const QString gate = fx.base() + "/gate";
    ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0666), 0);
    ::chmod(QFile::encodeName(gate).constData(), 0666);
    const ScopedEnvironment fail("FAKE_CORE_HELPER_FAIL", QFile::encodeName(failing));
    const ScopedEnvironment waits("FAKE_CORE_HELPER_GATE", QFile::encodeName(gate));

    int posted = -1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The helper is waiting once its end of the pipe is open.
        const int fd = ::open(QFile::encodeName(gate).constData(), O_WRONLY | O_NONBLOCK);
        if (fd < 0)
            return;
        poll.stop();
        posted =
            runProgramUnprivileged(testProgram(QStringLiteral("vantrel-bus-client")),
                                   {"post", QString::fromLatin1(VTRLHelperProgressRelay::kNotificationName),
                                    "--progress", "1", "--", d},
                                   60000, kSecondUnprivilegedUid, kSecondUnprivilegedGid)
                .status;
        EXPECT_EQ(::write(fd, "go\n", 3), 3);
        ::close(fd);
    });
    poll.start(5);
    const Report report = batch(2);
    ASSERT_EQ(report.status, 0);
    EXPECT_EQ(posted, 0);
    EXPECT_EQ(report.deletedPaths, (QStringList{at("mine/a"), at("roots/b"), at("mine/c")}));
    EXPECT_EQ(report.info, "4 / 4");
}

TEST_F(BatchDeleteAsUser, APrivilegedPassThatOutlivesItsTimeOutIsToldAsStillRunning)
{
    // The helper waits at a pipe nobody writes to, past the shortened time-out of the run.
    const QString gate = fx.base() + "/gate";
    ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0666), 0);
    ::chmod(QFile::encodeName(gate).constData(), 0666);
    const ScopedEnvironment waits("FAKE_CORE_HELPER_GATE", QFile::encodeName(gate));

    const Report report = batch(2, {"--run-timeout", "300"});
    ASSERT_EQ(report.status, 0);
    EXPECT_EQ(toolRuns(), (QList<QStringList>{{helper, "--mtt", at("roots/b"), at("roots/d")}}));
    // The user is told that the removal goes on, not that it ended; what went without
    // privileges is reported as gone.
    EXPECT_EQ(report.notices,
              QStringList{"The removal has not finished: The operation is still running with administrator "
                          "rights and may still change files."});
    EXPECT_EQ(report.deletedPaths, (QStringList{at("mine/a"), at("mine/c")}));
    EXPECT_TRUE(report.closed);
}
