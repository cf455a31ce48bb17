#pragma once

#include "daemon/OBAutoResetEvent.h"
#include "daemon/OBThread.h"
#include "daemon/VTRLCallerUids.h"
#include "daemon/VTRLClientInfo.h"
#include "daemon/VTRLProcessSource.h"
#include "daemon/VTRLQueueEntry.h"

#include "core/daemon/VTRLDaemonContractObject.h"

#include "platform/fs/FileDescriptor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {
class DistributedNotificationObserver;
class FileSystemEventStream;
struct DistributedNotification;
} // namespace platform

// The logging daemon: one object that everything the daemon does hangs off. main() makes
// it once and calls awakeFromNib(), which sets it up in a fixed order and announces the
// daemon; terminate() (SIGTERM, or the reader when the event stream ends) leads to one
// orderly shutdown() on the main thread.
//
// Threads: the main thread runs the event loop (the service, the cache timer, the
// notifications, shutdown); the reader thread runs monitorFileSystemEvents(), the
// writer thread updateDatabase(). A field "guarded by itself" is used only under its
// lock (the member named after it with "Lock"); the database lock is taken before the
// database-and-cache lock, and no code holds the client table's lock while it waits for
// the database lock.
//
// The implementation is split by topic: start-up, threads and shutdown
// (VTRLController_Startup.cpp), event intake (_Intake), the application-file store
// (_Store), the query service and the excluded applications (_Service), the trash
// hand-over (_Trash).
class VTRLController : public QObject
{
    Q_OBJECT

public:
    // The writer's interval between two batches, and the interval of the timer that
    // prunes the parent-process cache. A started daemon takes shorter ones (never longer)
    // from the environment: kWriterIntervalVariable, kCleanPIDCacheIntervalVariable
    // (milliseconds); and a smaller cap of its record (kRecordCapVariable, bytes).
    static constexpr std::chrono::milliseconds kUpdateDatabaseInterval{5000};
    static constexpr std::chrono::milliseconds kCleanPIDCacheInterval{60000};
    static constexpr char kWriterIntervalVariable[] = "VANTREL_DAEMON_WRITER_INTERVAL_MS";
    static constexpr char kCleanPIDCacheIntervalVariable[] = "VANTREL_DAEMON_PID_CACHE_INTERVAL_MS";
    static constexpr char kRecordCapVariable[] = "VANTREL_DAEMON_RECORD_CAP_BYTES";

    // Notifications of the trash window that the daemon observes.
    static constexpr char kTrashWindowDidStartNotification[] = "TrashWindowDidStart";
    static constexpr char kTrashWindowDidTerminateNotification[] = "TrashWindowDidTerminate";

    // What a trashed item's extension must be for it to be handed over as an application.
    static const QStringList kBundleExtensions;
    // The responsible applications that install other applications.
    static const QStringList kInstallers;
    // The excluded applications stored when none are: the installed daemon itself (as a
    // system path), then system services, helpers and backup applications, in this order.
    static const QStringList kDefaultExcludedApplications;
    // Names of system programs and agents whose events are charged to nobody.
    static const QStringList kHiddenApplications;

    static std::chrono::milliseconds updateDatabaseInterval();
    static void setUpdateDatabaseInterval(std::chrono::milliseconds interval); // zero: the default
    static std::chrono::milliseconds cleanPIDCacheInterval();
    static void setCleanPIDCacheInterval(std::chrono::milliseconds interval); // zero: the default
    // Takes shorter intervals and a smaller cap from the environment, as a started daemon does.
    static void takeIntervalsFromEnvironment();

    VTRLController();
    // Shuts down when that has not happened (the threads must not outlive the object).
    ~VTRLController() override;

    // ---- Start-up, threads and shutdown (VTRLController_Startup.cpp) -------------------

    // Sets the daemon up, in this order: the plain fields; the bundle extensions; the
    // excluded and hidden applications; the database; the caches, the queue and the
    // locks; the writer's event; the reader and the writer threads; the cache timer; the
    // service; the trash hand-over's state; the trash window's notifications; and last
    // the notice "VantrelDaemonDidStart" (no user information). Main thread.
    void awakeFromNib();
    // Asks the main thread to run shutdown() and returns at once. Any thread; any number
    // of times.
    void terminate();
    // The orderly end, at most once: closes the service, posts "VantrelDaemonDidStop",
    // wakes and joins the reader and only then closes the event stream, stops the timer,
    // wakes and joins the writer (what was queued during its last wait is not
    // committed), drops the queue, the clients and the observers, closes the database,
    // drops the rest and emits applicationShouldTerminate(). Main thread.
    void shutdown();
    // Whether shutdown() has run.
    bool hasShutDown() const { return m_shutDown; }

