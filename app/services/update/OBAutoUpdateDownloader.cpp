/*
 * Fetches an update and then its detached signature into one private folder, both through the same
 * handlers. startDownload tests the address, makes the folder and the temporary file, and hands
 * over to startRequest, whose reply signals then drive handleResponse, readData and
 * finishedRequest. When the update is complete, finishUpdate gives it its final name and sends the
 * second request; finishSignature reports the end. m_stage tells the shared handlers which
 * transfer they serve, and once it is Ended they do nothing more. Failures pass through fail,
 * which reports the first one only.
 */
#include "app/services/update/OBAutoUpdateDownloader.h"

#include "core/support/VTRLURLConnection.h"
#include "platform/system/SystemLog.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// How much of the reply is read (and written) at a time.
constexpr qint64 kChunkBytes = 256 * 1024;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The private folder of one download: mode 0700, a fresh name in the temporary folder.
QString makePrivateFolder()
{
    // mkdtemp writes the chosen name over the six X's in place, so it needs a writable buffer, and
    // the folder's path is read back from that buffer.
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/vantrel-update-XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        return {};
    return QFile::decodeName(pattern);
}

// The parameters of a header value ("a; name=value; name*=..."), quotes and escapes undone.
QList<QPair<QByteArray, QByteArray>> headerParameters(const QByteArray& header)
{
    // For `attachment; filename="a;b.zip"` the scan starts at the first semicolon, reads the name
    // "filename" and then the quoted value a;b.zip. The next semicolon is looked for only from the
    // closing quote on, so the one inside the quotes separates nothing.
    QList<QPair<QByteArray, QByteArray>> parameters;
    qsizetype at = header.indexOf(';');
    while (at >= 0 && at < header.size()) {
        ++at;
        while (at < header.size() && (header[at] == ' ' || header[at] == '\t'))
            ++at;
        const qsizetype equals = header.indexOf('=', at);
        const qsizetype semicolon = header.indexOf(';', at);
        // A parameter without an equals sign of its own is skipped. When no semicolon follows
        // either, `at` becomes -1 and the loop ends.
        if (equals < 0 || (semicolon >= 0 && semicolon < equals)) {
            at = semicolon;
            continue;
        }
        const QByteArray name = header.mid(at, equals - at).trimmed().toLower();
        at = equals + 1;
        QByteArray value;
        if (at < header.size() && header[at] == '"') {
            ++at;
            while (at < header.size() && header[at] != '"') {
                // A backslash makes the next character literal, so `a\"b` yields a"b and the
                // escaped quote does not end the value. A backslash that is the header's last byte
                // is kept as it is.
                if (header[at] == '\\' && at + 1 < header.size())
                    ++at;
                value += header[at++];
            }
            at = header.indexOf(';', at);
        } else {
            const qsizetype end = header.indexOf(';', at);
            value = header.mid(at, end < 0 ? -1 : end - at).trimmed();
            at = end;
        }
        parameters.append({name, value});
    }
    return parameters;
}

} // namespace

// The unique name is fixed here because it serves twice: for the temporary file, and as the final
// name when the server suggests no usable one.
OBAutoUpdateDownloader::OBAutoUpdateDownloader(QString downloadURL, QObject* parent)
    : QObject(parent), m_path(std::move(downloadURL)),
      m_uniqueName(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{}

OBAutoUpdateDownloader::~OBAutoUpdateDownloader()
{
    // Only the connection is ended here. What was written stays on disk; removing it is left to
    // cancelDownload.
    closeConnection();
}

QString OBAutoUpdateDownloader::safeFileName(const QString& suggested)
{
    // Only what follows the last slash counts: "a/b/up.zip" gives "up.zip", while "a/" gives an
    // empty name and is refused. A NUL is refused because a system call would end the path there.
    const QString name = suggested.section(u'/', -1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QChar(0)))
        return {};
    return name;
}

std::optional<QString> OBAutoUpdateDownloader::contentDispositionFileName(const QByteArray& header)
{
    // filename* wins wherever it stands: `filename="a.zip"; filename*=UTF-8''b%20c.zip` gives "b
    // c.zip". Otherwise the first plain filename is kept and later ones are ignored. A filename*
    // in another charset or without both apostrophes is passed over.
    std::optional<QString> plain;
    for (const auto& [name, value] : headerParameters(header)) {
        if (name == "filename*") {
            // charset'language'percent-encoded: only UTF-8 (and its ASCII subset) is read.
            const qsizetype first = value.indexOf('\'');
            const qsizetype second = first < 0 ? -1 : value.indexOf('\'', first + 1);
            const QByteArray charset = first < 0 ? QByteArray() : value.left(first).toLower();
            if (second >= 0 && (charset == "utf-8" || charset == "us-ascii"))
                return QString::fromUtf8(QByteArray::fromPercentEncoding(value.mid(second + 1)));
        } else if (name == "filename" && !plain) {
            plain = QString::fromUtf8(value);
        }
    }
    return plain;
}

