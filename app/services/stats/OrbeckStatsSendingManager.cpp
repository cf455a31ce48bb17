/*
 * Packs run files into a zip archive on a low-priority thread and uploads the folder's archives
 * from the main thread. Control runs from startSendingFiles() through pack() on the thread, back
 * by a queued call to packingFinished(), and on to sendingZipFilesToServer(), which opens one
 * connection per archive. Both connection callbacks meet in uploadEnded(), and the pass ends once
 * m_connections is empty. m_isSending keeps a second pass from starting, and m_pass tells a late
 * packing result from the current one. The thread works on copies and a shared cancel flag, so the
 * members need no lock.
 */
#include "app/services/stats/OrbeckStatsSendingManager.h"

#include "app/services/stats/OrbeckStats.h"
#include "app/services/stats/OrbeckStatsURLConnection.h"
#include "core/support/ServiceAddress.h"
#include "platform/proc/MainQueue.h"
#include "platform/system/SystemLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QUuid>

#include <minizip/zip.h>

#include <algorithm>
#include <optional>

namespace {

const QString kArchiveSuffix = QStringLiteral(".zip");

QString newGuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QMutex& hookMutex()
{
    // Built on first use, which C++ makes thread-safe, so either thread may be the first to ask.
    static QMutex mutex;
    return mutex;
}

OrbeckStatsSendingManager::PackingHook& packingHook()
{
    static OrbeckStatsSendingManager::PackingHook hook;
    return hook;
}

// The whole file, or nothing when it cannot be read or holds more than `cap` bytes. Read
// in pieces against the cap, so a file that grows, or is no regular file, is bounded too.
std::optional<QByteArray> readWhole(const QString& path, qint64 cap)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray data;
    for (;;) {
        // Asking for one byte beyond the cap tells a full file from an oversized one: with a cap
        // of 1048576 and nothing read yet, 1048577 bytes are requested, so a file of exactly the
        // cap passes and one byte more is refused. The request never drops below 1, because a
        // longer result has already returned.
        const QByteArray piece = file.read(cap + 1 - data.size());
        if (piece.isEmpty())
            break;
        data += piece;
        if (data.size() > cap)
            return std::nullopt;
    }
    // An empty piece means either the end of the file or a failed read; only the error state tells
    // them apart.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return data;
}

// Closes the archive on every way out of the packing.
struct OpenArchive
{
    // pack() sets this to null once it has closed the archive itself, so the destructor does not
    // close it twice.
    zipFile handle = nullptr;
    ~OpenArchive()
    {
        if (handle)
            zipClose(handle, nullptr);
    }
};

} // namespace

struct OrbeckStatsSendingManager::PackingResult
{
    enum class Outcome
    {
        Packed,
        Failed,
        Cancelled,
    };
    Outcome outcome = Outcome::Packed;
};

// A packing thread with its own cancel flag, which outlives the pass that started it.
struct OrbeckStatsSendingManager::ZipThread
{
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<QThread> thread;

    // Waits because destroying a QThread that still runs aborts the program. The flag is set
    // first, so the wait lasts no longer than the work on the current file and the closing steps.
    ~ZipThread()
    {
        *cancelled = true;
        if (thread)
            thread->wait();
    }
};

void OrbeckStatsSendingManager::setPackingHookForTests(PackingHook hook)
{
    const QMutexLocker locker(&hookMutex());
    packingHook() = std::move(hook);
}

OrbeckStatsSendingManager::OrbeckStatsSendingManager() = default;

OrbeckStatsSendingManager::~OrbeckStatsSendingManager()
{
    // Each thread is told to stop first, then all are waited for.
    if (m_zipThread)
        *m_zipThread->cancelled = true;
    for (const auto& stopped : m_stoppedThreads)
        *stopped->cancelled = true;
    // A result queued during these waits is dropped later, since m_receiver is gone by the time
    // the main queue runs it.
    m_zipThread.reset();
    m_stoppedThreads.clear();
}

