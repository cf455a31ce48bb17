/*
 * Serves canned HTTP replies to clients on the loopback interface. accept() wires up each new
 * socket; readFrom() gathers its bytes in m_buffers until a whole request is there, records it in
 * m_requests and passes it to respond(), which takes the next reply from m_table and sends,
 * delays, holds, streams or drops it. No thread is started: the work runs from socket and timer
 * signals, so a test that blocks without serving events gets no answer. RefusingLoopbackPort
 * stands apart and only reserves a port number.
 */
#include "tests/support/LoopbackHttpServer.h"

#include "tests/support/WaitUntil.h"

#include <QHostAddress>
#include <QTimer>

#include <memory>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kMaxRequestBytes = 16 * 1024 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

QByteArray pathWithoutQuery(const QByteArray& path)
{
    const int q = path.indexOf('?');
    return q < 0 ? path : path.left(q);
}

// Table keys may be written with or without the leading "/".
QByteArray tableKey(const QByteArray& path)
{
    return path.startsWith('/') ? path : '/' + path;
}

} // namespace

QByteArray LoopbackHttpServer::Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

LoopbackHttpServer::LoopbackHttpServer(QObject* parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::accept);
    m_server.listen(QHostAddress::LocalHost, 0);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The members still exist here, which matters because abort() emits disconnected at once and
    // its handler changes m_buffers.
    closeConnections();
}

QUrl LoopbackHttpServer::url(const QString& path) const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port());
    url.setPath(QLatin1Char('/') + path);
    return url;
}

void LoopbackHttpServer::setReplies(const QByteArray& path, const QList<Reply>& replies)
{
    m_table.insert(tableKey(path), replies);
    // A new list starts at its first reply, however many requests the old one had answered.
    m_served.remove(tableKey(path));
}

int LoopbackHttpServer::requestCount(const QByteArray& path) const
{
    if (path.isEmpty())
        return int(m_requests.size());
    int n = 0;
    for (const Request& r : m_requests)
        if (pathWithoutQuery(r.path) == tableKey(path))
            ++n;
    return n;
}

bool LoopbackHttpServer::waitForRequests(int count, int timeoutMs)
{
    // Counts from the server's construction, not from this call: after two earlier requests,
    // waiting for one more takes a count of 3.
    return waitUntil([&] { return m_requests.size() >= count; }, timeoutMs);
}

void LoopbackHttpServer::closeConnections()
{
    // The disconnected handlers run inside this loop; they touch m_buffers but not m_sockets, so
    // the iteration stays valid.
    for (const QPointer<QTcpSocket>& socket : std::as_const(m_sockets))
        if (socket)
            socket->abort();
    for (const QPointer<QTcpSocket>& socket : std::as_const(m_sockets))
        if (socket)
            socket->deleteLater();
    m_sockets.clear();
    m_buffers.clear();
}

void LoopbackHttpServer::accept()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        m_sockets.append(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void LoopbackHttpServer::readFrom(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    // The limit covers headers and body together. abort() runs the disconnected handler, which
    // erases the entry `buffer` refers to, so nothing may use it afterwards.
    if (buffer.size() > kMaxRequestBytes) {
        socket->abort();
        return;
    }
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    Request request;
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray key = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({key, value});
        if (key.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
    }
    // With the blank line found at 40 and a Content-Length of 10, the request is complete at 54
    // bytes and its body starts at 44. Without that header the length stays 0 and the request ends
    // with its headers.
    if (buffer.size() < headerEnd + 4 + contentLength)
        return;
    request.body = buffer.mid(headerEnd + 4, contentLength);
    // Emptied before respond(), because a drop without delay aborts the socket there and then and
    // erases this entry.
    buffer.clear();
    m_requests.append(request);
    respond(socket, request);
}

void LoopbackHttpServer::respond(QTcpSocket* socket, const Request& request)
{
    const QByteArray path = pathWithoutQuery(request.path);
    Reply reply = Reply::answer(404, "no such path");
    if (auto it = m_table.constFind(path); it != m_table.constEnd() && !it->isEmpty()) {
        const int served = m_served.value(path);
        // With two replies the requests get indexes 0, 1, 1, 1: past the end the last one repeats.
        reply = it->at(std::min<qsizetype>(served, it->size() - 1));
        m_served[path] = served + 1;
    }
    if (reply.behaviour == Behaviour::NeverAnswer)
        return;
    // send may run long after this call, when the socket is already deleted; the QPointer is null
    // then.
    QPointer<QTcpSocket> target(socket);
    auto send = [this, target, reply] {
        if (!target)
            return;
        if (reply.behaviour == Behaviour::Drop) {
            target->abort();
            return;
        }
        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
        const qint64 length = reply.behaviour == Behaviour::Stream ? reply.streamBytes : reply.body.size();
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        head += "Connection: close\r\n";
        for (const auto& [key, value] : reply.headers)
            head += key + ": " + value + "\r\n";
        head += "\r\n";
        if (reply.behaviour == Behaviour::Stream) {
            target->write(head);
            stream(target, reply.streamBytes);
            return;
        }
        target->write(head + reply.body);
        target->disconnectFromHost();
    };
    // Hold is tested first, so a held reply ignores delayMs. The timer has the socket as its
    // context and does not fire once that is gone.
    if (reply.behaviour == Behaviour::Hold)
        m_held << send;
    else if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, socket, send);
    else
        send();
}

int LoopbackHttpServer::release()
{
    // Emptied before sending, so the answers go out once and heldCount() is already 0 while they
    // do.
    const QList<std::function<void()>> held = std::exchange(m_held, {});
    for (const auto& send : held)
        send();
    return int(held.size());
}

RefusingLoopbackPort::RefusingLoopbackPort()
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // Port 0 asks the system for a free port, and getsockname() tells which one it gave. If either
    // call fails, m_port stays 0 and isValid() is false.
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        m_port = ntohs(address.sin_port);
}

RefusingLoopbackPort::~RefusingLoopbackPort()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void LoopbackHttpServer::stream(QTcpSocket* socket, qint64 bytes)
{
    // A chunk more whenever the socket has handed the last ones to the system, so at
    // most a few chunks wait in this process whatever the length.
    constexpr qint64 kChunkBytes = 64 * 1024;
    const QByteArray chunk(kChunkBytes, 'v');
    // Shared because connect() stores a copy of refill, and both must count down the same number.
    // For 150000 bytes the chunks are 65536, 65536 and 18928; then -1 marks the end, so that later
    // bytesWritten signals do not close again.
    auto left = std::make_shared<qint64>(bytes);
    auto refill = [socket, chunk, left] {
        while (*left > 0 && socket->bytesToWrite() < 2 * kChunkBytes) {
            const qint64 n = std::min<qint64>(*left, chunk.size());
            socket->write(chunk.constData(), n);
            *left -= n;
        }
        if (*left == 0) {
            *left = -1;
            socket->disconnectFromHost();
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, refill);
    refill();
}