platform::FileDescriptor OBAutoUpdateDownloader::createFile(const QString& path, int* error) const
{
    // O_EXCL makes a name that is already taken fail with EEXIST instead of opening what is there.
    // errno is copied at once, before another call can change it.
    platform::FileDescriptor file(platform::retryOnInterrupt([&] {
        return ::open(QFile::encodeName(path).constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }));
    *error = file ? 0 : errno;
    return file;
}

void OBAutoUpdateDownloader::startDownload()
{
    // The stage never returns to Idle, so an object serves one download; after an end or a cancel
    // a new object is needed.
    if (m_stage != Stage::Idle)
        return;
    m_stage = Stage::Update;
    // A refused address leaves nothing behind: the folder is made only for one allowed.
    const QUrl url(m_path, QUrl::TolerantMode);
    if (!VTRLURLConnection::isAllowedURL(url)) {
        failLater({QString::fromLatin1(OBAutoUpdateDownloadError::kAddressDomain), 0,
                   QStringLiteral("Updates are downloaded over https, or over http from this machine only")});
        return;
    }
    m_folder = makePrivateFolder();
    if (m_folder.isEmpty()) {
        failLater({QString::fromLatin1(OBAutoUpdateDownloadError::kFileDomain), EACCES,
                   QStringLiteral("No private folder for the download could be made")});
        return;
    }
    // The server's name for the file is not known before its answer, so the bytes go to the unique
    // name first. The path is set before the file is created, so cancelDownload still removes the
    // folder if the creation fails.
    m_tempFilePath = m_folder + u'/' + m_uniqueName;
    int error = 0;
    m_file = createFile(m_tempFilePath, &error);
    if (!m_file) {
        failLater({QString::fromLatin1(OBAutoUpdateDownloadError::kFileDomain), error, errnoText(error)});
        return;
    }
    m_bytesRead = 0;
    startRequest(url);
}

void OBAutoUpdateDownloader::startRequest(const QUrl& url)
{
    // The manager is made for the first request and serves the signature's as well.
    if (!m_manager)
        m_manager = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // With this policy Qt waits at a redirect until redirectAllowed is emitted, so the target is
    // tested before any request goes to it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(int(kTimeout.count()));
    // The file is kept as the server has it: nothing is unpacked on the way.
    request.setRawHeader("Accept-Encoding", "identity");
    // These belong to one request. Without the reset the signature's answer would pass as already
    // handled, and its status would go untested.
    m_responseHandled = false;
    m_refusal.clear();
    QNetworkReply* reply = m_manager->get(request);
    m_reply = reply;
    // Qt holds at most 4 × 256 KiB = 1 MiB unread, so a server faster than the disk is slowed down
    // instead of filling memory.
    reply->setReadBufferSize(4 * kChunkBytes);
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl& target) {
        if (VTRLURLConnection::isAllowedURL(target)) {
            emit reply->redirectAllowed();
            return;
        }
        // Set before abort(), which can emit finished from within the call: finishedRequest then
        // reports this refusal and not a cancelled connection.
        m_refusal = QStringLiteral("Redirected to an address that is not allowed");
        m_refusalDomain = QString::fromLatin1(OBAutoUpdateDownloadError::kAddressDomain);
        reply->abort();
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] { handleResponse(); });
    connect(reply, &QNetworkReply::readyRead, this, &OBAutoUpdateDownloader::readData);
    connect(reply, &QNetworkReply::finished, this, &OBAutoUpdateDownloader::finishedRequest);
}

