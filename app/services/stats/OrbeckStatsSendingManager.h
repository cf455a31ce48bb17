#pragma once

#include "core/support/VTRLURLConnection.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class OrbeckStatsURLConnection;
class QThread;

// The statistics service's address: VANTREL_STATS_URL, else the user default
// "OrbeckStatsServerURL" (support/ServiceAddress.h). Without one nothing is sent.
inline constexpr const char* kOrbeckStatsServerURLEnvironment = "VANTREL_STATS_URL";
inline constexpr const char* kOrbeckStatsServerURLDefaultsKey = "OrbeckStatsServerURL";

// Moves finished run files of the usage statistics to the maker's statistics service. A
// sending pass packs the run files it is handed into one zip archive ("<GUID>.zip" in the
// statistics folder) on a thread of its own, deletes the packed run files, then posts every
// archive of the folder to the service at once and deletes each one the service
// acknowledges with the exact reply "OK". Archives not acknowledged stay for the next pass.
// Every pass ends by telling the shared collector (OrbeckStats::updateLastSendDateToNow).
// It also posts the refusal notice when the user withdraws consent.
//
// Main thread only; the packing thread reaches back only through queued calls. Destroying
// the manager cancels its packing, waits for the thread (it stops before its next file)
// and drops uploads under way.
class OrbeckStatsSendingManager : public VTRLURLConnectionDelegate
{
public:
    // How long an upload may go without progress before it fails.
    static constexpr std::chrono::milliseconds kUploadTimeout{20'000};
    // A run file larger than this is left out of the archive as unreadable.
    static constexpr qint64 kMaxRunFileBytes = 1024 * 1024;
    // An archive larger than this is not uploaded (it stays); eleven run files at most
    // make one far smaller.
    static constexpr qint64 kMaxArchiveBytes = 64 * 1024 * 1024;
    // The service's reply is "OK" or anything else: a longer body fails the upload.
    static constexpr qint64 kMaxReplyBytes = 64 * 1024;

    // What became of one upload, for the probe and tests.
    struct UploadOutcome
    {
        QString filePath;     // the archive; empty for the refusal notice
        bool replied = false; // the service answered (whatever it said)
        QByteArray reply;     // its body
        QString error;        // why no answer came
        bool acknowledged = false;
        bool deleted = false; // the archive was deleted
    };
    using UploadObserver = std::function<void(const UploadOutcome&)>;

    OrbeckStatsSendingManager();
    ~OrbeckStatsSendingManager() override;
    OrbeckStatsSendingManager(const OrbeckStatsSendingManager&) = delete;
    OrbeckStatsSendingManager& operator=(const OrbeckStatsSendingManager&) = delete;

    // Starts a pass over the run files of the folder; false, doing nothing, while a pass or
    // a refusal notice is under way, or when the list or the folder is empty.
    virtual bool startSendingFiles(const QStringList& files, const QString& statsFolder);
    // Only while sending: cancels the packing (the thread stops before its next file and
    // deletes its archive), forgets the pass and is no longer sending. Uploads under way
    // go on; when the last of them ends, the pass is ended once more.
    virtual void stop();
    // Posts the text that tells the service the user withdrew consent (to "<GUID>.csv");
    // nothing when the text is empty or no address is set. It is not repeated on failure.
    virtual void sendDenyInfoWithCSVString(const QString& text);
    // From the start of a pass (or of a refusal notice) until it ends.
    virtual bool isSending() const { return m_isSending; }

    // Called on the main thread after each upload ended.
    void setUploadObserver(UploadObserver observer) { m_uploadObserver = std::move(observer); }

    // Tests: called on the packing thread before each run file is read, after the cancel
    // check, with the thread's cancel flag (a test holds a file there until the pass is
    // stopped). Empty restores none.
    using PackingHook = std::function<void(const QString& path, const std::atomic<bool>& cancelled)>;
    static void setPackingHookForTests(PackingHook hook);

    // The archives of a folder waiting to be sent: every "*.zip", as full paths, sorted.
    static QStringList allZipFilesForSending(const QString& statsFolder);

    // The upload request of an archive, or of the refusal notice (`fileName` "<GUID>.csv");
    // the URL is empty when no address is set.
    static VTRLURLRequest uploadRequest(const QString& fileName, const QByteArray& body);

    // ---- The connections' messages (main thread).
    void URLConnectionDidReceiveData(VTRLURLConnection* connection, const std::optional<QByteArray>& data,
                                     const VTRLURLConnectionContext& context) override;
    void URLConnectionDidFailWithError(VTRLURLConnection* connection, const VTRLURLConnectionError& error,
                                       const VTRLURLConnectionContext& context) override;

private:
    struct PackingResult;
    struct ZipThread;

    static PackingResult pack(const QString& folder, const QStringList& files,
                              const std::atomic<bool>& cancelled);
    void packingFinished(quint64 pass, const PackingResult& result);
    void sendingZipFilesToServer();
    void startUpload(const QString& filePath, const QString& fileName, const QByteArray& body);
    std::unique_ptr<OrbeckStatsURLConnection> takeConnection(VTRLURLConnection* connection);
    void uploadEnded(const UploadOutcome& outcome);
    void endSendingPasses();
    void reapThreads();

    QStringList m_filesToSend;
    QString m_baseStatsFolder;
    bool m_isSending = false;
    quint64 m_pass = 0; // tells a stopped pass's packing apart from the current one
    std::unique_ptr<ZipThread> m_zipThread;
    std::vector<std::unique_ptr<ZipThread>> m_stoppedThreads; // joined once they end
    std::vector<std::unique_ptr<OrbeckStatsURLConnection>> m_connections;
    UploadObserver m_uploadObserver;
    // The packing thread's results are queued to this object, so they are dropped with it.
    // Declared last: it goes before the members the queued calls use.
    QObject m_receiver;
};