    // ---- Event intake (VTRLController_Intake.cpp) --------------------------------------

    // The steps a walk up the process tree takes at most before it stops where it is.
    static constexpr int kMaxProcessWalkSteps = 256;
    // The live processes whose keys the reader keeps between reads at most (each holds a
    // descriptor open); when that many are kept, it starts afresh.
    static constexpr std::size_t kMaxWatchedProcesses = 128;

    // The reader thread's body (argument: ignored): opens the event stream (when the kernel
    // refuses it, the daemon ends through terminate()) and turns what it reads into queued
    // entries until shutdown() wakes it or the stream ends (then terminate() too).
    void monitorFileSystemEvents(void* argument);
    // Cuts records (whole ones; one cut at the end is dropped unread) into entries charged to
    // the responsible application and queues those the filter keeps. Reader thread.
    void processBuffer(const char* buffer, std::size_t bufferSize);
    // The text a process is known by: the executable's path, which its owner cannot choose.
    // argv[0] stands in for it only when it is an absolute path inside the same application
    // bundle (the same "….app" folder) as the executable, so that a program cannot pass
    // for another application by the name it gives itself. Null when the executable cannot
    // be read or its text is not valid UTF-8.
    QString pathToProcessID(pid_t pid) const;
    // The path of the application responsible for the process, null when none is; `pid`
    // becomes the responsible process's id.
    QString resolvePathOfProcessWithID(pid_t& pid);
    // The timer's work: forgets the processes that are gone, in both caches.
    void cleanParentPIDsCache();
    // What the caches know a process by: its pid and its start time ("pid/start"), so that a
    // pid the kernel hands out again names another process. Null when the process is
    // unknown (it has ended): such a process is neither looked up nor remembered.
    QString processKey(pid_t pid) const;
    // Whether an entry is recorded.
    bool shouldCommitEntryToDatabase(const VTRLQueueEntry& entry);
    // The same with the volumes folder and its "/" looked up by the caller, once for many
    // entries.
    bool shouldCommitEntryToDatabase(const VTRLQueueEntry& entry, const QString& volumesPrefix);

    // Seams, set before awakeFromNib(): what makes the event stream, and what answers about
    // processes. By default the kernel's.
    using EventStreamFactory = std::function<std::unique_ptr<platform::FileSystemEventStream>()>;
    void setEventStreamFactory(EventStreamFactory factory) { m_eventStreamFactory = std::move(factory); }
    void setProcessSource(std::shared_ptr<const VTRLProcessSource> source)
    {
        m_processSource = std::move(source);
    }

    // ---- Application-file store (VTRLController_Store.cpp) -----------------------------

    // The queue length past which the reader wakes the writer before its interval ends, so
    // that a batch stays small under load.
    static constexpr std::size_t kEarlyWriterWakeQueueLength = 50000;
    // What the daemon holds of events that are not in the store yet (queued for the writer,
    // or taken by it and not yet written, a batch kept while the store's volume is full
    // included) is bounded twice: in entries, and in bytes with every path counted at its
    // length (VTRLQueueEntry::memoryBytes()), since long paths, not entries, make its size.
    // At either bound the reader waits for the writer; meanwhile the kernel's queue fills and,
    // once full, loses events, which become a gap. The writer's batch stays counted until it
    // is written, so the reader never refills the queue behind a batch in the writer's hands.
    // Tests set smaller ones (zero: the default).
    static constexpr std::size_t kMaxQueuedEntries = 2 * kEarlyWriterWakeQueueLength;
    static constexpr std::size_t kMaxEventBytes = std::size_t(64) << 20;
    static std::size_t maxQueuedEntries();
    static void setMaxQueuedEntries(std::size_t entries);
    static std::size_t maxEventBytes();
    static void setMaxEventBytes(std::size_t bytes);
    // While the store's volume is full, a batch is kept and tried again after each
    // interval; it keeps at most this much of what comes meanwhile (the rest is dropped, its
    // time and folders marked as a gap), so the reader still finds room.
    static constexpr std::size_t kMaxRetainedEntries = kMaxQueuedEntries / 2;
    static std::size_t maxRetainedBytes() { return maxEventBytes() / 2; }
    // The bytes and entries the daemon holds of events now (queued and in the writer's
    // hands), and the most it has held since it started.
    std::size_t heldEventBytes();
    std::size_t peakHeldEventBytes() const { return m_peakEventBytes.load(); }