bool OBAutoUpdateDownloader::handleResponse()
{
    // True means that the caller may go on, not that an answer was accepted: before a final status
    // it is returned with m_responseHandled still false, which readData tests for itself.
    if (m_responseHandled)
        return true;
    if (!m_reply || m_stage == Stage::Ended)
        return false;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return true; // nothing of the answer yet
    const int code = status.toInt();
    // A redirect on its way is no answer yet.
    if (code >= 300 && code < 400 && m_reply->hasRawHeader("Location") && m_refusal.isEmpty())
        return true;
    m_responseHandled = true;
    // Only 200 is accepted. A 204, a 206 or a 3xx without a Location header ends the download as
    // well.
    if (code != 200) {
        fail({QString::fromLatin1(OBAutoUpdateDownloadError::kStatusCodeDomain), code,
              QStringLiteral("The server answered with status %1").arg(code)});
        return false;
    }
    // The signature stops here, so its length and name do not overwrite those of the update.
    if (m_stage != Stage::Update)
        return true;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    m_expectedLength = length.isValid() ? double(length.toLongLong()) : -1;
    if (m_expectedLength > double(kMaxDownloadBytes)) {
        fail({QString::fromLatin1(OBAutoUpdateDownloadError::kSizeDomain), 0,
              QStringLiteral("The update is larger than %1 bytes").arg(kMaxDownloadBytes)});
        return false;
    }
    // A name in the header wins even when it is empty; finishUpdate then falls back on the unique
    // name. The address used otherwise is the reply's own, which after redirects is the last one.
    m_suggestedFileName = contentDispositionFileName(m_reply->rawHeader("Content-Disposition"))
                              .value_or(m_reply->url().fileName(QUrl::FullyDecoded));
    if (m_delegate)
        m_delegate->expectedFileSizeReceived(m_expectedLength);
    // The delegate may have cancelled from within its call; the stage is then Ended and the caller
    // must stop.
    return m_stage == Stage::Update;
}

void OBAutoUpdateDownloader::readData()
{
    if (!m_reply || !handleResponse())
        return;
    if (!m_responseHandled) {
        m_reply->readAll(); // the body of a redirect
        return;
    }
    const bool update = m_stage == Stage::Update;
    // With 1000 bytes announced an update's cap is 1000, and with no length it is
    // kMaxDownloadBytes. The signature's cap does not depend on what was announced.
    qint64 cap = kMaxSignatureBytes;
    if (update)
        cap =
            m_expectedLength >= 0 ? std::min(qint64(m_expectedLength), kMaxDownloadBytes) : kMaxDownloadBytes;
    while (m_reply && m_reply->bytesAvailable() > 0) {
        const QByteArray chunk = m_reply->read(kChunkBytes);
        if (chunk.isEmpty())
            break;
        qint64& read = update ? m_updateBytes : m_signatureBytes;
        // Tested before writing, so the file never grows past the cap: at 900 of 1000 bytes, a
        // chunk of 200 fails and none of it is written.
        if (read + chunk.size() > cap) {
            fail({QString::fromLatin1(OBAutoUpdateDownloadError::kSizeDomain), 0,
                  m_expectedLength >= 0 && update
                      ? QStringLiteral("The server sent more than the %1 bytes it announced").arg(cap)
                      : QStringLiteral("The download is larger than %1 bytes").arg(cap)});
            return;
        }
        if (!platform::writeFully(m_file.get(), chunk.constData(), size_t(chunk.size()))) {
            // Saved first, since building the strings of the error could change errno.
            const int error = errno;
            fail({QString::fromLatin1(OBAutoUpdateDownloadError::kFileDomain), error, errnoText(error)});
            return;
        }
        read += chunk.size();
        if (update) {
            m_bytesRead = double(read);
            if (m_delegate)
                m_delegate->takeProgress(m_bytesRead / m_expectedLength);
            if (m_stage != Stage::Update)
                return; // cancelled meanwhile
        }
    }
}

void OBAutoUpdateDownloader::finishedRequest()
{
    QNetworkReply* reply = m_reply;
    if (!reply || m_stage == Stage::Ended)
        return;
    // This comes first because the aborted reply also carries a network error, which would hide
    // the real reason.
    if (!m_refusal.isEmpty()) {
        fail({m_refusalDomain, 0, m_refusal});
        return;
    }
    const QNetworkReply::NetworkError code = reply->error();
    const bool hasStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    // Qt's codes below 100 concern the connection itself. A 404 has a status and the code 203, so
    // it passes on to handleResponse and is reported as a status; a connection lost halfway
    // through the body is reported here.
    if (code != QNetworkReply::NoError && (!hasStatus || int(code) < 100)) {
        fail({QString::fromLatin1(OBAutoUpdateDownloadError::kNetworkDomain), int(code),
              reply->errorString()});
        return;
    }
    if (!handleResponse())
        return;
    // Bytes may still be buffered when the reply finishes. Writing them can fail, or the delegate
    // can cancel, hence the test that follows.
    readData();
    if (m_stage == Stage::Ended || !m_reply)
        return;
    if (code != QNetworkReply::NoError) {
        fail({QString::fromLatin1(OBAutoUpdateDownloadError::kNetworkDomain), int(code),
              reply->errorString()});
        return;
    }
    // The old reply is let go before the next step, because finishUpdate stores the signature's
    // reply in the same m_reply.
    closeConnection();
    if (m_stage == Stage::Update)
        finishUpdate();
    else
        finishSignature();
}

