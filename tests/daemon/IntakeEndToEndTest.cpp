// The daemon's intake in this process on the kernel's real events: copies of a program
// installed in applications' bundles change files on a tmpfs whose folder root/ is the
// system root, and the queued entries name those applications. Needs root.
#include "daemon/VTRLController.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchVolume.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitUntil.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <optional>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A file-actor process (the built one or a copy of it) started with a chosen argv[0], its
// program's path by default; it stays until finish().
class Actor
{
public:
    Actor(const QByteArray& program, const QList<QByteArray>& operations, QByteArray argv0 = {})
    {
        if (argv0.isEmpty())
            argv0 = program;
        int input[2];
        if (::pipe2(input, O_CLOEXEC) != 0)
            return;
        std::vector<QByteArray> texts{argv0};
        texts.insert(texts.end(), operations.cbegin(), operations.cend());
        std::vector<char*> argv;
        for (QByteArray& text : texts)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(input[0], STDIN_FILENO);
            ::execv(program.constData(), argv.data());
            ::_exit(127);
        }
        ::close(input[0]);
        m_input = input[1];
    }
    ~Actor() { finish(); }
    Actor(const Actor&) = delete;
    Actor& operator=(const Actor&) = delete;

    pid_t pid() const { return m_pid; }

    // Lets it end; answers its exit status (-1 when it did not end normally).
    int finish()
    {
        if (m_input >= 0)
            ::close(std::exchange(m_input, -1));
        if (m_pid <= 0)
            return m_status;
        int status = 0;
        if (::waitpid(std::exchange(m_pid, -1), &status, 0) > 0 && WIFEXITED(status))
            m_status = WEXITSTATUS(status);
        return m_status;
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_status = -1;
};

using Charge =
    std::tuple<int, QString, QString, QString, std::int32_t>; // type, current, application, source, pid

class IntakeEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!volume.isMounted()) {
            const std::string reason =
                "the intake's tests need root and a tmpfs: " + volume.skipReason().toStdString();
            if (rootTestsRequired())
                FAIL() << reason;
            GTEST_SKIP() << reason;
        }
        ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
        tree = std::make_unique<FixtureTree>(volume.root());
        work = QFile::encodeName(tree->root()) + "/work";
        ASSERT_TRUE(QDir().mkpath(QFile::decodeName(work)));
        environment.set("VANTREL_CONSOLE_USER", QByteArray::number(::getuid()));
        environment.set("VANTREL_CONSOLE_HOME", QFile::encodeName(tree->home()));
        VTRLController::setUpdateDatabaseInterval(writerInterval());
        controller = std::make_unique<VTRLController>();
        controller->awakeFromNib();
        // The writer has taken its first batch: what is queued from now on stays.
        ASSERT_TRUE(waitUntil([&] {
            return (controller->isReaderWaiting() && controller->isWriterWaiting()) ||
                   controller->hasShutDown();
        }));
        if (controller->hasShutDown()) {
            // CI has fanotify: there a refusal is a broken environment.
            if (rootTestsRequired())
                FAIL() << "the kernel refused the event stream";
            GTEST_SKIP() << "the kernel refuses the event stream here";
        }
    }

    void TearDown() override
    {
        if (controller)
            controller->shutdown();
        VTRLController::setUpdateDatabaseInterval({});
    }

    QByteArray application(const char* name) const
    {
        return QFile::encodeName(tree->root()) + "/Applications/" + name + ".app";
    }

    // The application's program: a copy of file-actor installed in its bundle.
    QByteArray programOf(const char* name) const
    {
        const QByteArray program = application(name) + "/Contents/MacOS/" + name;
        EXPECT_TRUE(installTestProgram(QStringLiteral("file-actor"), QFile::decodeName(program)));
        return program;
    }

    // The queued entries about the work folder.
    QList<Charge> charges() const
    {
        QList<Charge> found;
        const QString folder = QFile::decodeName(work) + u'/';
        for (const auto& entry : controller->queuedEntries()) {
            if (entry->currentFilePath().startsWith(folder))
                found.append({entry->eventType(), entry->currentFilePath().mid(folder.size()),
                              entry->applicationPath(),
                              entry->eventType() == 3 ? entry->firstArgument().mid(folder.size()) : QString(),
                              entry->processID()});
        }
        return found;
    }

    QByteArray in(const char* name) const { return work + '/' + name; }

    // The entries stay queued: the writer's next batch comes after the test.
    virtual std::chrono::milliseconds writerInterval() const { return std::chrono::hours(1); }

    ScratchVolume volume;
    PrivateBus bus{PrivateBus::Rules::Open};
    std::unique_ptr<FixtureTree> tree;
    QByteArray work;
    ScopedEnvironment environment;
    std::unique_ptr<VTRLController> controller;
};

// The same with the writer at work: the record of a database read on a connection of its own.
class StoreEndToEnd : public IntakeEndToEnd
{
protected:
    std::chrono::milliseconds writerInterval() const override { return std::chrono::milliseconds(200); }

    // "path<application|type" of every reference to a file below the work folder, sorted;
    // paths relative to that folder, applications relative to the root.
    QStringList references() const
    {
        QStringList found;
        sqlite3* database = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(VTRLController::databasePath()).constData(), &database,
                            SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(
                    database,
                    "SELECT files.path, apps.appPath, appFileRefs.type FROM appFileRefs "
                    "JOIN files ON files.id=appFileRefs.fileID JOIN apps ON apps.id=appFileRefs.appID",
                    -1, &statement, nullptr) == SQLITE_OK) {
                const QString folder = QFile::decodeName(work) + u'/';
                while (sqlite3_step(statement) == SQLITE_ROW) {
                    const QString file =
                        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
                    const QString app =
                        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
                    if (file.startsWith(folder))
                        found.append(file.mid(folder.size()) + u'<' + app.mid(tree->root().size()) + u'|' +
                                     QString::number(sqlite3_column_int(statement, 2)));
                }
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close(database);
        found.sort();
        return found;
    }
};

} // namespace

