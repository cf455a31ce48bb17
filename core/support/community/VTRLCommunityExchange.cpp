/*
 * Carries one request from its start to a single final state that a waiting thread can collect.
 * start() queues the request on the main queue, the reply side finds its exchange again with
 * fromContext(), and end(), fail() or cancel() closes it through finish(). wait() sleeps on the
 * condition variable until then or until its time is up. The state is guarded by one mutex that is
 * not recursive, so no method may call another locking method while holding it.
 */
#include "core/support/community/VTRLCommunityExchange.h"

#include "core/support/community/CommunityService.h"

#include "platform/proc/MainQueue.h"
#include "platform/system/SystemLog.h"

void VTRLCommunityExchange::finish(State state)
{
    {
        std::lock_guard locker(m_mutex);
        // A later call changes nothing, so a reply that ends the exchange after a cancel leaves it
        // cancelled.
        if (m_state != State::Open)
            return;
        m_state = state;
    }
    // Notified after the lock is released, so the woken thread does not run straight into a held
    // mutex.
    m_condition.notify_all();
}

void VTRLCommunityExchange::end()
{
    finish(State::Ended);
}

void VTRLCommunityExchange::fail()
{
    finish(State::Failed);
}

void VTRLCommunityExchange::cancel()
{
    finish(State::Cancelled);
}

bool VTRLCommunityExchange::isCancelled() const
{
    std::lock_guard locker(m_mutex);
    return m_state == State::Cancelled;
}

bool VTRLCommunityExchange::isOpen() const
{
    std::lock_guard locker(m_mutex);
    return m_state == State::Open;
}

VTRLCommunityExchange::Outcome VTRLCommunityExchange::outcome() const
{
    std::lock_guard locker(m_mutex);
    switch (m_state) {
    case State::Open:
        return Outcome::TimedOut;
    case State::Ended:
        return Outcome::Ended;
    case State::Failed:
        return Outcome::Failed;
    case State::Cancelled:
        return Outcome::Cancelled;
    }
    return Outcome::Failed;
}

VTRLCommunityExchange::Outcome VTRLCommunityExchange::wait(std::chrono::milliseconds deadline)
{
    if (platform::MainQueue::isMainThread()) {
        platform::systemLog(QStringLiteral("Community exchange not awaited on the main thread"));
        return outcome();
    }
    std::unique_lock locker(m_mutex);
    // The predicate covers both spurious wake-ups and an exchange closed before the wait began. A
    // deadline of 20 s sleeps for at most about 25 s.
    m_condition.wait_for(locker, deadline + kDeadlineMargin, [this] { return m_state != State::Open; });
    // outcome() takes the same mutex, so keeping it here would deadlock.
    locker.unlock();
    return outcome();
}

void VTRLCommunityExchange::start(VTRLURLConnection* connection, const VTRLURLRequest& request,
                                  const std::shared_ptr<VTRLCommunityExchange>& exchange)
{
    if (request.URL.isEmpty()) {
        exchange->fail();
        return;
    }
    // The block holds its own shared pointer, which keeps the exchange alive until it has run; the
    // connection is held only as a raw pointer.
    platform::MainQueue::async([connection, request, exchange] {
        // Looked at again here, because the exchange may have been cancelled while the block was
        // queued.
        if (!exchange->isOpen())
            return;
        if (!connection->executeRequest(request, exchange))
            exchange->fail();
    });
}

std::shared_ptr<VTRLCommunityExchange>
VTRLCommunityExchange::fromContext(const VTRLURLConnectionContext& context)
{
    // The cast matches the exact stored type: a context holding a shared pointer to a derived
    // class would give null.
    if (const auto* exchange = std::any_cast<std::shared_ptr<VTRLCommunityExchange>>(&context))
        return *exchange;
    return nullptr;
}

void VTRLCommunityExchange::logFailure(const QString& exchangeName, const VTRLURLConnectionError& error)
{
    // Both texts go into one arg() call, so a "%1" inside the name or description is not replaced
    // in turn.
    platform::systemLog(QStringLiteral("%1: %2").arg(exchangeName, error.localizedDescription));
    platform::systemLog(QStringLiteral("%1: %2").arg(
        exchangeName, error.timedOut ? QStringLiteral("The server did not answer in time")
                                     : QStringLiteral("The server could not be reached")));
}

std::optional<QJsonObject> VTRLCommunityExchange::replyObject(const QString& exchangeName,
                                                              const std::optional<QByteArray>& data)
{
    const std::optional<QJsonDocument> reply = VTRLCommunityJSONReply(data, QJsonDocument(QJsonObject()));
    if (!reply || !reply->isObject()) {
        logFailure(exchangeName, {QNetworkReply::ProtocolFailure,
                                  QStringLiteral("The answer is not a JSON object"), false});
        fail();
        return std::nullopt;
    }
    return reply->object();
}
