/*
 * Checks that a second start of the application finds a running one over D-Bus, hands its request
 * over and ends. Each test opens a private bus first and then puts a RunningInstance on it, whose
 * handlers write what they receive into a locked list. The second start is either the hand-over
 * functions called on the connection named "second" or the built program run as a process. The
 * list is read as soon as the call or process has ended, so a request has to reach its handler
 * before the second start is told that it succeeded.
 */
#include "app/shell/launch/ApplicationBusService.h"
#include "app/shell/launch/ApplicationHandOver.h"
#include "platform/proc/WorkEvent.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/WaitUntil.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <optional>

namespace {

// The running instance, served from a thread of its own so that the second start's
// blocking calls can be answered; it records what reached its handlers.
class RunningInstance
{
public:
    // The thread has to run before the first runThere, which would otherwise wait without end for
    // work nobody takes up.
    explicit RunningInstance(const QString& address)
    {
        m_thread.start();
        runThere([this, address] {
            // The handlers stand in the order activate, open, files. Each writes one entry per
            // call, so the list shows both how often and in which order they ran.
            m_service =
                new ApplicationBusService({[this] { record(QStringLiteral("activate")); },
                                           [this](const QString& p) { record(QStringLiteral("open ") + p); },
                                           [this](const QStringList& p) {
                                               record(QStringLiteral("files ") + p.join(QLatin1Char('|')));
                                           }});
            // Qt keeps connections by name for the whole process and the destructor drops this one
            // by the same name, so two instances must not live at once. The flag needs no lock:
            // the constructor returns after this work is done.
            registered =
                m_service->registerOn(QDBusConnection::connectToBus(address, QStringLiteral("first")));
        });
    }
    // The order matters: the service is deleted on its own thread while that thread still takes
    // events, then the connection is dropped. Only after quit and wait is the context deleted,
    // when no thread can be delivering an event to it.
    ~RunningInstance()
    {
        runThere([this] { delete m_service; });
        QDBusConnection::disconnectFromBus(QStringLiteral("first"));
        m_thread.quit();
        m_thread.wait();
        delete m_context;
    }
    // Returns a copy taken under the lock, so a caller can go through it while the handlers add
    // more entries.
    QStringList calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    bool registered = false;

private:
    // Takes the work events handed to the instance's thread.
    class Receiver : public QObject
    {
    public:
        // Work runs on the thread this object belongs to, which is why the context is moved to the
        // instance's thread. Events that are not work go on to QObject.
        bool event(QEvent* event) override
        {
            return platform::WorkEvent::handle(event) || QObject::event(event);
        }
    };

    // Runs work on the instance's thread and waits for it. Work events and the promise make
    // both edges visible to ThreadSanitizer, which cannot see Qt's own queues.
    void runThere(std::function<void()> work)
    {
        // The lambda may hold references to work and done because this function does not return
        // before set_value. Calling runThere from the instance's own thread would block it for
        // good, as the work could not start.
        std::promise<void> done;
        platform::WorkEvent::post(m_context, [&work, &done] {
            work();
            done.set_value();
        });
        done.get_future().wait();
    }