    // A stretch of time whose events did not all reach the store: the kernel's queue
    // overflowed, or the store's volume was full longer than the kept batch lasts. The folders
    // of the events around it are checked again against the disk, and the stretch is
    // recorded in the store's table "gaps" (start and end in milliseconds since the epoch,
    // the folders checked, whether those were all its folders).
    struct EventGap
    {
        // The application, process and user of the last event seen in a folder.
        struct Cause
        {
            QString application;
            std::int32_t pid = -1;
            uid_t uid = VTRLQueueEntry::kNoUid;
        };
        qint64 startMs = 0;
        qint64 endMs = 0;
        QHash<QString, Cause> folders; // folder -> the cause of its last event
        bool allFolders = true;        // false when more folders were seen than are kept
    };
    // The folders a gap keeps on each side of it.
    static constexpr int kGapFoldersBefore = 64;
    static constexpr int kGapFoldersAfter = 64;
    // The most folders a gap keeps in all (a full volume's dropped entries).
    static constexpr int kMaxGapFolders = 4096;
    // How long the reader gathers folders after an overflow before the gap is closed.
    static constexpr std::chrono::milliseconds kGapSettleTime{250};
    // Checks the gap's folders against the disk (what exists and is not recorded is added,
    // charged to the application of the folder's last event; records of what is gone are
    // removed) and records the gap. False when the store's volume is full. Writer thread.
    bool commitGap(const EventGap& gap);
    // The database's file name, in the daemon's state folder.
    static constexpr char kDatabaseFileName[] = "Database.sql";
    // The attribute that marks the database as no item for backups, and its value.
    static constexpr char kBackupExcludeAttribute[] = "com.apple.metadata:com_apple_backup_excludeItem";
    static constexpr char kBackupExcludeValue[] = "com.apple.backupd";
    // The preference key under which a successful cleaning stores its date.
    static const QString kDatabaseCleaningDateKey;
    // The applications whose records cleanDatabase() removes, as system paths, in order.
    static const QStringList kCleanedApplications;
    // Row id that stands for "none".
    static constexpr qint64 kNoID = -1;

    // The store's cap, in bytes of the database's pages in use: at it, no row is added (not
    // by the writer's events, not by an assignment) until a cleaning or a new database makes
    // room, so that nobody can fill the system volume through the record. A desktop's record
    // of years stays far below it. Tests set a smaller one (zero: the default).
    static constexpr qint64 kMaxDatabaseBytes = qint64(1) << 30;
    static qint64 maxDatabaseBytes();
    static void setMaxDatabaseBytes(qint64 bytes);
    // The bytes in the database's pages in use; -1 without a database.
    qint64 databaseBytesInUse();
    // Whether a row may be added: the store is under its cap. Logs once each time it is not.
    bool databaseHasRoom();

    // Every reference is charged to the user who caused or assigned it: what its row, its
    // file's row and their indexes take, estimated from the file's path (per byte of it, and
    // per reference). A user's references together are its share of the record: root's may
    // take half of the cap, any other user's a quarter. What root and the console user have
    // not used of their shares is kept for them: nobody else's rows take it, so their events
    // always find room in the record, whoever filled the rest.
    static constexpr qint64 kChargePerReference = 128;
    static constexpr qint64 kChargePerPathByte = 3;
    static qint64 shareOfUid(uid_t uid); // the most a user's references may be charged
    // What the user's references are charged now; 0 for a user without any.
    qint64 chargeOfUid(uid_t uid);
    // Whether a row may be added for the user (kNoUid: for nobody in particular, as before
    // users were told apart): its share has room, and the store has room besides what is kept
    // for root and the console user. Logs once each time the store is full.
    bool hasRoomFor(uid_t uid);

    // The database's real path: Database.sql in the daemon's state folder
    // (VTRLDaemonManager::databaseFileURL()).
    static QString databasePath();
    // The path prefix below which no application is ever recorded (an archive volume).
    static QString archiveVolumePrefix();

    // The writer thread's body (argument: ignored): a batch at once, then one after each
    // interval, until the stop.
    void updateDatabase(void* argument);
    // Opens (creating when missing) the database and brings its schema forward; a database
    // that cannot be opened leaves every later statement failing.
    void openDatabase();
    // Finalizes every prepared statement and closes the connection.
    void closeDatabase();

