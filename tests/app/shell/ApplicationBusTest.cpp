#include "PrivateBus.h"
#include "WaitUntil.h"
#include "app/shell/ApplicationBusService.h"
#include "app/shell/ApplicationHandOver.h"
#include "platform/proc/WorkEvent.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <future>

namespace {

// The running instance, served from a thread of its own so that the second start's
// blocking calls can be answered; it records what reached its handlers.
class RunningInstance
{
public:
    explicit RunningInstance(const QString& address)
    {
        m_thread.start();
        runThere([this, address] {
            m_service =
                new ApplicationBusService({[this] { record(QStringLiteral("activate")); },
                                           [this](const QString& p) { record(QStringLiteral("open ") + p); },
                                           [this](const QStringList& p) {
                                               record(QStringLiteral("files ") + p.join(QLatin1Char('|')));
                                           }});
            registered =
                m_service->registerOn(QDBusConnection::connectToBus(address, QStringLiteral("first")));
        });
    }
    ~RunningInstance()
    {
        runThere([this] { delete m_service; });
        QDBusConnection::disconnectFromBus(QStringLiteral("first"));
        m_thread.quit();
        m_thread.wait();
        delete m_context;
    }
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
        bool event(QEvent* event) override
        {
            return platform::WorkEvent::handle(event) || QObject::event(event);
        }
    };

    // Runs work on the instance's thread and waits for it. Work events and the promise make
    // both edges visible to ThreadSanitizer, which cannot see Qt's own queues.
    void runThere(std::function<void()> work)
    {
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
    QObject* m_context = [this] {
        auto* context = new Receiver;
        context->moveToThread(&m_thread);
        return context;
    }();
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
    EXPECT_FALSE(ApplicationHandOver::handOver(second, ApplicationHandOver::Request::Activate, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    {
        RunningInstance first(bus.address());
        ASSERT_TRUE(first.registered);
        EXPECT_TRUE(ApplicationHandOver::isRunningElsewhere(second));
        // The name is taken: a second service does not serve.
        ApplicationBusService other({});
        EXPECT_FALSE(other.registerOn(second));

        using Request = ApplicationHandOver::Request;
        const QString here = QDir::currentPath();
        EXPECT_TRUE(ApplicationHandOver::handOver(second, Request::Files, {"a", "/tmp/b c"}, &error));
        EXPECT_TRUE(ApplicationHandOver::handOver(second, Request::Open, {"/tmp/doc one.txt"}, &error));
        EXPECT_TRUE(ApplicationHandOver::handOver(second, Request::Activate, {}, &error));
        // Open takes file addresses only, in order.
        QDBusMessage open = QDBusMessage::createMethodCall(
            QString::fromLatin1(ApplicationBusService::kServiceName),
            QString::fromLatin1(ApplicationBusService::kObjectPath),
            QString::fromLatin1(ApplicationBusService::kInterface), QStringLiteral("Open"));
        open << QStringList{QStringLiteral("http://example.org/x"), QStringLiteral("file:///tmp/x%20y"),
                            QStringLiteral("file:///tmp/z")}
             << QVariantMap();
        EXPECT_EQ(second.call(open).type(), QDBusMessage::ReplyMessage);

        EXPECT_EQ(first.calls(),
                  (QStringList{QStringLiteral("files ") + here + QStringLiteral("/a|/tmp/b c"),
                               QStringLiteral("open /tmp/doc one.txt"), QStringLiteral("activate"),
                               QStringLiteral("open /tmp/x y"), QStringLiteral("open /tmp/z")}));
    }
    EXPECT_TRUE(waitUntil([&] { return !ApplicationHandOver::isRunningElsewhere(second); }));
    // Alone on the bus, a start runs on its own.
    EXPECT_EQ(ApplicationHandOver::handOverIfRunningElsewhere({"Vantrel"}, second), std::nullopt);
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
    struct Case
    {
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
        ASSERT_TRUE(second.waitForFinished(60000)) << c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
        ASSERT_FALSE(first.calls().isEmpty());
        EXPECT_EQ(first.calls().last(), c.call);
    }
    EXPECT_EQ(first.calls().size(), 3);
}

} // namespace