bool OrbeckStatsSendingManager::startSendingFiles(const QStringList& files, const QString& statsFolder)
{
    if (m_isSending || files.isEmpty() || statsFolder.isEmpty())
        return false;
    reapThreads();
    m_filesToSend = files;
    m_baseStatsFolder = statsFolder;
    m_isSending = true;
    // The number travels with the thread's result. If pass 1 is stopped and pass 2 started, a
    // result carrying 1 meets m_pass == 2 while sending and is ignored.
    const quint64 pass = ++m_pass;

    m_zipThread = std::make_unique<ZipThread>();
    // The thread works on its own copies of the folder and the list.
    const QPointer<QObject> receiver(&m_receiver);
    // pack() is static and "this" is only carried along for the queued call, so the thread reads
    // no member. The flag is captured as a shared pointer and stays valid after the manager lets
    // go of its ZipThread.
    m_zipThread->thread.reset(QThread::create([this, pass, receiver, folder = m_baseStatsFolder,
                                               list = m_filesToSend, cancelled = m_zipThread->cancelled] {
        const PackingResult result = pack(folder, list, *cancelled);
        // Handed back without waiting; dropped when the manager has gone.
        platform::MainQueue::async([this, receiver, pass, result] {
            if (receiver)
                packingFinished(pass, result);
        });
    }));
    m_zipThread->thread->setObjectName(QStringLiteral("zipStatsThread"));
    m_zipThread->thread->start(QThread::LowPriority);
    return true;
}

// Runs on the packing thread. Run files are deleted only after the archive has been closed without
// error; a failure or a cancel removes the archive and leaves every run file in place.
OrbeckStatsSendingManager::PackingResult OrbeckStatsSendingManager::pack(const QString& folder,
                                                                         const QStringList& files,
                                                                         const std::atomic<bool>& cancelled)
{
    const QString archivePath = folder + u'/' + newGuid() + kArchiveSuffix;
    unsigned long count = 0;
    QString error;
    bool wasCancelled = false;
    {
        // The inner block ends the archive's life before the clean-up below. On failure or cancel
        // the destructor closes it here, and only then is the file removed, which some systems
        // refuse while it is open.
        OpenArchive archive;
        archive.handle = zipOpen(QFile::encodeName(archivePath).constData(), APPEND_STATUS_CREATE);
        if (!archive.handle)
            error = QStringLiteral("cannot create %1").arg(archivePath);
        for (qsizetype i = 0; error.isEmpty() && i < files.size(); ++i) {
            // Looked at once per file. A cancel that comes after the last check is too late: the
            // archive is completed, the run files are deleted and the outcome is Packed, which
            // sendingZipFilesToServer() then meets with m_isSending false unless sending has begun
            // anew.
            if (cancelled) {
                wasCancelled = true;
                break;
            }
            const QString& path = files.at(i);
            PackingHook hook;
            {
                // The hook is copied under the lock and called outside it, so a hook that blocks
                // does not hold up setPackingHookForTests().
                const QMutexLocker locker(&hookMutex());
                hook = packingHook();
            }
            if (hook)
                hook(path, cancelled);
            const std::optional<QByteArray> data = readWhole(path, kMaxRunFileBytes);
            if (!data || data->isEmpty())
                continue; // left out, deleted with the others
            // Entries carry the bare file name, without the folder's path.
            const QByteArray name = QFileInfo(path).fileName().toUtf8();
            const QDateTime now = QDateTime::currentDateTime();
            zip_fileinfo info{};
            info.tmz_date.tm_sec = uInt(now.time().second());
            info.tmz_date.tm_min = uInt(now.time().minute());
            info.tmz_date.tm_hour = uInt(now.time().hour());
            info.tmz_date.tm_mday = uInt(now.date().day());
            // minizip counts months from 0 and Qt from 1, so March goes in as 2. The year is
            // passed in full.
            info.tmz_date.tm_mon = uInt(now.date().month() - 1);
            info.tmz_date.tm_year = uInt(now.date().year());
            // The negative window size asks zlib for deflate data without its own header, the form
            // zip entries hold; 9 is the strongest compression level.
            if (zipOpenNewFileInZip3(archive.handle, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                     Z_DEFLATED, 9, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr,
                                     0) != ZIP_OK) {
                error = QStringLiteral("cannot add %1").arg(path);
                break;
            }
            const int written =
                zipWriteInFileInZip(archive.handle, data->constData(), unsigned(data->size()));
            // The entry is closed even when the write failed, and both results count: closing
            // flushes the compressor, so an error may show only there.
            const int closed = zipCloseFileInZip(archive.handle);
            if (written != ZIP_OK || closed != ZIP_OK) {
                error = QStringLiteral("cannot write %1").arg(path);
                break;
            }
            ++count;
        }
        // A good archive is closed by hand because the result matters: zipClose writes the central
        // directory, without which the file is unreadable as a zip. The destructor would ignore a
        // failure.
        if (archive.handle && error.isEmpty() && !wasCancelled) {
            const int closed = zipClose(archive.handle, nullptr);
            archive.handle = nullptr;
            if (closed != ZIP_OK)
                error = QStringLiteral("cannot close %1").arg(archivePath);
        }
    }

    if (!error.isEmpty()) {
        platform::systemLog(QStringLiteral("Zip Exception: %1").arg(error));
        platform::systemLog(QStringLiteral("Error creating zip file"));
        QFile::remove(archivePath);
        return {PackingResult::Outcome::Failed};
    }
    if (wasCancelled) {
        QFile::remove(archivePath);
        return {PackingResult::Outcome::Cancelled};
    }
    // Counts the files that went in: with three listed and one of them empty, it logs 2.
    platform::systemLog(QStringLiteral("Zip Stats Files %1").arg(count));
    // Every listed file goes, also those left out as unreadable or empty.
    for (const QString& path : files)
        QFile::remove(path);
    return {PackingResult::Outcome::Packed};
}