    qint64 fetchApplicationIDForPath(const QString& path);
    qint64 fetchOrInsertApplicationIDForPath(const QString& path);
    qint64 fetchFileIDForPath(const QString& path);
    qint64 insertFileIDForPath(const QString& path, qint64 pid);
    qint64 fetchOrInsertFileIDForPath(const QString& path, qint64 pid);
    qint64 insertReferenceForApplicationID(qint64 applicationID, qint64 fileID);
    qint64 insertReferenceForApplicationID(qint64 applicationID, qint64 fileID, qint64 eventType);
    // A reference keeps the type of the event that made it first; type -1: untyped.
    qint64 fetchOrInsertReferenceIDForApplicationID(qint64 applicationID, qint64 fileID, qint64 eventType);
    qint64 referenceCountForFileID(qint64 fileID);
    // The applications that reference the file, hidden names left out; for a viewer other
    // than root only through references the viewer or root caused (or that predate the
    // record's users).
    QStringList fetchRelatedApplicationsForFileID(qint64 fileID, uid_t viewer = 0);
    // Links an installed item to the installer that wrote it, and the installer's earlier
    // files of that process to the item.
    void insertInstallerFileReferencesForEntry(const VTRLQueueEntry& entry);
    // Removes an application and the files only it referenced.
    void deleteEntryWithApplicationPath(const QString& path);
    // Applies one entry. Under databaseAndCacheLock, inside a transaction.
    void commitEntry(const VTRLQueueEntry& entry);
    // One batch in one transaction. False when the store's volume was full: then nothing of
    // the batch is kept in the store and it is to be tried again. The events of one file are
    // folded in memory first (a file created, written and renamed becomes one row written;
    // created and deleted, none), and the store ends as if each had been applied in order.
    bool commitEntries(const std::vector<std::shared_ptr<VTRLQueueEntry>>& entries);
    // Whether batches are folded (the default); tests compare with each event applied in order.
    static void setBatchFolding(bool on);
    // Replace the database by an empty one / clean it; each queues its work on the main
    // thread and returns at once.
    void createNewDatabase();
    void cleanDatabase();
    // Hooks around the two operations above, called on the main thread outside the
    // database locks (the query service tells its clients there).
    void setDatabaseHooks(std::function<void(const char*)> hook) { m_databaseHook = std::move(hook); }
    static constexpr char kWillCreateNewDatabase[] = "daemonWillCreateNewDatabase";
    static constexpr char kDidCreateNewDatabase[] = "daemonDidCreateNewDatabase";
    static constexpr char kWillCleanDatabase[] = "daemonWillCleanDatabase";
    static constexpr char kDidCleanDatabase[] = "daemonDidCleanDatabase";

    // ---- Query service and excluded applications (VTRLController_Service.cpp) ----------

    // Reads the stored excluded applications (storing kDefaultExcludedApplications when
    // none are stored) and rebuilds excludedApplications from their last components: from
    // the list this daemon holds, also when the store cannot be written.
    void loadExcludedApplications();
    void loadHiddenApplications();
    // Serves the contract's object /VantrelDaemonConnection under the daemon's bus name on
    // the system bus. True once the name is owned; false (logged) when there is no bus or
    // the name cannot be owned: then the daemon runs on without serving. Main thread.
    bool establishConnection();
    // Stops serving, releases the name and forgets every client. Main thread.
    void closeConnection();

    // Who may use the service: root and the user at the console at the time of asking.
    static bool isServedUid(uid_t uid);
    // How long after the last of a flood of dropped calls the service hands the memory they
    // took back to the system.
    static constexpr std::chrono::milliseconds kFloodTrimDelay{1000};

    // Bounds of what the service takes in, checked where a call arrives (the service's
    // thread) before it is queued for the main thread. A path is at most kMaxPathBytes bytes of
    // UTF-8 (PATH_MAX less its NUL) and holds no NUL; the paths that a call records
    // (AssignFilesToApplication's files and application) are absolute; a call carries at
    // most kMaxPathsPerCall paths.
    static constexpr qsizetype kMaxPathBytes = PATH_MAX - 1;
    static constexpr qsizetype kMaxPathsPerCall = 4096;
    // What is wrong with the paths among the arguments of a call of the member (arguments of
    // the member's types): empty when nothing is. Any thread.
    static QString pathArgumentsFault(const QString& member, const QVariantList& arguments);

    // The service's operations, called on the main thread for callers the service let
    // through. The answers without an order of their own are sorted by path.
    // The stored excluded applications as stored (empty when none are): the query
    // "excludedApplications", which the in-memory set of that name keeps from being a
    // method of the same name.
    QStringList storedExcludedApplications();
    void addExcludedApplication(const QString& application);
    // Removes every string equal to it.
    void removeExcludedApplication(const QString& application);
    void resetExcludedApplications();
    // The queries answer a viewer what the references it may see say: root sees every
    // reference; any other user those it or root caused, and those recorded before the record
    // told users apart.
    QStringList fetchAllApplications(uid_t viewer = 0);
    // One map per file: "path", "type" (when recorded), "relatedApplications".
    QVariantList fetchRelatedFilesOfApplicationAtPath(const QString& path, uid_t viewer = 0);
    QStringList fetchRelatedApplicationsOfFileAtPath(const QString& path, uid_t viewer = 0);
    // With includeFileToAppRelations the answer above; without, the files' paths.
    QVariantList fetchRelatedFilesOfApplicationAtPath(const QString& path, bool includeFileToAppRelations,
                                                      uid_t viewer = 0);
    // Records the files as the application's, charged to `caller` (kNoUid: to nobody).
    // False when the application or a file could not be recorded (the store or the caller's
    // share is full, or the store cannot be written); the files before it are.
    bool assignFiles(const QStringList& files, const QString& toApplication,
                     uid_t caller = VTRLQueueEntry::kNoUid);
    // The running daemon's bundle, and its Info.plist.
    QString location() const;
    QVariantMap info() const;

