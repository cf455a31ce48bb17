#pragma once

#include "platform/fs/FileDescriptor.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// Why a download failed: a domain, a code within it and a text for the user.
struct OBAutoUpdateDownloadError
{
    // The server answered with another status than 200; the code is that status.
    static constexpr const char* kStatusCodeDomain = "StatusCode";
    // The connection failed (the code is the network layer's error) or timed out.
    static constexpr const char* kNetworkDomain = "Network";
    // An address that is neither https nor http on this machine, also as a redirect's
    // target (code 0).
    static constexpr const char* kAddressDomain = "Address";
    // More bytes than announced, or more than the download's cap (code 0).
    static constexpr const char* kSizeDomain = "Size";
    // The download's file could not be made or written (the code is the errno).
    static constexpr const char* kFileDomain = "File";

    QString domain;
    int code = 0;
    QString localizedDescription;
};

// What a download tells the one who started it, on the main thread, synchronously from
// the downloader's own handlers (so a receiver drops the downloader with deleteLater).
class OBAutoUpdateDownloaderDelegate
{
public:
    virtual ~OBAutoUpdateDownloaderDelegate() = default;

    // The server accepted the request; the length it announced in bytes (-1 unknown).
    virtual void expectedFileSizeReceived(double expectedLength) = 0;
    // Bytes received so far divided by the announced length.
    virtual void takeProgress(double fraction) = 0;
    // The download failed; what was received stays in the download's folder.
    virtual void downloadFailed(const OBAutoUpdateDownloadError& error) = 0;
    // The update and its signature are in the download's folder: `path` is the update's.
    virtual void downloadDone(const QString& path) = 0;
};

// Downloads an update into a private folder of its own (mode 0700, made fresh in the
// temporary folder once the address is allowed), then its detached signature from the
// same address + ".sig" beside it as "<name>.sig". Requests go over https, or over http to
// this machine only, and so does every redirect; a refused address makes no folder. The file is written as it
// arrives (nothing is held whole in memory) and is refused past the announced length or kMaxDownloadBytes.
//
// The final name is the one the server suggests (its Content-Disposition file name, else
// the address's last component) reduced to its last component; an empty name, "." or ".."
// fall back to the download's own unique name. Since the folder is the download's own and
// every file is created exclusively without following links, nothing outside it can be
// reached or replaced.
//
// Main thread only.
class OBAutoUpdateDownloader : public QObject
{
    Q_OBJECT

public:
    // How long the exchange may go without any progress.
    static constexpr std::chrono::milliseconds kTimeout{60'000};
    // The largest update taken (2 GiB).
    static constexpr qint64 kMaxDownloadBytes = qint64(2) << 30;
    // The largest signature taken.
    static constexpr qint64 kMaxSignatureBytes = 64 * 1024;
    // Appended to the update's address and final name for its signature.
    static constexpr const char* kSignatureSuffix = ".sig";

    // Keeps the address; nothing is made before startDownload().
    explicit OBAutoUpdateDownloader(QString downloadURL, QObject* parent = nullptr);
    ~OBAutoUpdateDownloader() override;

    // The receiver of the download's messages; not owned.
    void setDelegate(OBAutoUpdateDownloaderDelegate* delegate) { m_delegate = delegate; }

    // Checks the address, then makes the private folder and the temporary file in it and
    // starts the request; nothing while one runs or after the download ended. A refused
    // address (nothing made) or a folder or file that cannot be made fails (reported from
    // the event loop, never from within this call).
    void startDownload();
    // Ends the request without a message and removes the temporary file.
    void cancelDownload();

    QString path() const { return m_path; }
    // The download's private folder and the temporary file's path in it; "" until the
    // download started, and when its address was refused or the folder could not be made.
    QString folder() const { return m_folder; }
    QString tempFilePath() const { return m_tempFilePath; }
    double expectedLength() const { return m_expectedLength; }
    double bytesRead() const { return m_bytesRead; }
    QString suggestedFileName() const { return m_suggestedFileName; }
    bool isRunning() const { return m_reply != nullptr || m_failurePending; }

    // The last component of a suggested name; empty when it is empty, "." or "..", or holds
    // a NUL.
    static QString safeFileName(const QString& suggested);
    // The file name of a Content-Disposition header (filename*, else filename), which may
    // be empty; none without one.
    static std::optional<QString> contentDispositionFileName(const QByteArray& header);

private:
    enum class Stage
    {
        Idle,
        Update,
        Signature,
        Ended,
    };

    void startRequest(const QUrl& url);
    // Reads the response head once: false when the download ended there.
    bool handleResponse();
    void readData();
    void finishedRequest();
    void finishUpdate();
    void finishSignature();
    void fail(const OBAutoUpdateDownloadError& error);
    void failLater(const OBAutoUpdateDownloadError& error);
    void closeConnection();
    // Creates a file in the folder exclusively, without following a link.
    platform::FileDescriptor createFile(const QString& path, int* error) const;

    OBAutoUpdateDownloaderDelegate* m_delegate = nullptr;
    QString m_path;
    QString m_folder;
    QString m_uniqueName;
    QString m_tempFilePath;
    QString m_finalPath;
    platform::FileDescriptor m_file;
    QNetworkAccessManager* m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    Stage m_stage = Stage::Idle;
    bool m_responseHandled = false;
    bool m_failurePending = false;
    QString m_refusal; // why the downloader itself ended the reply, and its domain
    QString m_refusalDomain;
    double m_expectedLength = -1;
    double m_bytesRead = 0;
    qint64 m_updateBytes = 0;
    qint64 m_signatureBytes = 0;
    QString m_suggestedFileName;
};