void OBAutoUpdateDownloader::finishUpdate()
{
    m_file.reset();
    // A suggested "../x.zip" becomes "x.zip". With the unique name as fallback the final path
    // equals the temporary one, and no rename is needed.
    QString name = safeFileName(m_suggestedFileName);
    if (name.isEmpty())
        name = m_uniqueName;
    m_finalPath = m_folder + u'/' + name;
    // Only the download's own files can be in its folder, so the one a rename replaces is
    // one of them. A failed move is logged and the hand-over goes on: verifying the final
    // path then refuses.
    if (m_finalPath != m_tempFilePath && ::rename(QFile::encodeName(m_tempFilePath).constData(),
                                                  QFile::encodeName(m_finalPath).constData()) != 0)
        platform::systemLog(QStringLiteral("Error: %1").arg(errnoText(errno)));

    // Set before the request, so that the shared handlers use the signature's cap and counter and
    // report no progress for it.
    m_stage = Stage::Signature;
    int error = 0;
    m_file = createFile(m_finalPath + QLatin1String(kSignatureSuffix), &error);
    if (!m_file) {
        fail({QString::fromLatin1(OBAutoUpdateDownloadError::kFileDomain), error, errnoText(error)});
        return;
    }
    const QUrl url(m_path + QLatin1String(kSignatureSuffix), QUrl::TolerantMode);
    startRequest(url);
}

void OBAutoUpdateDownloader::finishSignature()
{
    // The signature is only stored here; judging it is left to whoever receives the path.
    m_file.reset();
    m_stage = Stage::Ended;
    if (m_delegate)
        m_delegate->downloadDone(m_finalPath);
}

void OBAutoUpdateDownloader::fail(const OBAutoUpdateDownloadError& error)
{
    if (m_stage == Stage::Ended)
        return;
    // Stage, connection and file are settled before the delegate is called, so it finds
    // isRunning() false and may call back in.
    m_stage = Stage::Ended;
    closeConnection();
    m_file.reset();
    if (m_delegate)
        m_delegate->downloadFailed(error);
}

void OBAutoUpdateDownloader::failLater(const OBAutoUpdateDownloadError& error)
{
    // Keeps isRunning() true until the report is made. The queued call is bound to this object and
    // is dropped if the object is destroyed first.
    m_failurePending = true;
    QMetaObject::invokeMethod(
        this,
        [this, error] {
            m_failurePending = false;
            fail(error);
        },
        Qt::QueuedConnection);
}

void OBAutoUpdateDownloader::cancelDownload()
{
    m_stage = Stage::Ended;
    m_failurePending = false;
    closeConnection();
    m_file.reset();
    if (m_tempFilePath.isEmpty())
        return;
    // Once finishUpdate has renamed the file, this finds nothing (ENOENT), and rmdir below leaves
    // the folder alone because it is not empty. A cancel at that point therefore keeps the update.
    if (::unlink(QFile::encodeName(m_tempFilePath).constData()) != 0 && errno != ENOENT)
        platform::systemLog(QStringLiteral("Error: %1").arg(errnoText(errno)));
    // The download's folder goes too when nothing else is in it.
    ::rmdir(QFile::encodeName(m_folder).constData());
}

void OBAutoUpdateDownloader::closeConnection()
{
    // Cleared before anything else, so that a handler still on the stack, such as the loop in
    // readData, sees null and stops.
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    if (!reply)
        return;
    // Nobody hears of the reply again. It is ended from the event loop, as this may be one
    // of its own handlers, which it does not expect to be aborted from.
    QObject::disconnect(reply, nullptr, nullptr, nullptr);
    QMetaObject::invokeMethod(
        reply,
        [reply] {
            reply->abort();
            reply->deleteLater();
        },
        Qt::QueuedConnection);
}