    // The registered clients' unique names, in the table's order (tests).
    QStringList clientNames();

    // ---- Trash hand-over (VTRLController_Trash.cpp) --------------------------------------

    // A trashed-application pair's keys.
    static constexpr char kSourcePathKey[] = "sourcePath";
    static constexpr char kDestinationPathKey[] = "destinationPath";
    // The trash window, in the daemon's executable folder, and its one argument.
    static constexpr char kTrashWindowSubpath[] = "Vantrel Launcher.app/Contents/MacOS/Vantrel Launcher";
    static constexpr char kTrashWindowProcessName[] = "Vantrel Launcher";
    static constexpr char kTrashWindowArgument[] = "--daemon";
    // The main application's argument before the trashed applications' paths.
    static constexpr char kFilesArgument[] = "--files";
    // How long a started trash window may take to announce itself before the next pair
    // starts another.
    static constexpr std::chrono::milliseconds kTrashWindowStartTimeout{30000};
    static void setTrashWindowStartTimeout(std::chrono::milliseconds timeout); // zero: the default

    // "TrashWindowDidStart" / "TrashWindowDidTerminate", from root or the console user
    // (anyone else's are ignored). Main thread.
    void trashWindowDidStart(const platform::DistributedNotification& notification);
    void trashWindowDidTerminate(const platform::DistributedNotification& notification);
    // The applications that a committed entry moved into the console user's Trash, as
    // pairs (empty: none). Writer thread.
    QList<QVariantMap> applicationsMovedToTrash(const VTRLQueueEntry& entry);
    // Whether a rename went from one place in a Trash to another place in the same Trash.
    bool entryWasMovedInsideTheTrash(const VTRLQueueEntry& entry);
    // The application bundles in a folder and, below it, in folders that are no
    // application, in the folder's order; links and aliases are not entered.
    QList<QUrl> applicationsInDirectoryAtURL(const QUrl& folder);
    // Applies the console user's "TrashWindowBehaviour" to trashed applications. Writer
    // thread.
    void openTrashWindowForApplications(const QList<QVariantMap>& applications);
    // The trash window's answer: the chosen applications' paths inside the Trash.
    void trashWindowDidSelectApplicationsForDeletion(const QStringList& paths);
    // Hands trashed applications (paths inside the Trash) to the main application: to a
    // registered main application of the console user's, else to one started for them.
    void launchVantrelWithApplicationsForDeletion(const QStringList& paths);
    // The copies of the main application in a folder and, below it, in folders that are
    // no application: {"path": its path, "version": its CFBundleVersion}, in the folder's
    // order.
    QList<QVariantMap> occurrencesOfVantrelInDirectoryAtURL(const QUrl& folder);
    // Whether a started trash window has yet to announce itself (tests).
    bool isTrashWindowStarting() const { return trashWindowWillStart.load(); }

    // ---- For tests ---------------------------------------------------------------------------

    // A copy of the in-memory excluded names.
    QSet<QString> excludedApplicationNames();
    // A copy of the entries waiting for the writer, or (take) those entries, taken from the
    // queue as the writer takes them.
    std::vector<std::shared_ptr<VTRLQueueEntry>> queuedEntries(bool take = false);
    // The stream's counters once the reader has opened it (zero before).
    quint64 eventStreamOverflowCount() const { return m_streamOverflows.load(); }
    // Whether the reader is in its wait for the event stream.
    bool isReaderWaiting() const { return m_readerWaiting.load(); }
    // Whether the writer has taken a batch and waits for the next one.
    bool isWriterWaiting() const { return m_writerWaiting.load(); }
    // Whether the reader waits for room in the queue.
    bool isReaderHeldByFullQueue() const { return m_readerHeld.load(); }
    // How many batches found the store's volume full.
    quint64 fullStoreBatchCount() const { return m_fullStoreBatches.load(); }
    // Called by the writer before each batch (a test holds the store back with it).
    void setBatchGate(std::function<void()> gate) { m_batchGate = std::move(gate); }
    // Called by the writer once it holds a batch it took, before it writes it (a test holds
    // the writer there with the batch in its hands).
    void setTakenBatchGate(std::function<void()> gate) { m_takenBatchGate = std::move(gate); }
    // The open database connection (null when none is).
    sqlite3* databaseConnection() const { return database; }

