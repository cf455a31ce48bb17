#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <any>
#include <chrono>
#include <memory>
#include <optional>

// A web request as the caller prepares it, in full: the connection adds nothing.
struct VTRLURLRequest
{
    enum class CachePolicy
    {
        UseProtocolCachePolicy,
        ReloadIgnoringLocalCacheData, // always ask the server
    };

    // Used when a request names no time-out of its own.
    static constexpr std::chrono::milliseconds kDefaultTimeoutInterval{60'000};
    // The largest body any request takes.
    static constexpr qint64 kMaxReplyBytes = 32 * 1024 * 1024;

    QUrl URL;
    QByteArray HTTPMethod = "GET";
    QByteArray HTTPBody;
    QList<QPair<QByteArray, QByteArray>> headerFields;
    CachePolicy cachePolicy = CachePolicy::UseProtocolCachePolicy;
    // How long the exchange may go without any progress before it fails.
    std::chrono::milliseconds timeoutInterval = kDefaultTimeoutInterval;
    // A body larger than this (never more than kMaxReplyBytes) ends the request as a
    // failure. The body is read against it as it arrives, so the memory a reply holds is
    // bounded by it, whatever the server sends.
    qint64 maxReplyBytes = kMaxReplyBytes;
    // False: a redirect is not followed, its answer is the reply.
    bool followRedirects = true;
    // False: no cookie is sent with the request, and none it sets is kept.
    bool handlesCookies = true;
};

// Why a request failed.
struct VTRLURLConnectionError
{
    QNetworkReply::NetworkError code = QNetworkReply::UnknownNetworkError;
    QString localizedDescription;
    bool timedOut = false;
};

// The caller's object handed back with the outcome of a request: anything, or empty.
// Shared objects travel as std::shared_ptr, so the handler sees the caller's object.
using VTRLURLConnectionContext = std::any;

class VTRLURLConnection;

// Receives the outcome of a request, on the main thread, at most once per request.
class VTRLURLConnectionDelegate
{
public:
    virtual ~VTRLURLConnectionDelegate() = default;

    // The server answered (whatever its status). `data` is empty when no byte of body came.
    virtual void URLConnectionDidReceiveData(VTRLURLConnection* connection,
                                             const std::optional<QByteArray>& data,
                                             const VTRLURLConnectionContext& context) = 0;

    // No answer: no network, host not found, refused, dropped, timed out, refused address.
    virtual void URLConnectionDidFailWithError(VTRLURLConnection* connection,
                                               const VTRLURLConnectionError& error,
                                               const VTRLURLConnectionContext& context) = 0;
};

// Runs one web request at a time for one delegate and reports the whole body or the
// failure, with the context given with the request. Start, cancel and destroy it on the
// main thread; its answers arrive there.
//
// - A request started while one is in flight is dropped: no delegate message ever comes
//   for it (a line goes to the system log).
// - A reply is delivered asynchronously on the main queue after the connection became
//   idle, so the delegate may start the next request from its handler. A failure is
//   reported synchronously from the network callback.
// - cancel() ends the request in flight without any message.
// - Any answer with an HTTP status is a reply, also 404 or 500. A time-out, a connection
//   that breaks off, or an address that is neither https nor http on the loopback
//   interface is a failure. TLS errors are never ignored.
class VTRLURLConnection
{
public:
    // Bodies larger than this end the request as a failure; a request may set a lower cap.
    static constexpr qint64 kMaxReplyBytes = VTRLURLRequest::kMaxReplyBytes;

    // A new idle connection. The delegate is not owned and must outlive the connection.
    explicit VTRLURLConnection(VTRLURLConnectionDelegate* delegate);
    ~VTRLURLConnection();
    VTRLURLConnection(const VTRLURLConnection&) = delete;
    VTRLURLConnection& operator=(const VTRLURLConnection&) = delete;

    // Starts the request unless one is in flight; false when it was dropped, and then no
    // message ever comes for it.
    bool executeRequest(const VTRLURLRequest& request, const VTRLURLConnectionContext& context = {});

    // Ends the request in flight, if any; no message is sent for it.
    void cancel();

    // True from executeRequest() until its reply, failure or cancel.
    bool isBusy() const { return m_busy; }

    VTRLURLConnectionDelegate* delegate() const { return m_delegate; }

    // The HTTP status of the reply being delivered (read it in URLConnectionDidReceiveData);
    // 0 from the start of the next request.
    int statusCode() const { return m_statusCode; }

    // True for the addresses a request may go to: https anywhere, http only to the
    // loopback interface.
    static bool isAllowedURL(const QUrl& url);

private:
    void finished();
    // Reads what the reply has, at most one byte past the allowance; false, keeping
    // nothing more, when the body passes the request's cap.
    bool readAvailable(QNetworkReply* reply);
    // Adds body bytes to the reply; false, adding nothing, when they would pass the cap.
    bool appendData(const QByteArray& bytes);
    void fail(const VTRLURLConnectionError& error);
    void clear();

    VTRLURLConnectionDelegate* m_delegate;
    QPointer<QNetworkReply> m_connection;
    std::optional<QByteArray> m_data;
    VTRLURLConnectionContext m_context;
    qint64 m_maxReplyBytes = kMaxReplyBytes; // of the request in flight
    bool m_busy = false;
    int m_statusCode = 0;
    quint64 m_generation = 0; // tells a pending report of a cancelled request apart
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};