    void record(const QString& call)
    {
        QMutexLocker lock(&m_mutex);
        m_calls.append(call);
    }
    QThread m_thread;
    // Members are initialised in order of declaration, so m_thread has to stay above this one,
    // whose initialiser takes its address. It runs before the constructor's body and so before the
    // thread starts.
    QObject* m_context = [this] {
        auto* context = new Receiver;
        context->moveToThread(&m_thread);
        return context;
    }();
    // Created and deleted through runThere, so that both happen on the instance's thread.
    ApplicationBusService* m_service = nullptr;
    mutable QMutex m_mutex;
    QStringList m_calls;
};

TEST(ApplicationBus, ASecondStartHandsItsRequestToTheRunningInstance)
{
    PrivateBus bus(PrivateBus::Rules::Open);
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    QDBusConnection second = QDBusConnection::connectToBus(bus.address(), QStringLiteral("second"));
    ASSERT_TRUE(second.isConnected());
    EXPECT_FALSE(ApplicationHandOver::isRunningElsewhere(second));
    QString error;
    // With nobody to take the request, the call reports failure and fills in the error text
    // instead of waiting for an instance to appear.
    EXPECT_FALSE(ApplicationHandOver::handOver(second, ApplicationHandOver::Request::Activate, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    {
        // The scope ends the instance while the bus goes on, so the lines after it can watch the
        // name become free.
        RunningInstance first(bus.address());
        ASSERT_TRUE(first.registered);
        EXPECT_TRUE(ApplicationHandOver::isRunningElsewhere(second));
        // The name is taken: a second service does not serve.
        ApplicationBusService other({});
        EXPECT_FALSE(other.registerOn(second));

        using Request = ApplicationHandOver::Request;
        // A relative path is made absolute by the side that sends it, since the running instance
        // may have another working directory: "a" arrives as this directory followed by "/a".
        const QString here = QDir::currentPath();
        EXPECT_TRUE(ApplicationHandOver::handOver(second, Request::Files, {"a", "/tmp/b c"}, &error));
        EXPECT_TRUE(ApplicationHandOver::handOver(second, Request::Open, {"/tmp/doc one.txt"}, &error));
        EXPECT_TRUE(ApplicationHandOver::handOver(second, Request::Activate, {}, &error));
        // Open takes file addresses only, in order.
        QDBusMessage open = QDBusMessage::createMethodCall(
            QString::fromLatin1(ApplicationBusService::kServiceName),
            QString::fromLatin1(ApplicationBusService::kObjectPath),
            QString::fromLatin1(ApplicationBusService::kInterface), QStringLiteral("Open"));
        // The web address is dropped without failing the call, %20 is decoded to a space, and the
        // two file addresses reach the open handler one by one. This single call therefore adds
        // two entries.
        open << QStringList{QStringLiteral("http://example.org/x"), QStringLiteral("file:///tmp/x%20y"),
                            QStringLiteral("file:///tmp/z")}
             << QVariantMap();
        EXPECT_EQ(second.call(open).type(), QDBusMessage::ReplyMessage);

        EXPECT_EQ(first.calls(),
                  (QStringList{QStringLiteral("files ") + here + QStringLiteral("/a|/tmp/b c"),
                               QStringLiteral("open /tmp/doc one.txt"), QStringLiteral("activate"),
                               QStringLiteral("open /tmp/x y"), QStringLiteral("open /tmp/z")}));
    }
    // The bus may learn of the closed connection a little later, so this polls instead of asking
    // once.
    EXPECT_TRUE(waitUntil([&] { return !ApplicationHandOver::isRunningElsewhere(second); }));
    // Alone on the bus, a start runs on its own.
    EXPECT_EQ(ApplicationHandOver::handOverIfRunningElsewhere({"Vantrel"}, second), std::nullopt);
    // Connecting again under a name still in use would return the old connection, and the next
    // test uses "second" for another bus.
    QDBusConnection::disconnectFromBus(QStringLiteral("second"));
}

TEST(ApplicationBus, AStartRunningElsewhereHandsOverWhatItsCommandLineAsks)
{
    PrivateBus bus(PrivateBus::Rules::Open);
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    QDBusConnection second = QDBusConnection::connectToBus(bus.address(), QStringLiteral("second"));
    {
        RunningInstance first(bus.address());
        ASSERT_TRUE(first.registered);
        struct Case
        {
            QStringList arguments;
            // A number means the request was handed over and the start should end with that
            // status; nothing means it should go on as a normal start.
            std::optional<int> exitStatus;
        };
        const Case cases[] = {
            {{"Vantrel", "--files", "/tmp/a", "/tmp/b"}, 0},
            {{"Vantrel", "--open", "/tmp/doc"}, 0},
            {{"Vantrel"}, 0},
            {{"Vantrel", "--files"}, 0},
            {{"Vantrel", "--screenshots", "/tmp/shots"}, std::nullopt},
        };
        for (const Case& c : cases)
            EXPECT_EQ(ApplicationHandOver::handOverIfRunningElsewhere(c.arguments, second), c.exitStatus)
                << c.arguments.join(QLatin1Char(' ')).toStdString();
        // Five command lines leave four entries: --files without a path only activates, and
        // --screenshots stays with the start that was given it.
        EXPECT_EQ(first.calls(),
                  (QStringList{QStringLiteral("files /tmp/a|/tmp/b"), QStringLiteral("open /tmp/doc"),
                               QStringLiteral("activate"), QStringLiteral("activate")}));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("second"));
}

// The application's own start (build/bin/Vantrel) as the second one.
TEST(ApplicationBus, TheApplicationStartedAgainHandsOverAndEnds)
{
    PrivateBus bus(PrivateBus::Rules::Open);
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    RunningInstance first(bus.address());
    ASSERT_TRUE(first.registered);
    QTemporaryDir folder;
    // Items that do not exist are not handed over; these do.
    for (const char* name : {"a", "b"}) {
        QFile item(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(item.open(QIODevice::WriteOnly));
    }
    struct Case
    {
        // Relative paths, which the new process resolves against the folder set as its working
        // directory. "doc" is not created, so --open passes on a path without a file behind it.
        QStringList arguments;
        QString call;
    };
    const Case cases[] = {
        {{"--files", "a", "b"},
         QStringLiteral("files ") + folder.filePath(QStringLiteral("a")) + QLatin1Char('|') +
             folder.filePath(QStringLiteral("b"))},
        {{"--open", "doc"}, QStringLiteral("open ") + folder.filePath(QStringLiteral("doc"))},
        {{}, QStringLiteral("activate")},
    };
    for (const Case& c : cases) {
        QProcess second;
        second.setWorkingDirectory(folder.path());
        second.start(QStringLiteral(VANTREL_BIN_DIR "/Vantrel"), c.arguments);
        // A start that opened its window instead of handing over would not end by itself, so the
        // wait has a limit of 60 seconds.
        ASSERT_TRUE(second.waitForFinished(60000)) << c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
        ASSERT_FALSE(first.calls().isEmpty());
        EXPECT_EQ(first.calls().last(), c.call);
    }
    // Comparing the last entry would miss a request delivered twice; the total of three, one for
    // each start, does not.
    EXPECT_EQ(first.calls().size(), 3);
}

// Every start of the application ends with a status and a message it chose, never with an
// abort: a display that is gone, a platform Qt does not have, help, version, an unknown
// option and items that do not exist answer the same whether or not another instance runs,
// and the running instance is handed only what is left to do.
TEST(ApplicationBus, EveryStartEndsWithItsOwnStatusAndMessage)
{
    PrivateBus bus(PrivateBus::Rules::Open);
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    QTemporaryDir folder;
    const QString item = folder.filePath(QStringLiteral("item"));
    const QString missing = folder.filePath(QStringLiteral("missing"));
    QFile itemFile(item);
    ASSERT_TRUE(itemFile.open(QIODevice::WriteOnly));
    // The folder exists but stays empty, so the Wayland case finds no socket in it.
    const QString runtime = folder.filePath(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    // An X display number no server listens on here.
    int free = 90;
    // A local X server keeps a socket named after its display number here. If X90 exists and X91
    // does not, the stale display is :91.
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(free)))
        ++free;
    const QString staleDisplay = QStringLiteral(":%1").arg(free);
    const QString howToRun = QStringLiteral("QT_QPA_PLATFORM=offscreen <program>");
    const QString offscreen = QStringLiteral("QT_QPA_PLATFORM=offscreen");

    struct Case
    {
        QStringList environment; // NAME=VALUE; DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM unset otherwise
        QStringList arguments;
        std::optional<int> alone; // nothing: alone the window would open, so that start is not made
        int running;
        // Looked up with contains, which an empty string satisfies, so cases that leave it empty
        // check nothing about standard error.
        QString error;  // in standard error
        QString output; // a pattern standard output matches; empty: no output
        QString call;   // what the running instance receives; empty: nothing
    };
    // A display that cannot open ends with 1 even beside a running instance, so it is tested
    // before any hand-over. Wrong usage gives 2, help and version give 0. Where one of two items
    // is missing, it is reported and the other is still handed over.
    const Case cases[] = {
        {{"DISPLAY=" + staleDisplay}, {}, 1, 1, "no X server answers at DISPLAY=" + staleDisplay, {}, {}},
        {{"WAYLAND_DISPLAY=nothing-here", "XDG_RUNTIME_DIR=" + runtime},
         {},
         1,
         1,
         "no Wayland compositor answers at WAYLAND_DISPLAY=nothing-here",
         {},
         {}},
        {{"QT_QPA_PLATFORM=nonsense"}, {}, 1, 1, "no display platform \"nonsense\"", {}, {}},
        {{"QT_QPA_PLATFORM=nonsense:x;also-nonsense"}, {}, 1, 1, "no display platform \"nonsense\"", {}, {}},
        {{}, {}, 1, 1, "no display", {}, {}},
        {{offscreen}, {"--help"}, 0, 0, {}, "^Usage: Vantrel .*--files PATH", {}},
        {{}, {"--help"}, 0, 0, {}, "^Usage: Vantrel", {}},
        {{offscreen}, {"--version"}, 0, 0, {}, "^Vantrel \\d+\\.\\d+", {}},
        {{offscreen}, {"--bogus"}, 2, 2, "unknown option \"--bogus\"\nUsage: Vantrel", {}, {}},
        {{offscreen}, {"bogus", "--files", item}, 2, 2, "Usage: Vantrel", {}, {}},
        {{offscreen}, {"--files", missing}, 1, 1, "ignored \"" + missing + "\"", {}, {}},
        {{offscreen}, {"--files"}, 1, 1, "--files names no file or folder", {}, {}},
        {{offscreen},
         {"--files", missing, item},
         std::nullopt,
         0,
         "ignored \"" + missing + "\"",
         {},
         "files " + item},
        {{offscreen}, {}, std::nullopt, 0, {}, {}, QStringLiteral("activate")},
    };
    for (const bool withInstance : {false, true}) {
        std::optional<RunningInstance> first;
        if (withInstance) {
            first.emplace(bus.address());
            ASSERT_TRUE(first->registered);
        }
        for (const Case& c : cases) {
            // The two cases without a status for a lone start are skipped in the first pass, as
            // the program would keep running with its window open.
            const std::optional<int> expected = withInstance ? std::optional<int>(c.running) : c.alone;
            if (!expected)
                continue;
            const std::string label = (withInstance ? "running: " : "alone: ") +
                                      c.environment.join(QLatin1Char(' ')).toStdString() + " Vantrel " +
                                      c.arguments.join(QLatin1Char(' ')).toStdString();
            // The process inherits the test's environment except for these three variables, so the
            // display of the machine running the tests cannot change a result.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
                environment.remove(QString::fromLatin1(name));
            // Splits at the first equals sign only, so a value may contain more of them.
            for (const QString& setting : c.environment)
                environment.insert(setting.section(QLatin1Char('='), 0, 0),
                                   setting.section(QLatin1Char('='), 1));
            // The instance serves all cases of its pass and its list keeps growing, so each case
            // is judged by what it adds.
            const qsizetype callsBefore = withInstance ? first->calls().size() : 0;
            QProcess start;
            start.setProcessEnvironment(environment);
            start.start(QStringLiteral(VANTREL_BIN_DIR "/Vantrel"), c.arguments);
            ASSERT_TRUE(start.waitForFinished(60000)) << label;
            const QString error = QString::fromUtf8(start.readAllStandardError());
            const QString output = QString::fromUtf8(start.readAllStandardOutput());
            EXPECT_EQ(start.exitStatus(), QProcess::NormalExit) << label << "\n" << error.toStdString();
            EXPECT_EQ(start.exitCode(), *expected) << label << "\n" << error.toStdString();
            EXPECT_TRUE(error.contains(c.error)) << label << "\n" << error.toStdString();
            // A display that cannot open says how to run anyway.
            if (*expected == 1 && c.arguments.isEmpty()) {
                EXPECT_TRUE(error.contains(howToRun)) << label << "\n" << error.toStdString();
            }
            // Dots match line breaks too, which lets the help pattern reach from the usage line to
            // an option described further down.
            if (c.output.isEmpty())
                EXPECT_TRUE(output.isEmpty()) << label << "\n" << output.toStdString();
            else
                EXPECT_TRUE(QRegularExpression(c.output, QRegularExpression::DotMatchesEverythingOption)
                                .match(output)
                                .hasMatch())
                    << label << "\n"
                    << output.toStdString();
            if (!withInstance)
                continue;
            const QStringList calls = first->calls();
            if (c.call.isEmpty()) {
                EXPECT_EQ(calls.size(), callsBefore) << label;
            } else {
                // Has to stop the test on failure, because last() must not be called on an empty
                // list. Exactly one new entry also rules out a request delivered twice.
                ASSERT_EQ(calls.size(), callsBefore + 1) << label;
                EXPECT_EQ(calls.last(), c.call) << label;
            }
        }
    }
}

} // namespace