    bool event(QEvent* event) override; // runs the service's calls on the main thread

signals:
    // The daemon is done: the program's event loop should end.
    void applicationShouldTerminate();

private:
    // processKey() of a process that caused an event, kept from one read to the next while
    // the process lives. Reader thread.
    QString watchedProcessKey(pid_t pid);
    // Forgets the kept keys of processes that have ended since the last read: their pids may
    // name others now. Reader thread.
    void forgetEndedProcesses();
    // The step of the walk that answers from the cache: the cached path of the process (by
    // its processKey()) cut after its application's name, null when none is cached.
    QString cachedApplicationPath(const QString& key);
    // The reader's wake-up: an eventfd that shutdown() signals.
    void wakeReader();
    // Forgets every queued entry and what the writer held.
    void dropQueuedEntries();
    // Queues an entry of the reader, folded into one already queued where that changes
    // nothing the store ends with, else once there is room; false when the reader is to
    // stop. Reader thread.
    bool queueEntry(std::shared_ptr<VTRLQueueEntry> entry);
    // Folds the entry into the queued ones when it repeats or continues one of them; true
    // then. Under entriesQueueLock.
    bool foldIntoQueue(const std::shared_ptr<VTRLQueueEntry>& entry);
    // Notes the paths of an entry about to be queued. Under entriesQueueLock.
    void indexQueued(const std::shared_ptr<VTRLQueueEntry>& entry);
    // Hands the queue's entries to the caller (the writer), which holds them, counted, until
    // it lets them go. Under entriesQueueLock.
    std::vector<std::shared_ptr<VTRLQueueEntry>> takeQueue();
    // The writer now holds this much of events (its batch): what it held beyond that is let
    // go, and a waiting reader may go on.
    void holdEvents(std::size_t entries, std::size_t bytes);

    // ---- The daemon's state, in this order --------------------------------------------------

    int eventsStreamFileDescriptor = -1;                           // the event stream; -1 while there is none
    std::unique_ptr<platform::FileSystemEventStream> eventsStream; // owns that descriptor
    sqlite3* database = nullptr;
    std::optional<QDBusConnection> connection; // the service's connection, while it serves
    QSet<QString> bundleExtensions;
    QSet<QString> hiddenApplications;
    QSet<QString> excludedApplications; // last path components; guarded by itself
    std::unique_ptr<QTimer> cleanPIDCacheTimer;
    struct ResponsibleProcess
    {
        pid_t pid = 0;
        QString key; // its processKey(); null when it was unknown
    };
    struct ProcessCharge
    {
        ResponsibleProcess responsible;
        uid_t uid = VTRLQueueEntry::kNoUid; // the real uid of the process itself
    };
    // processKey() -> the responsible process, and the process's own uid; guarded by itself
    QHash<QString, ProcessCharge> parentPIDs;
    QHash<QString, QString> pidCache; // processKey() -> application path; guarded by itself
    QSet<QString> installers;
    QHash<QString, QSet<qint64>> installerToApplicationsMap;   // pid text -> application ids
    QHash<QString, qint64> pathToApplicationIDMap;             // application path -> row id
    std::vector<std::shared_ptr<VTRLQueueEntry>> entriesQueue; // guarded by itself
    std::recursive_mutex databaseLock;
    std::recursive_mutex databaseAndCacheLock;
    std::unique_ptr<OBThread> fileSystemEventsMonitorThread;
    std::unique_ptr<OBThread> updateDatabaseThread;
    std::unique_ptr<OBAutoResetEvent> updateDatabaseWaitEvent;
    QList<QVariantMap> trashedApplications; // guarded by itself
    std::atomic<bool> trashWindowWillStart{false};
    std::atomic<bool> notifyTrashWindow{false};
    // The registered clients in the order they registered; guarded by itself.
    std::vector<std::shared_ptr<VTRLClientInfo>> clientConnections;

    // The locks of the fields guarded by themselves.
    std::recursive_mutex excludedApplicationsLock;
    std::recursive_mutex parentPIDsLock;
    std::recursive_mutex pidCacheLock;
    std::recursive_mutex entriesQueueLock;
    std::recursive_mutex trashedApplicationsLock;
    std::recursive_mutex clientConnectionsLock;