TEST_F(StoreEndToEnd, WhatApplicationsDoIsRecordedAfterABatch)
{
    work = QFile::encodeName(tree->homePath(QStringLiteral("work")));
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(work)));
    Actor actorA(programOf("A"), {"create", in("a1"), "rename", in("a1"), in("a2"), "create", in("gone"),
                                  "delete", in("gone"), "mkdir", in("ad")});
    Actor actorB(programOf("B"), {"create", in("b1")});
    ASSERT_GT(actorA.pid(), 0);
    ASSERT_GT(actorB.pid(), 0);
    const QStringList expected{QStringLiteral("a2</Applications/A.app|0"),
                               QStringLiteral("ad</Applications/A.app|7"),
                               QStringLiteral("b1</Applications/B.app|0")};
    EXPECT_TRUE(waitUntil([&] { return references() == expected; }))
        << ::testing::PrintToString(references());
    EXPECT_EQ(actorA.finish(), 0);
    EXPECT_EQ(actorB.finish(), 0);
}

TEST_F(IntakeEndToEnd, EventsOfApplicationsAndTheirHelpersAreChargedToTheApplications)
{
    const QByteArray a = application("A"), b = application("B");
    // The helper runs A's program under a name inside A's bundle.
    Actor actorA(programOf("A"), {"create", in("a1"), "rename", in("a1"), in("a2"), "delete", in("a2"),
                                  "mkdir", in("ad"), "spawn", a + "/Contents/Helpers/H.app/Contents/MacOS/H",
                                  "create", in("h1"), "delete", in("h1")});
    Actor actorB(programOf("B"), {"create", in("b1")});
    ASSERT_GT(actorA.pid(), 0);
    ASSERT_GT(actorB.pid(), 0);

    const QString appA = QFile::decodeName(a), appB = QFile::decodeName(b);
    const std::int32_t pidA = actorA.pid(), pidB = actorB.pid();
    // A file written after its creation by the same application changes nothing the queue
    // would record: the write is folded into the creation.
    const QList<Charge> ofA{{0, "a1", appA, {}, pidA},
                            {3, "a2", appA, "a1", pidA},
                            {1, "a2", appA, {}, pidA},
                            {7, "ad", appA, {}, pidA}};
    const QList<Charge> ofH{{0, "h1", appA, {}, pidA}, {1, "h1", appA, {}, pidA}};
    const QList<Charge> ofB{{0, "b1", appB, {}, pidB}};
    const auto split = [](const QList<Charge>& all, const QString& prefix) {
        QList<Charge> some;
        for (const Charge& charge : all) {
            if (std::get<1>(charge).startsWith(prefix))
                some.append(charge);
        }
        return some;
    };
    // Everything has arrived once the helper's delete and B's write have.
    ASSERT_TRUE(waitUntil([&] {
        const QList<Charge> now = charges();
        return now.contains(ofH.back()) && now.contains(ofB.back());
    })) << ::testing::PrintToString(charges());
    const QList<Charge> all = charges();
    QList<Charge> ofAWithoutHelper = split(all, "a");
    EXPECT_EQ(ofAWithoutHelper, ofA);
    EXPECT_EQ(split(all, "h"), ofH);
    EXPECT_EQ(split(all, "b"), ofB);
    EXPECT_EQ(actorA.finish(), 0);
    EXPECT_EQ(actorB.finish(), 0);
    EXPECT_EQ(controller->eventStreamOverflowCount(), 0u);
}

TEST_F(IntakeEndToEnd, AProgramIsChargedByWhatItRunsNotByTheNameItGivesItself)
{
    const QByteArray nameOfA = programOf("A");
    const QByteArray b = application("B");
    // This process's own write: a program outside every bundle that it starts belongs to the
    // same tree, and is charged as this process is.
    QFile self(QFile::decodeName(in("self")));
    ASSERT_TRUE(self.open(QIODevice::WriteOnly));
    self.close();
    Actor outside(QFile::encodeName(testProgram(QStringLiteral("file-actor"))), {"create", in("o1")},
                  nameOfA);
    Actor inB(programOf("B"), {"create", in("b1")}, nameOfA);
    ASSERT_GT(outside.pid(), 0);
    ASSERT_GT(inB.pid(), 0);

    const auto created = [this](const QString& file) -> std::optional<Charge> {
        for (const Charge& charge : charges()) {
            if (std::get<0>(charge) == 0 && std::get<1>(charge) == file)
                return charge;
        }
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return created("self") && created("o1") && created("b1"); }))
        << ::testing::PrintToString(charges());
    const Charge ofSelf = *created("self");
    EXPECT_NE(std::get<2>(ofSelf), QFile::decodeName(application("A")));
    EXPECT_EQ(*created("o1"), Charge(0, "o1", std::get<2>(ofSelf), {}, std::get<4>(ofSelf)));
    EXPECT_EQ(*created("b1"), Charge(0, "b1", QFile::decodeName(b), {}, inB.pid()));
    EXPECT_EQ(outside.finish(), 0);
    EXPECT_EQ(inB.finish(), 0);
}
