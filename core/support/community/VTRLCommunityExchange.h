#pragma once

#include "core/support/VTRLURLConnection.h"

#include <QJsonObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

// One exchange with the community service, as a search on the serial queue waits for it:
// the request is started on the main thread, its reply is handled there and writes into
// the exchange (or an object that derives from it), and the search sleeps until the
// exchange ended, failed, was cancelled or ran past its deadline. Each search has its
// own exchange, so a late reply of a cancelled search never reaches the next one.
//
// Everything is safe on any thread but wait(), which refuses the main thread: the reply
// it would wait for is handled there.
class VTRLCommunityExchange
{
public:
    enum class Outcome
    {
        Ended,     // the reply was handled
        Failed,    // no usable reply: a failure, a dropped request, no service address
        Cancelled, // the search was cancelled
        TimedOut,  // the deadline passed first
    };

    // What a wait may add to the exchange's own time-outs before it gives up.
    static constexpr std::chrono::milliseconds kDeadlineMargin{5'000};

    VTRLCommunityExchange() = default;
    virtual ~VTRLCommunityExchange() = default;
    VTRLCommunityExchange(const VTRLCommunityExchange&) = delete;
    VTRLCommunityExchange& operator=(const VTRLCommunityExchange&) = delete;

    // Ends the exchange (the first of end, fail and cancel counts) and wakes the wait.
    void end();
    void fail();
    void cancel();

    bool isCancelled() const;
    // Neither ended, failed nor cancelled: replies may still write into it.
    bool isOpen() const;
    Outcome outcome() const; // TimedOut while still open

    // Runs `write` under the exchange's lock when it is open; false when it did not run.
    template <class Write> bool writeIfOpen(Write&& write)
    {
        std::lock_guard locker(m_mutex);
        if (m_state != State::Open)
            return false;
        write();
        return true;
    }
    // Runs `read` under the exchange's lock (for the results, once the wait is over).
    template <class Read> auto read(Read&& read) const
    {
        std::lock_guard locker(m_mutex);
        return read();
    }

    // Sleeps until the exchange is over or `deadline` (the exchange's time-outs; the margin
    // is added) has passed. On the main thread it does not sleep and answers TimedOut.
    Outcome wait(std::chrono::milliseconds deadline);

    // Starts the request on `connection` on the main queue, with the exchange (as a
    // shared VTRLCommunityExchange) as context. A request without URL (no service address,
    // a refused path) fails the exchange here and now; a request the busy connection drops
    // would never be answered, so it fails the exchange too. A cancelled exchange starts nothing.
    // `connection` must live until the block ran.
    static void start(VTRLURLConnection* connection, const VTRLURLRequest& request,
                      const std::shared_ptr<VTRLCommunityExchange>& exchange);

    // The exchange a request carried as its context, or null.
    static std::shared_ptr<VTRLCommunityExchange> fromContext(const VTRLURLConnectionContext& context);

    // One system-log line each for a failure's description and reason.
    static void logFailure(const QString& exchangeName, const VTRLURLConnectionError& error);

    // The JSON object a reply carried (no body counts as an empty object). Anything else
    // (not JSON, not an object, past the cap) is logged under the exchange's name and
    // fails the exchange; the answer is then nothing.
    std::optional<QJsonObject> replyObject(const QString& exchangeName,
                                           const std::optional<QByteArray>& data);

private:
    enum class State
    {
        Open,
        Ended,
        Failed,
        Cancelled,
    };
    void finish(State state);

    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    State m_state = State::Open;
};

using VTRLCommunityExchangePtr = std::shared_ptr<VTRLCommunityExchange>;