    platform::FileDescriptor m_readerWake; // an eventfd
    // The reader's kept keys: pid -> its processKey() and the source's endNotice() of the
    // process, registered in m_processEnds (an epoll set, each under its pid). Reader thread.
    struct WatchedProcess
    {
        QString key;
        platform::FileDescriptor ended;
    };
    std::unordered_map<pid_t, WatchedProcess> m_watchedProcesses;
    platform::FileDescriptor m_processEnds;
    EventStreamFactory m_eventStreamFactory;
    std::shared_ptr<const VTRLProcessSource> m_processSource;
    std::atomic<quint64> m_streamOverflows{0};
    // Set before the stop sets the writer's event: whatever else sets it (a full queue)
    // only hastens the next batch.
    std::atomic<bool> m_writerStopping{false};
    std::atomic<bool> m_readerWaiting{false};
    // The queue's room (entriesQueueLock); the reader's stop, set under that lock.
    std::condition_variable_any m_queueHasRoom;
    bool m_readerStopping = false;
    std::atomic<bool> m_readerHeld{false};
    // What the queue and the writer hold of events, in entries and bytes (entriesQueueLock);
    // the most held at once.
    std::size_t m_queuedBytes = 0;
    std::size_t m_heldEntries = 0;
    std::size_t m_heldBytes = 0;
    std::atomic<std::size_t> m_peakEventBytes{0};
    // The intake's index of the queued entries: each path -> the latest queued entry that
    // names it, and that entry's number; the number of the latest entry after which no
    // entry is folded into an earlier one (a folder moved or deleted, an item of unknown
    // kind moved or deleted, events lost). Emptied when the writer takes the queue.
    // entriesQueueLock.
    struct QueuedMention
    {
        std::shared_ptr<VTRLQueueEntry> entry;
        quint64 number = 0;
    };
    QHash<QString, QueuedMention> m_queuedPaths;
    quint64 m_queuedNumber = 0;
    quint64 m_foldBarrier = 0;
    // Gaps closed by the reader and waiting for the writer; under entriesQueueLock.
    std::vector<EventGap> m_closedGaps;
    // The reader's view of the gap around an overflow (reader thread only): the folders of
    // the latest events, most recent last, the open gap, and when the previous read came.
    std::vector<std::pair<QString, EventGap::Cause>> m_recentFolders;
    std::optional<EventGap> m_openGap;
    int m_openGapFoldersAfter = 0;
    qint64 m_previousReadMs = 0;
    void noteFolderOfEntry(const VTRLQueueEntry& entry);
    void closeOpenGap();
    // The writer's state while the store's volume is full.
    std::atomic<quint64> m_fullStoreBatches{0};
    std::function<void()> m_batchGate;
    std::function<void()> m_takenBatchGate;
    // After a statement of this thread found the store's volume full: undoes what is left of
    // the transaction and forgets the ids it handed out; true then. Writer thread.
    bool undoFullTransaction();
    // commitEntry() with the renamed item's kind already looked up (a rename's only look at
    // the disk); none: it is looked up.
    void commitEntry(const VTRLQueueEntry& entry, std::optional<bool> renamedIsFolder);
    // Whether commitEntry() leaves the entry's own path unrecorded: no application, a hidden
    // one that installs nothing, or a path inside an application.
    bool isUnchargedEntry(const VTRLQueueEntry& entry) const;
    // What a batch still holds in memory (VTRLController_Store.cpp).
    class BatchFold;
    // Checks one folder of a gap (under databaseAndCacheLock, inside a transaction).
    void recheckFolder(const QString& folder, const EventGap::Cause& cause);
    // Whom the rows added now are charged to (databaseAndCacheLock); set for a stretch of
    // work by a ChargeTo.
    uid_t m_chargedUid = VTRLQueueEntry::kNoUid;
    class ChargeTo;
    // The last count of the users' charges that the room test needs (root's, the console
    // user's, the user's asking), at the connection's total of changed rows then
    // (databaseAndCacheLock).
    struct ChargesCounted
    {
        QHash<uid_t, qint64> charges;
        qint64 changes = 0;
    };
    std::optional<ChargesCounted> m_chargesCounted;
    // The console user while a batch of the writer runs, looked up once for it
    // (databaseAndCacheLock); kNoUid otherwise.
    uid_t m_batchConsoleUid = VTRLQueueEntry::kNoUid;
    // The statements prepared on the database, per thread; finalized by closeDatabase().
    struct PreparedStatements;
    std::shared_ptr<PreparedStatements> m_statements;
    // The calling thread's prepared statement number `which` of the store's table, null
    // when there is no database or it cannot be prepared.
    sqlite3_stmt* prepared(int which);
    // Removes an application, its references and the files that only it referenced.
    void removeApplication(qint64 applicationID);
    // Runs database work on the main thread between the two hooks.
    void runDatabaseOperation(const char* willHook, const char* didHook,
                              std::function<void(VTRLController&)> work);
    std::function<void(const char*)> m_databaseHook;
    std::atomic<bool> m_writerWaiting{false};
    std::atomic<bool> m_databaseFullLogged{false};
    // The last count of the store's pages in use (databaseAndCacheLock): the bytes, the page
    // size, and the connection's total of changed rows at that time. None before the first
    // count of an opened database.
    struct BytesCounted
    {
        qint64 bytes = 0;
        qint64 pageSize = 0;
        qint64 changes = 0;
    };
    std::optional<BytesCounted> m_bytesCounted;
    // archiveVolumePrefix() while a batch of the writer runs, null otherwise
    // (databaseAndCacheLock); set and cleared by a BatchArchivePrefix.
    QString m_batchArchivePrefix;
    class BatchArchivePrefix;
    std::unique_ptr<platform::DistributedNotificationObserver> m_trashWindowDidStartObserver;
    std::unique_ptr<platform::DistributedNotificationObserver> m_trashWindowDidTerminateObserver;
    // The trash hand-over (VTRLController_Trash.cpp).
    // Which start of the trash window trashWindowWillStart stands for.
    std::atomic<quint64> m_trashWindowStart{0};
    // Starts the trash window (as the console user) for the queued pairs. Under
    // trashedApplicationsLock.
    void startTrashWindow();
    // Main thread: clears the flag when the child of that start ends or the time-out passes.
    void watchTrashWindow(pid_t pid, quint64 start);
    void endTrashWindowStart(quint64 start);
    // The unique name of the first owner in the trash window's name's queue whose uid is
    // the console user's (who is not root); empty when there is none. Blocking bus
    // calls: never on the main thread.
    QString checkedTrashWindowOwner() const;
    // One-way calls to the trash window's owner.
    void sendToTrashWindow(const QString& owner, const char* member,
                           const QVariantList& arguments = {}) const;
    // Hands the pairs to the owner, and notes their paths as sent to it.
    void deliverToTrashWindow(const QString& owner, const QList<QVariantMap>& pairs);
    // The answered paths (file URLs or paths) that were sent to this owner, as paths in the
    // answer's order; each is taken once.
    QStringList takeSentToTrashWindow(const QString& owner, const QStringList& answered);
    // Tells the checked owner, if any (runs off the main thread).
    void tellTrashWindow(const char* member) const;
    // Whether a registered client may take trashed applications: the main application's
    // identifier and a version above 0 in its bundle, read with the client's rights, and the
    // console user's uid.
    bool clientTakesTrashedApplications(const VTRLClientInfo& client) const;
    // The window's answer, taken only from the checked owner of the window's name and only
    // for the paths sent to it.
    void serveTrashWindowAnswer(const QDBusMessage& message);
    // The owner that the pairs were last sent to, and the trashed applications' paths sent
    // to it and not answered yet; guarded by m_trashWindowSentLock, which is never held
    // across a bus call.
    QString m_trashWindowRecipient;
    QSet<QString> m_sentToTrashWindow;
    std::mutex m_trashWindowSentLock;
    // A callback of the contract's client object to one client, one way.
    void callClient(const QString& client, const char* member, const QVariantList& arguments) const;
    // A one-way call of the member of the object that the contract document describes, to
    // the destination on the system bus; never starts a service. Nothing when the object
    // does not serve the member.
    static void sendOneWay(const QString& destination, const QString& objectPath, const char* member,
                           const QVariantList& arguments, const QString& document);
    // Where the service's calls arrive, on the service's thread: each waits there for its
    // caller's uid (asked of the bus once per connection); a caller that is neither root nor
    // the console user, and paths past the bounds, are answered (or, after a first refusal,
    // dropped) there; only the rest is queued for the main thread, with the caller's uid. The
    // gate stops handing calls over when the service closes.
    struct CallGate;
    std::shared_ptr<CallGate> m_callGate;
    static void admitCall(const std::shared_ptr<CallGate>& gate, const QDBusMessage& message,
                          const QDBusConnection& bus);
    // The same once the caller's uid is known (or could not be).
    static void admitCallOf(const std::shared_ptr<CallGate>& gate, const QDBusMessage& message,
                            const QDBusConnection& bus, VTRLCallerUids::Verdict verdict, uid_t uid);
    // The query service (VTRLController_Service.cpp), main thread only.
    void serveCall(const QDBusMessage& message, uid_t caller);
    void createProxyForClient(const QDBusMessage& message, uid_t caller);
    void answerCall(const QDBusMessage& message, const QDBusMessage& reply);
    std::shared_ptr<VTRLClientInfo> clientNamed(const QString& connection);
    void removeClient(const QString& connection);
    // Sends a callback of the contract's client object to every registered client, one
    // way, in the table's order.
    void callClients(const char* member, const QVariantList& arguments = {});
    void storeExcludedApplications(const QStringList& applications);
    std::unique_ptr<VTRLDaemonContractObject> m_serviceObject; // lives on m_serviceThread
    std::unique_ptr<QThread> m_serviceThread;
    bool m_serving = false;  // main thread only: the name is owned
    bool m_awake = false;    // main thread only
    bool m_shutDown = false; // main thread only
};
