#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>

// A small HTTP/1.1 server on 127.0.0.1 (a free port) for tests of web requests. It lives
// on the thread that made it and works while that thread serves events (waitUntil). It
// records every complete request and answers from a table by path; each connection
// carries one request and is closed after the answer.
class LoopbackHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        QByteArray path; // as sent, with any query
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        // The first header of that name (case-insensitive), or a null array.
        QByteArray header(const QByteArray& name) const;
    };

    enum class Behaviour
    {
        Answer,      // send the status and body
        Drop,        // close the connection without a word
        NeverAnswer, // keep the connection open and say nothing
        Hold,        // keep the answer back until release() (then send status and body)
        Stream,      // send the status and `streamBytes` of body, made a chunk at a time
                     // as the client takes them, never held whole
    };

    struct Reply
    {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        int delayMs = 0; // before the answer (or the drop)
        Behaviour behaviour = Behaviour::Answer;
        qint64 streamBytes = 0; // the body length of a streamed answer

        static Reply answer(int status, const QByteArray& body = {})
        {
            return {status, body, {}, 0, Behaviour::Answer};
        }
        static Reply drop() { return {0, {}, {}, 0, Behaviour::Drop}; }
        static Reply neverAnswer() { return {0, {}, {}, 0, Behaviour::NeverAnswer}; }
        static Reply hold(int status, const QByteArray& body = {})
        {
            return {status, body, {}, 0, Behaviour::Hold};
        }
        static Reply stream(int status, qint64 bytes)
        {
            return {status, {}, {}, 0, Behaviour::Stream, bytes};
        }
    };

    explicit LoopbackHttpServer(QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    // http://127.0.0.1:<port>/<path>
    QUrl url(const QString& path = {}) const;

    // Requests for `path` (without query; the leading "/" may be left out) get these
    // replies in turn; the last one answers every later request. A path without an entry
    // gets 404.
    void setReplies(const QByteArray& path, const QList<Reply>& replies);
    void setReply(const QByteArray& path, const Reply& reply) { setReplies(path, {reply}); }

    QList<Request> requests() const { return m_requests; }
    // Requests for a path (without query); every request when the path is empty.
    int requestCount(const QByteArray& path = {}) const;

    // Serves events until `count` requests arrived or the time is up.
    bool waitForRequests(int count, int timeoutMs = 5000);

    // Closes every open connection at once (a server that goes away).
    void closeConnections();

    // Sends the answers held back so far (their connections may have been closed by the
    // client meanwhile); answers how many were still held.
    int release();
    int heldCount() const { return int(m_held.size()); }

private:
    void accept();
    void readFrom(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const Request& request);
    void stream(QTcpSocket* socket, qint64 bytes);

    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QHash<QByteArray, QList<Reply>> m_table;
    QHash<QByteArray, int> m_served;
    QList<Request> m_requests;
    QList<std::function<void()>> m_held;
};

// A port on 127.0.0.1 where every connection is refused, for as long as this object lives.
// The socket is bound and never listens: a port that was merely closed again could be handed
// to a server of a test running in parallel, which would then answer what was meant to fail.
class RefusingLoopbackPort
{
public:
    RefusingLoopbackPort();
    ~RefusingLoopbackPort();
    RefusingLoopbackPort(const RefusingLoopbackPort&) = delete;
    RefusingLoopbackPort& operator=(const RefusingLoopbackPort&) = delete;

    bool isValid() const { return m_port != 0; }
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};
