#include "core/support/VTRLURLConnection.h"

#include "platform/proc/MainQueue.h"
#include "platform/system/SystemLog.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

// One manager for the whole process, on the main thread, where every request starts.
QNetworkAccessManager* networkAccessManager()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

// Errors of the connection itself (codes below 100): no complete answer came, even when
// a status line did.
bool isConnectionError(QNetworkReply::NetworkError code)
{
    return code != QNetworkReply::NoError && int(code) < 100;
}

} // namespace

VTRLURLConnection::VTRLURLConnection(VTRLURLConnectionDelegate* delegate) : m_delegate(delegate) {}

VTRLURLConnection::~VTRLURLConnection()
{
    m_lifetime.reset();
    if (QNetworkReply* reply = m_connection.data()) {
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
        // The reply belongs to the main thread: ended at once there, else queued to it.
        QMetaObject::invokeMethod(
            reply,
            [reply] {
                reply->abort();
                reply->deleteLater();
            },
            Qt::AutoConnection);
    }
}

bool VTRLURLConnection::isAllowedURL(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool VTRLURLConnection::executeRequest(const VTRLURLRequest& request, const VTRLURLConnectionContext& context)
{
    Q_ASSERT(platform::MainQueue::isMainThread());
    if (m_busy) {
        platform::systemLog(
            QStringLiteral("VTRLURLConnection: request to %1 dropped, another request is in flight")
                .arg(request.URL.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
        return false;
    }
    m_busy = true;
    m_statusCode = 0;
    m_context = context;
    m_data.reset();
    m_maxReplyBytes = std::clamp<qint64>(request.maxReplyBytes, 0, kMaxReplyBytes);
    const quint64 generation = ++m_generation;

    if (!isAllowedURL(request.URL)) {
        std::weak_ptr<int> alive = m_lifetime;
        platform::MainQueue::async([this, alive, generation] {
            if (alive.expired() || generation != m_generation || !m_busy)
                return;
            fail({QNetworkReply::ProtocolUnknownError,
                  QStringLiteral("Requests go over https, or over http to this machine only"), false});
        });
        return true;
    }

    QNetworkRequest networkRequest(request.URL);
    for (const auto& [name, value] : request.headerFields)
        networkRequest.setRawHeader(name, value);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                                request.cachePolicy ==
                                        VTRLURLRequest::CachePolicy::ReloadIgnoringLocalCacheData
                                    ? QNetworkRequest::AlwaysNetwork
                                    : QNetworkRequest::PreferNetwork);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                request.followRedirects ? QNetworkRequest::UserVerifiedRedirectPolicy
                                                        : QNetworkRequest::ManualRedirectPolicy);
    if (!request.handlesCookies) {
        networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    }

    QNetworkReply* reply =
        networkAccessManager()->sendCustomRequest(networkRequest, request.HTTPMethod, request.HTTPBody);
    m_connection = reply;
    // The network layer stops taking bytes from the socket while this much is unread, so
    // a body that never ends cannot pile up in memory before the cap below sees it. One
    // byte more than the cap is what tells an oversized body apart.
    reply->setReadBufferSize(m_maxReplyBytes + 1);

    // Why the connection itself ended the reply, if it did.
    struct Ending
    {
        QString refusal;
        bool timedOut = false;
    };
    auto ending = std::make_shared<Ending>();

    // The time-out counts from the last sign of progress, like an idle timer.
    auto* idle = new QTimer(reply);
    idle->setSingleShot(true);
    idle->setInterval(
        int(std::clamp<qint64>(request.timeoutInterval.count(), 1, std::numeric_limits<int>::max())));
    QObject::connect(idle, &QTimer::timeout, reply, [reply, ending] {
        ending->timedOut = true;
        reply->abort();
    });
    auto progress = [idle] { idle->start(); };
    QObject::connect(reply, &QNetworkReply::uploadProgress, idle, progress);
    QObject::connect(reply, &QNetworkReply::downloadProgress, idle, progress);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, idle, progress);
    idle->start();

    QObject::connect(reply, &QNetworkReply::readyRead, reply, [this, reply, ending] {
        if (!readAvailable(reply)) {
            ending->refusal = QStringLiteral("The answer is larger than %1 bytes").arg(m_maxReplyBytes);
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, ending](const QUrl& target) {
        if (isAllowedURL(target)) {
            emit reply->redirectAllowed();
        } else {
            ending->refusal = QStringLiteral("Redirected to an address that is not allowed");
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, ending, idle] {
        idle->stop();
        if (reply != m_connection)
            return;
        if (ending->timedOut) {
            fail({QNetworkReply::TimeoutError, QStringLiteral("The request timed out"), true});
            return;
        }
        if (!ending->refusal.isEmpty()) {
            fail({QNetworkReply::ProtocolFailure, ending->refusal, false});
            return;
        }
        finished();
    });
    return true;
}

void VTRLURLConnection::finished()
{
    QNetworkReply* reply = m_connection;
    if (reply->isOpen() && !readAvailable(reply)) {
        fail({QNetworkReply::ProtocolFailure, QStringLiteral("The answer is too large"), false});
        return;
    }
    const QNetworkReply::NetworkError code = reply->error();
    const bool hasStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (code == QNetworkReply::TimeoutError) {
        fail({code, reply->errorString(), true});
        return;
    }
    if (isConnectionError(code) || (code != QNetworkReply::NoError && !hasStatus)) {
        fail({code, reply->errorString(), false});
        return;
    }

    // A reply: the connection is idle before the delegate hears of it, so the delegate
    // can start the next request of a chain from its handler.
    std::optional<QByteArray> data = std::move(m_data);
    const int statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    VTRLURLConnectionContext context = m_context;
    VTRLURLConnectionDelegate* delegate = m_delegate;
    std::weak_ptr<int> alive = m_lifetime;
    clear();
    platform::MainQueue::async(
        [this, alive, delegate, statusCode, data = std::move(data), context = std::move(context)] {
            if (alive.expired() || !delegate)
                return;
            m_statusCode = statusCode;
            delegate->URLConnectionDidReceiveData(this, data, context);
        });
}

bool VTRLURLConnection::readAvailable(QNetworkReply* reply)
{
    while (reply->bytesAvailable() > 0) {
        const qint64 remaining = m_maxReplyBytes - (m_data ? m_data->size() : 0);
        const QByteArray bytes = reply->read(remaining + 1);
        if (bytes.isEmpty())
            break;
        if (!appendData(bytes))
            return false;
    }
    return true;
}

bool VTRLURLConnection::appendData(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return true;
    if (!m_data)
        m_data = QByteArray();
    if (m_data->size() + bytes.size() > m_maxReplyBytes)
        return false;
    m_data->append(bytes);
    return true;
}

void VTRLURLConnection::fail(const VTRLURLConnectionError& error)
{
    // Idle before the delegate hears of it, so a delegate that drops or reuses the
    // connection in its handler finds it in a clean state.
    VTRLURLConnectionContext context = m_context;
    VTRLURLConnectionDelegate* delegate = m_delegate;
    clear();
    if (delegate)
        delegate->URLConnectionDidFailWithError(this, error, context);
}

void VTRLURLConnection::cancel()
{
    Q_ASSERT(platform::MainQueue::isMainThread());
    if (QNetworkReply* reply = m_connection.data()) {
        // abort() reports synchronously; nobody may hear of it.
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
        reply->abort();
    }
    ++m_generation;
    clear();
}

void VTRLURLConnection::clear()
{
    if (QNetworkReply* reply = m_connection.data()) {
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
        reply->deleteLater();
    }
    m_connection.clear();
    m_data.reset();
    m_context.reset();
    m_busy = false;
}