// Runs on the main thread. A stopped pass can still arrive here, as its thread may have finished
// packing before it saw the flag; with nothing sending, its result is handled like any other.
void OrbeckStatsSendingManager::packingFinished(quint64 pass, const PackingResult& result)
{
    // The thread's last act was this call: it ends now.
    if (m_zipThread && pass == m_pass)
        m_zipThread.reset();
    reapThreads();
    // A newer pass lists the archives itself and is not ended by an older one.
    if (pass != m_pass && m_isSending)
        return;
    switch (result.outcome) {
    case PackingResult::Outcome::Failed:
        endSendingPasses();
        break;
    case PackingResult::Outcome::Cancelled:
        break; // stop() has ended the pass
    case PackingResult::Outcome::Packed:
        sendingZipFilesToServer();
        break;
    }
}

QStringList OrbeckStatsSendingManager::allZipFilesForSending(const QString& statsFolder)
{
    // QDir takes an empty path as the current directory, so without this check archives lying
    // there would be listed. The folder is empty after stop() and after a pass has ended.
    if (statsFolder.isEmpty())
        return {};
    const QDir folder(statsFolder);
    QStringList paths;
    // The suffix match is case-sensitive: "A.zip" is listed, "A.ZIP" is not.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (name.endsWith(kArchiveSuffix))
            paths << folder.filePath(name);
    return paths;
}

VTRLURLRequest OrbeckStatsSendingManager::uploadRequest(const QString& fileName, const QByteArray& body)
{
    VTRLURLRequest request;
    // Without an address the URL stays empty, as the query is added only to one that is not.
    // Otherwise it ends in "userstats.php?filename=<GUID>.zip".
    request.URL = VTRLServiceURL(kOrbeckStatsServerURLEnvironment, kOrbeckStatsServerURLDefaultsKey,
                                 QStringLiteral("userstats.php"));
    // The names are GUIDs with an extension: nothing in them needs escaping.
    if (!request.URL.isEmpty())
        request.URL.setQuery(QStringLiteral("filename=") + fileName);
    request.HTTPMethod = "POST";
    request.HTTPBody = body;
    request.timeoutInterval = kUploadTimeout;
    request.maxReplyBytes = kMaxReplyBytes;
    // The service reads "Current-Type", not "Content-Type", and no "Content-Type" is sent.
    request.headerFields = {{QByteArray("Content-Length"), QByteArray::number(body.size())},
                            {QByteArray("Current-Type"), QByteArray("application/zip")}};
    return request;
}

void OrbeckStatsSendingManager::sendingZipFilesToServer()
{
    // Stopped while packing: the pass ends before any archive is listed.
    if (!m_isSending) {
        endSendingPasses();
        return;
    }
    const QStringList archives = allZipFilesForSending(m_baseStatsFolder);
    const bool hasAddress =
        !VTRLServiceBaseURL(kOrbeckStatsServerURLEnvironment, kOrbeckStatsServerURLDefaultsKey).isEmpty();
    // Without an address the archives stay where they are and the pass ends below, since no
    // connection was made.
    if (hasAddress) {
        for (const QString& path : archives) {
            const std::optional<QByteArray> body = readWhole(path, kMaxArchiveBytes);
            if (!body || body->isEmpty())
                continue; // stays in the folder
            startUpload(path, QFileInfo(path).fileName(), *body);
        }
    }
    // A pass that started no upload ends here, so that later passes are not refused.
    if (m_connections.empty())
        endSendingPasses();
}

void OrbeckStatsSendingManager::startUpload(const QString& filePath, const QString& fileName,
                                            const QByteArray& body)
{
    auto connection = std::make_unique<OrbeckStatsURLConnection>(this, filePath);
    // The reference outlives the move, as only the pointer changes hands. The connection is stored
    // before it is started so that its callback finds it in takeConnection(); one not held there
    // is ignored.
    OrbeckStatsURLConnection& started = *connection;
    m_connections.push_back(std::move(connection));
    started.executeRequest(uploadRequest(fileName, body));
}

void OrbeckStatsSendingManager::sendDenyInfoWithCSVString(const QString& text)
{
    const QByteArray body = text.toUtf8();
    if (body.isEmpty())
        return;
    if (VTRLServiceBaseURL(kOrbeckStatsServerURLEnvironment, kOrbeckStatsServerURLDefaultsKey).isEmpty())
        return;
    // Makes startSendingFiles() refuse until the notice has ended. m_pass is not raised, because
    // nothing is packed.
    m_isSending = true;
    // Names a file that exists nowhere: the service takes the notice like an upload.
    startUpload({}, newGuid() + QStringLiteral(".csv"), body);
}

std::unique_ptr<OrbeckStatsURLConnection>
OrbeckStatsSendingManager::takeConnection(VTRLURLConnection* connection)
{
    const auto it = std::find_if(m_connections.begin(), m_connections.end(),
                                 [connection](const auto& held) { return held.get() == connection; });
    if (it == m_connections.end())
        return nullptr;
    // Ownership passes to the caller and the entry goes at once, so that the emptiness test in
    // uploadEnded() counts only the other uploads.
    std::unique_ptr<OrbeckStatsURLConnection> taken = std::move(*it);
    m_connections.erase(it);
    return taken;
}

void OrbeckStatsSendingManager::URLConnectionDidReceiveData(VTRLURLConnection* connection,
                                                            const std::optional<QByteArray>& data,
                                                            const VTRLURLConnectionContext&)
{
    // Destroyed when this handler returns; the connection touches nothing of its own after it.
    const std::unique_ptr<OrbeckStatsURLConnection> ended = takeConnection(connection);
    if (!ended)
        return;
    ended->setReceivedData(data);
    UploadOutcome outcome;
    outcome.filePath = ended->filePath();
    outcome.replied = true;
    outcome.reply = data.value_or(QByteArray());
    // The comparison is exact: "ok" or "OK" with a line end leaves the archive in the folder. The
    // refusal notice has no path, so nothing is deleted for it.
    outcome.acknowledged = QString::fromUtf8(outcome.reply) == QLatin1String("OK");
    if (outcome.acknowledged && !outcome.filePath.isEmpty() && QFileInfo::exists(outcome.filePath))
        outcome.deleted = QFile::remove(outcome.filePath);
    uploadEnded(outcome);
}

void OrbeckStatsSendingManager::URLConnectionDidFailWithError(VTRLURLConnection* connection,
                                                              const VTRLURLConnectionError& error,
                                                              const VTRLURLConnectionContext&)
{
    const std::unique_ptr<OrbeckStatsURLConnection> ended = takeConnection(connection);
    if (!ended)
        return;
    // The flags keep their false defaults, and the archive is left for a later pass to list again.
    UploadOutcome outcome;
    outcome.filePath = ended->filePath();
    outcome.error = error.localizedDescription;
    uploadEnded(outcome);
}

void OrbeckStatsSendingManager::uploadEnded(const UploadOutcome& outcome)
{
    // Called before the pass is ended, so isSending() can still be true inside the observer.
    if (m_uploadObserver)
        m_uploadObserver(outcome);
    // With two uploads under way, the first to end leaves one held and the pass goes on; the
    // second empties the list and ends it.
    if (m_connections.empty())
        endSendingPasses();
}

// Can run again for a pass that stop() has already ended, when its last upload finishes.
void OrbeckStatsSendingManager::endSendingPasses()
{
    // Forgotten, not waited for: a packing thread ends right after handing back.
    if (m_zipThread)
        m_stoppedThreads.push_back(std::move(m_zipThread));
    m_filesToSend.clear();
    m_baseStatsFolder.clear();
    // The collector is told after failed passes and those that uploaded nothing too, not just
    // after an acknowledged upload.
    if (OrbeckStats* stats = OrbeckStats::sharedStats())
        stats->updateLastSendDateToNow();
    m_isSending = false;
}

void OrbeckStatsSendingManager::stop()
{
    if (!m_isSending)
        return;
    if (m_zipThread) {
        *m_zipThread->cancelled = true;
        // Moved aside instead of destroyed, because the destructor would block the main thread
        // until the current file is done. Unlike endSendingPasses(), stop() does not tell the
        // collector.
        m_stoppedThreads.push_back(std::move(m_zipThread));
    }
    m_filesToSend.clear();
    m_baseStatsFolder.clear();
    m_isSending = false;
}

void OrbeckStatsSendingManager::reapThreads()
{
    // Only finished threads are erased, so the wait in their destructor returns at once.
    std::erase_if(m_stoppedThreads, [](const auto& stopped) { return stopped->thread->isFinished(); });
}
