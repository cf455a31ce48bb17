// The application-file store: the database and the writer thread.
#include "daemon/VTRLController.h"

#include "core/daemon/VTRLDaemonContract.h"
#include "core/daemon/VTRLDaemonManager.h"
#include "core/daemon/VTRLDaemonPreferences.h"

#include "core/Classes/Additions/StringAdditions.h"

#include "platform/fs/ExtendedAttributes.h"
#include "platform/fs/FileDescriptor.h"
#include "platform/fs/PathResolver.h"
#include "platform/proc/ConsoleUser.h"
#include "platform/proc/MainQueue.h"
#include "platform/system/DomainFolders.h"
#include "platform/system/SystemLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <thread>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long a statement waits for another connection's lock on the database file.
constexpr int kBusyTimeoutMs = 5000;

std::atomic<qint64> g_maxDatabaseBytes{0};      // zero: the default
std::atomic<std::size_t> g_maxQueuedEntries{0}; // zero: the default
std::atomic<std::size_t> g_maxEventBytes{0};    // zero: the default
std::atomic<bool> g_batchFolding{true};

// The most bytes of pages that one row's insertion, change or removal can add to the store:
// a row holds at most two paths of PATH_MAX bytes; with its overflow pages, its entries in
// the table's indexes and the page splits of every tree it touches it stays far below this
// many pages. Far from the cap, the pages in use are counted again only once the rows
// changed since the last count could have reached it.
constexpr qint64 kMostPagesPerRowChange = 256;

// A batch at least this long leaves enough freed memory behind to be worth handing back to
// the system once the queue is empty.
constexpr std::size_t kTrimAfterEntries = 10000;

// The schema of a new database, the step that brings an older one forward, and what every
// open runs. These texts are also the file format that a migrated database is replayed into.
const char* const kCreateTables[] = {
    "CREATE TABLE files (id INTEGER PRIMARY KEY, path TEXT, pid INTEGER);",
    "CREATE TABLE appFileRefs (id INTEGER PRIMARY KEY, fileID INTEGER, appID INTEGER, type INTEGER);",
    "CREATE TABLE apps (id INTEGER PRIMARY KEY, appPath TEXT);",
};
const char kAddReferenceType[] = "ALTER TABLE appFileRefs ADD COLUMN type INTEGER;";
// Who caused each reference, and what it is charged: columns that every database gets (a
// database that has them refuses them again, harmlessly). References recorded before them
// have neither: they are nobody's in particular.
const char* const kAddReferenceCause[] = {
    "ALTER TABLE appFileRefs ADD COLUMN uid INTEGER;",
    "ALTER TABLE appFileRefs ADD COLUMN charge INTEGER;",
};
const char* const kEveryOpen[] = {
    // Each user's share of the record: the charges of its references, kept by the database
    // itself with every reference added or removed, whichever statement does it.
    "CREATE TABLE IF NOT EXISTS shares (uid INTEGER PRIMARY KEY, charge INTEGER NOT NULL DEFAULT 0)",
    "CREATE TRIGGER IF NOT EXISTS appFileRefs_charged AFTER INSERT ON appFileRefs WHEN NEW.uid IS NOT NULL "
    "BEGIN INSERT OR IGNORE INTO shares (uid, charge) VALUES (NEW.uid, 0); "
    "UPDATE shares SET charge = charge + ifnull(NEW.charge, 0) WHERE uid = NEW.uid; END",
    "CREATE TRIGGER IF NOT EXISTS appFileRefs_discharged AFTER DELETE ON appFileRefs WHEN OLD.uid IS NOT "
    "NULL "
    "BEGIN UPDATE shares SET charge = charge - ifnull(OLD.charge, 0) WHERE uid = OLD.uid; END",
    // Stretches of time whose events did not all reach the record.
    "CREATE TABLE IF NOT EXISTS gaps (id INTEGER PRIMARY KEY, start INTEGER, end INTEGER, folders INTEGER, "
    "allFolders INTEGER)",
    "CREATE INDEX IF NOT EXISTS files_path_pid ON files (path,pid)",
    "CREATE INDEX IF NOT EXISTS files_path ON files (path)",
    "CREATE INDEX IF NOT EXISTS files_pid ON files (pid)",
    "CREATE INDEX IF NOT EXISTS files_pid_ID ON files (pid,id)",
    "CREATE INDEX IF NOT EXISTS appFileRefs_fileID ON appFileRefs (fileID)",
    "CREATE INDEX IF NOT EXISTS appFileRefs_appID ON appFileRefs (appID)",
    "CREATE INDEX IF NOT EXISTS appFileRefs_appIDfileID ON appFileRefs (appID,fileID)",
    "CREATE INDEX IF NOT EXISTS apps_appPath ON apps (appPath)",
    "PRAGMA synchronous = OFF",
    // A batch inserts paths all over the path indexes of a record of a million files: with
    // SQLite's 2 MiB page cache most of its time went to spilling pages and reading them
    // back. 16 MiB (the cache fills only as the record is used) took a batch 1.6 x faster;
    // 64 MiB gained another 5 %.
    "PRAGMA cache_size = -16384",
    "UPDATE files SET pid=0 WHERE pid != 0",
};

// Every other statement of the store. Each value is a bound parameter: a path never
// becomes SQL text.
enum Sql : int
{
    FetchApplicationID,
    InsertApplication,
    FetchFileID,
    InsertFile,
    InsertReference,
    InsertTypedReference,
    FetchReference,
    ReferenceCount,
    RelatedApplications,
    DeleteReferencesOfFile,
    DeleteFile,
    FilesBelow,
    FileIDsOfApplication,
    DeleteReference,
    DeleteApplication,
    DeleteReferencesOfApplication,
    RenameApplication,
    MoveApplicationsBelow,
    MoveFilesBelow,
    RenameFile,
    MoveReferences,
    LinkInstallerFiles,
    AllApplications,
    RelatedFilesOfApplication,
    FilePathsOfApplication,
    Begin,
    End,
    Vacuum,
    BytesInUse,
    FilePathsBelow,
    InsertGap,
    Rollback,
    ChargeOfUid,
    SqlCount
};
const char* const kStatements[SqlCount] = {
    "SELECT id FROM apps WHERE appPath = ?;",
    "INSERT INTO apps (appPath) VALUES(?);",
    "SELECT id FROM files WHERE path =?",
    "INSERT INTO files (path, pid) VALUES(?,?);",
    // A reference is charged by its file's path: ?4 per reference, ?5 per byte of the path.
    "INSERT INTO appFileRefs (appID, fileID, uid, charge) VALUES(?1,?2,?3, ?4 + ?5 * ifnull((SELECT "
    "length(CAST(path AS BLOB)) FROM files WHERE id=?2), 0));",
    "INSERT INTO appFileRefs (appID, fileID, uid, charge, type) VALUES(?1,?2,?3, ?4 + ?5 * ifnull((SELECT "
    "length(CAST(path AS BLOB)) FROM files WHERE id=?2), 0), ?6);",
    // One reference per application, file and user.
    "SELECT id FROM appFileRefs WHERE appID=? AND fileID=? AND uid IS ?",
    "SELECT count(*) FROM appFileRefs WHERE fileID=?",
    // What a viewer (?2) may see: root everything; anyone else what it or root caused, and
    // what was recorded before the record knew who caused it.
    "SELECT DISTINCT appPath FROM apps JOIN appFileRefs ON fileID=?1 AND appID=apps.id WHERE (?2 = 0 OR "
    "appFileRefs.uid IS NULL OR appFileRefs.uid = 0 OR appFileRefs.uid = ?2)  LIMIT 25000",
    "DELETE FROM appFileRefs WHERE fileID=?;",
    "DELETE FROM files WHERE id=?;",
    "SELECT id FROM files WHERE path >= ? AND path < ?",
    "SELECT fileID FROM appFileRefs WHERE appID=?",
    "DELETE FROM appFileRefs WHERE fileID=? AND appID=?;",
    "DELETE FROM apps WHERE id=?;",
    "DELETE FROM appFileRefs WHERE appID=?;",
    "UPDATE apps SET appPath=? WHERE appPath=?;",
    // A folder's new name replaces its old one at the start of each path below it only: a
    // later occurrence of the old name inside such a path names something else.
    "UPDATE apps SET appPath=?1 || substr(appPath, length(?2) + 1) WHERE appPath >= ?3 AND appPath < ?4;",
    "UPDATE files SET path=?1 || substr(path, length(?2) + 1) WHERE path >= ?3 AND path < ?4;",
    "UPDATE files SET path=? WHERE id=?;",
    "UPDATE appFileRefs SET fileID=?1 WHERE fileID=?2 AND appID NOT IN (SELECT appID FROM appFileRefs WHERE "
    "fileID=?1);",
    // The installer's files of its process, through its references of the same user (?5).
    "INSERT INTO appFileRefs (fileID, appID, uid, charge) SELECT files.id, ?1, ?5, ?6 + ?7 * "
    "length(CAST(files.path AS BLOB)) FROM files JOIN appFileRefs ON appFileRefs.fileID=files.id AND "
    "appFileRefs.appID=?2 AND appFileRefs.uid IS ?5 WHERE files.pid=?3 AND files.id!=?4;",
    "SELECT DISTINCT appPath FROM apps WHERE ?1 = 0 OR EXISTS (SELECT 1 FROM appFileRefs WHERE "
    "appID=apps.id AND (uid IS NULL OR uid = 0 OR uid = ?1))",
    // One row per file: the type of the first reference the viewer may see.
    "SELECT files.path, files.id, appFileRefs.type, min(appFileRefs.id) FROM files JOIN appFileRefs ON "
    "fileID=files.id AND appID=?1 WHERE (?2 = 0 OR appFileRefs.uid IS NULL OR appFileRefs.uid = 0 OR "
    "appFileRefs.uid = ?2) GROUP BY files.id",
    "SELECT DISTINCT files.path FROM files JOIN appFileRefs ON fileID=files.id AND appID=?1 WHERE (?2 = 0 "
    "OR appFileRefs.uid IS NULL OR appFileRefs.uid = 0 OR appFileRefs.uid = ?2)",
    "BEGIN IMMEDIATE;",
    "END;",
    "VACUUM",
    // Free pages are reused before the file grows: only the pages in use count.
    "SELECT (p.page_count - f.freelist_count) * s.page_size, s.page_size FROM pragma_page_count() AS p, "
    "pragma_freelist_count() AS f, pragma_page_size() AS s",
    "SELECT path FROM files WHERE path >= ? AND path < ?",
    "INSERT INTO gaps (start, end, folders, allFolders) VALUES(?,?,?,?);",
    "ROLLBACK;",
    "SELECT charge FROM shares WHERE uid=?",
};

// Set when a statement of this thread found the volume full (SQLITE_FULL); the writer clears
// it before a batch and looks at it afterwards.
thread_local bool t_volumeFull = false;

int noteFull(int result)
{
    if (result == SQLITE_FULL)
        t_volumeFull = true;
    return result;
}

// One use of a prepared statement: bind, step, read; reset when it goes, so that no
// statement stays in progress (which would keep VACUUM from running). The texts bound are
// kept for the use's length, so that SQLite reads them where they are.
class Statement
{
public:
    explicit Statement(sqlite3_stmt* statement) : m_statement(statement) {}
    ~Statement()
    {
        if (m_statement) {
            sqlite3_reset(m_statement);
            sqlite3_clear_bindings(m_statement);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return m_statement != nullptr; }

    Statement& bind(int index, qint64 value)
    {
        if (m_statement)
            sqlite3_bind_int64(m_statement, index, value);
        return *this;
    }
    // A null string binds NULL, which equals nothing.
    Statement& bind(int index, const QString& value)
    {
        if (!m_statement)
            return *this;
        if (value.isNull()) {
            sqlite3_bind_null(m_statement, index);
        } else if (index >= 1 && index <= int(m_texts.size())) {
            QByteArray& text = m_texts[std::size_t(index - 1)];
            text = value.toUtf8();
            sqlite3_bind_text(m_statement, index, text.constData(), int(text.size()), SQLITE_STATIC);
        } else {
            const QByteArray text = value.toUtf8();
            sqlite3_bind_text(m_statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        return *this;
    }
    // A user's uid; kNoUid binds NULL (nobody's).
    Statement& bindUid(int index, uid_t uid)
    {
        if (m_statement && uid == VTRLQueueEntry::kNoUid)
            sqlite3_bind_null(m_statement, index);
        else
            bind(index, qint64(uid));
        return *this;
    }
    // The next row; false at the end or on an error.
    bool next() { return m_statement && noteFull(sqlite3_step(m_statement)) == SQLITE_ROW; }
    // Runs a statement that answers no rows; true when it succeeded.
    bool run()
    {
        if (!m_statement)
            return false;
        int result;
        while ((result = noteFull(sqlite3_step(m_statement))) == SQLITE_ROW) {
        }
        return result == SQLITE_DONE;
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    bool isNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
    // The first column of the last row, as a row id; kNoID when there is none.
    qint64 lastID()
    {
        qint64 id = VTRLController::kNoID;
        while (next())
            id = integer(0);
        return id;
    }
    QString text(int column) const
    {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement, column)) : QString();
    }

private:
    sqlite3_stmt* m_statement;
    // Declared after the statement: the destructor's reset comes before they go.
    std::array<QByteArray, 4> m_texts;
};

QString lastComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// The end of the range of paths below `path`: "/" is followed by "0".
QString belowStart(const QString& path)
{
    return path + u'/';
}
QString belowEnd(const QString& path)
{
    return path + u'0';
}

bool isAtOrBelow(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(belowStart(folder));
}

// One look at the item itself: a link to a folder is no folder.
bool isFolderItself(const QString& path)
{
    struct stat info
    {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isWrite(std::int32_t type)
{
    return type == VTRLQueueEntry::Record::kFileCreated || type == VTRLQueueEntry::Record::kContentModified ||
           type == VTRLQueueEntry::Record::kContentsExchanged ||
           type == VTRLQueueEntry::Record::kFolderCreated;
}

void execute(sqlite3* database, const char* sql)
{
    if (database)
        noteFull(sqlite3_exec(database, sql, nullptr, nullptr, nullptr));
}

} // namespace

// The statements prepared per thread: two queries of the service run on the main thread
// while the writer uses its own. Each thread keeps its own statements of the open
// connection at hand (a set of statements is known by a number that no other set gets).
struct VTRLController::PreparedStatements
{
    static inline std::atomic<quint64> lastGeneration{0};
    const quint64 generation = ++lastGeneration;
    std::mutex lock;
    std::map<std::pair<std::thread::id, int>, sqlite3_stmt*> statements;

    void finalizeAll()
    {
        const std::lock_guard guard(lock);
        for (auto& [key, statement] : statements)
            sqlite3_finalize(statement);
        statements.clear();
    }
};

// The archive volume's prefix and the console user, looked up once for a whole batch.
class VTRLController::BatchArchivePrefix
{
public:
    explicit BatchArchivePrefix(VTRLController& controller) : m_controller(controller)
    {
        const std::lock_guard guard(m_controller.databaseAndCacheLock);
        m_controller.m_batchArchivePrefix = archiveVolumePrefix();
        m_controller.m_batchConsoleUid = platform::consoleUserID();
    }
    ~BatchArchivePrefix()
    {
        const std::lock_guard guard(m_controller.databaseAndCacheLock);
        m_controller.m_batchArchivePrefix = QString();
        m_controller.m_batchConsoleUid = VTRLQueueEntry::kNoUid;
    }
    BatchArchivePrefix(const BatchArchivePrefix&) = delete;
    BatchArchivePrefix& operator=(const BatchArchivePrefix&) = delete;

private:
    VTRLController& m_controller;
};

// Charges the rows added while it lives to a user (under databaseAndCacheLock).
class VTRLController::ChargeTo
{
public:
    ChargeTo(VTRLController& controller, uid_t uid)
        : m_controller(controller), m_before(std::exchange(controller.m_chargedUid, uid))
    {}
    ~ChargeTo() { m_controller.m_chargedUid = m_before; }
    ChargeTo(const ChargeTo&) = delete;
    ChargeTo& operator=(const ChargeTo&) = delete;

private:
    VTRLController& m_controller;
    uid_t m_before;
};

// A batch's rows that are still only in memory: paths without a row in the store to which
// the batch's events so far, applied in order, would have given one row (with the pid and
// the event type of its first write) and one reference, from one application and user. That
// application's further writes to the path for that user cost nothing, a rename of the path moves the row
// in memory, a deletion drops it; the rows left are written at the end. Before an event is
// applied to the store as it stands, the rows it could see or change are written first, so
// that the store ends as if every event had been applied in order. Under
// databaseAndCacheLock, inside the batch's transaction.
class VTRLController::BatchFold
{
public:
    explicit BatchFold(VTRLController& controller) : m_controller(controller) {}
    BatchFold(const BatchFold&) = delete;
    BatchFold& operator=(const BatchFold&) = delete;

    void apply(const VTRLQueueEntry& entry)
    {
        VTRLController& c = m_controller;
        const ChargeTo charged(c, entry.causingUid());
        const QString& application = entry.applicationPath();
        const uid_t uid = entry.causingUid();
        const Charge& charge = chargeOf(application);
        // An installer's event links files by its process: every row must be in the store.
        if (charge.installer) {
            writeAll();
            c.commitEntry(entry);
            return;
        }
        // As isUnchargedEntry() says, with the application's names looked up once.
        const bool uncharged = application.isNull() ||
                               (charge.hidden || entry.currentFilePath().contains(QLatin1String(".app/")));
        const std::int32_t type = entry.eventType();
        if (isWrite(type)) {
            if (uncharged)
                return; // no row, no reference, no application looked up
            const QString& path = entry.currentFilePath();
            const auto held = m_rows.find(path);
            if (held != m_rows.end()) {
                if (held->application == application && held->uid == uid)
                    return;
                write(held);
                c.commitEntry(entry);
                return;
            }
            const qint64 applicationID = c.fetchOrInsertApplicationIDForPath(application);
            if (applicationID == kNoID) {
                c.commitEntry(entry);
                return;
            }
            if (const qint64 recorded = c.fetchFileIDForPath(path); recorded != kNoID) {
                c.fetchOrInsertReferenceIDForApplicationID(applicationID, recorded, type);
                return;
            }
            hold(path, Row{application, applicationID, entry.processID(), type, uid});
            m_applications.insert(application);
            return;
        }
        if (type == VTRLQueueEntry::Record::kItemDeleted) {
            const QString& path = entry.firstArgument();
            if (path.isEmpty())
                return; // deletes nothing
            // The application's removal takes the files that only it references.
            if (m_applications.contains(path))
                writeAll();
            // What the deletion takes, at and below the path, the store never sees.
            m_rows.remove(path);
            dropBelow(path);
            c.commitEntry(entry);
            return;
        }
        if (type == VTRLQueueEntry::Record::kItemRenamed) {
            const QString& source = entry.firstArgument();
            const QString& destination = entry.secondArgument();
            const bool isFolder = isFolderItself(destination);
            // A folder's rename moves every row below it.
            if (isFolder) {
                writeAll();
                c.commitEntry(entry, isFolder);
                return;
            }
            const auto held = m_rows.find(source);
            if (held == m_rows.end() || held->application != application || held->uid != uid ||
                source == destination || uncharged) {
                write(source);
                write(destination);
                c.commitEntry(entry, isFolder);
                return;
            }
            c.fetchOrInsertApplicationIDForPath(application);
            const Row row = *held;
            m_rows.erase(held);
            write(destination);
            const qint64 recorded = c.fetchFileIDForPath(destination);
            if (recorded == kNoID)
                hold(destination, row);
            else // the held row's reference joins the recorded row's, as a move of references would
                c.fetchOrInsertReferenceIDForApplicationID(row.applicationID, recorded, row.type);
            return;
        }
        c.commitEntry(entry);
    }

    // Writes every row still held.
    void writeAll()
    {
        // In the order of their paths: each index on the paths then grows at few places, whose
        // pages stay in the cache.
        std::vector<Rows::const_iterator> rows;
        rows.reserve(std::size_t(m_rows.size()));
        for (auto held = m_rows.cbegin(); held != m_rows.cend(); ++held)
            rows.push_back(held);
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.key() < b.key(); });
        for (const Rows::const_iterator& held : rows)
            writeRow(held.key(), *held);
        m_rows.clear();
        m_folders.clear();
    }

private:
    struct Row
    {
        QString application;
        qint64 applicationID;
        std::int32_t pid;
        std::int32_t type;
        uid_t uid;
    };
    using Rows = QHash<QString, Row>;
    // What an application's name says about its events.
    struct Charge
    {
        QString application;
        bool installer = false;
        bool hidden = false; // hidden and no installer: its events are charged to nobody
    };

    const Charge& chargeOf(const QString& application)
    {
        // A batch's events come from few applications, in runs.
        if (m_charge && m_charge->application == application)
            return *m_charge;
        Charge charge{application};
        if (!application.isNull()) {
            const QString name = lastComponent(application);
            charge.installer = m_controller.installers.contains(name);
            charge.hidden = !charge.installer && m_controller.hiddenApplications.contains(name);
        }
        m_charge = std::move(charge);
        return *m_charge;
    }

    void hold(const QString& path, const Row& row)
    {
        m_rows.insert(path, row);
        // Every folder above a held row is in m_folders: a folder found there has its own.
        for (qsizetype slash = path.lastIndexOf(u'/'); slash > 0; slash = path.lastIndexOf(u'/', slash - 1)) {
            QString folder = path.left(slash);
            if (m_folders.contains(folder))
                break;
            m_folders.insert(std::move(folder));
        }
    }

    // Drops the held rows below a folder (when any row was held below it).
    void dropBelow(const QString& path)
    {
        if (!m_folders.contains(path))
            return;
        const QString below = belowStart(path);
        m_rows.removeIf([&below](const Rows::iterator& it) { return it.key().startsWith(below); });
        m_folders.removeIf([&](const QString& folder) { return folder == path || folder.startsWith(below); });
    }

    void write(const QString& path)
    {
        const auto held = m_rows.find(path);
        if (held != m_rows.end())
            write(held);
    }
    // As the first write would have: the row, then its reference, each while there is room.
    void write(Rows::iterator held)
    {
        writeRow(held.key(), *held);
        m_rows.erase(held);
    }
    void writeRow(const QString& path, const Row& row)
    {
        VTRLController& c = m_controller;
        const ChargeTo charged(c, row.uid);
        const qint64 fileID = c.insertFileIDForPath(path, row.pid);
        if (fileID != kNoID)
            c.insertReferenceForApplicationID(row.applicationID, fileID, row.type);
    }

    VTRLController& m_controller;
    Rows m_rows;
    // Every folder above a held row (and maybe above rows no longer held).
    QSet<QString> m_folders;
    // The applications of every row held in this batch.
    QSet<QString> m_applications;
    std::optional<Charge> m_charge;
};

const QString VTRLController::kDatabaseCleaningDateKey =
    QString::fromLatin1(VTRLDaemonPreferences::kDatabaseCleaningDateKey);

const QStringList VTRLController::kCleanedApplications{
    QStringLiteral("/Applications/Utilities/Disk Utility.app"),
    QStringLiteral("/System/Library/CoreServices/Finder.app"),
    QStringLiteral("/System/Library/CoreServices/Installer.app"),
    QStringLiteral("/Applications/Utilities/Console.app"),
    QStringLiteral("/Applications/Utilities/SuperDuper!.app"),
    QStringLiteral("/Applications/SuperDuper!.app"),
    QStringLiteral("/Applications/Carbon Copy Cloner.app"),
    QStringLiteral("/Applications/Utilities/Carbon Copy Cloner.app"),
};

QString VTRLController::databasePath()
{
    return VTRLDaemonManager::databaseFileURL().toLocalFile();
}

QString VTRLController::archiveVolumePrefix()
{
    return platform::volumesFolder() + QStringLiteral("/VantrelArchive");
}

std::size_t VTRLController::maxQueuedEntries()
{
    const std::size_t entries = g_maxQueuedEntries.load();
    return entries > 0 ? entries : kMaxQueuedEntries;
}

void VTRLController::setMaxQueuedEntries(std::size_t entries)
{
    g_maxQueuedEntries.store(entries);
}

std::size_t VTRLController::maxEventBytes()
{
    const std::size_t bytes = g_maxEventBytes.load();
    return bytes > 0 ? bytes : kMaxEventBytes;
}

void VTRLController::setMaxEventBytes(std::size_t bytes)
{
    g_maxEventBytes.store(bytes);
}

void VTRLController::setBatchFolding(bool on)
{
    g_batchFolding.store(on);
}

qint64 VTRLController::maxDatabaseBytes()
{
    const qint64 bytes = g_maxDatabaseBytes.load();
    return bytes > 0 ? bytes : kMaxDatabaseBytes;
}

void VTRLController::setMaxDatabaseBytes(qint64 bytes)
{
    g_maxDatabaseBytes.store(bytes > 0 ? bytes : 0);
}

qint64 VTRLController::databaseBytesInUse()
{
    const std::lock_guard guard(databaseAndCacheLock);
    Statement size(prepared(BytesInUse));
    if (!size.next())
        return -1;
    m_bytesCounted = {size.integer(0), size.integer(1), sqlite3_total_changes64(database)};
    return m_bytesCounted->bytes;
}

bool VTRLController::databaseHasRoom()
{
    return hasRoomFor(VTRLQueueEntry::kNoUid);
}

qint64 VTRLController::shareOfUid(uid_t uid)
{
    return uid == 0 ? maxDatabaseBytes() / 2 : maxDatabaseBytes() / 4;
}

qint64 VTRLController::chargeOfUid(uid_t uid)
{
    const std::lock_guard guard(databaseAndCacheLock);
    if (uid == VTRLQueueEntry::kNoUid)
        return 0;
    Statement charge(prepared(ChargeOfUid));
    charge.bind(1, qint64(uid));
    return charge.next() ? charge.integer(0) : 0;
}

bool VTRLController::hasRoomFor(uid_t uid)
{
    const std::lock_guard guard(databaseAndCacheLock);
    if (!database)
        return false;
    // The most one row's change can add to a charge: a reference to a file of the longest path.
    constexpr qint64 mostCharge = kChargePerReference + kChargePerPathByte * PATH_MAX;
    const uid_t console =
        m_batchConsoleUid != VTRLQueueEntry::kNoUid ? m_batchConsoleUid : platform::consoleUserID();
    // What root's and the console user's shares still hold for them, except the asker's own.
    const auto keptForOthers = [&](const QHash<uid_t, qint64>& charges) {
        qint64 kept = 0;
        if (uid == VTRLQueueEntry::kNoUid)
            return kept;
        for (const uid_t served : {uid_t(0), console}) {
            if (served == uid || (served == console && console == 0))
                continue;
            kept += std::max<qint64>(0, shareOfUid(served) - charges.value(served));
        }
        return kept;
    };
    const auto ownRoom = [&](const QHash<uid_t, qint64>& charges, qint64 changes) {
        return uid == VTRLQueueEntry::kNoUid ||
               charges.value(uid) + (changes + 1) * mostCharge <= shareOfUid(uid);
    };
    // Far enough below the cap and the share that even the worst rows changed since the last
    // counts, and the one to come, stay below them: room, as counts now would say. (Charges
    // counted earlier are at most what they are now, so the part kept for others is at least
    // what it is now.)
    if (m_bytesCounted && m_chargesCounted) {
        const qint64 changes = sqlite3_total_changes64(database) - m_bytesCounted->changes;
        const qint64 chargeChanges = sqlite3_total_changes64(database) - m_chargesCounted->changes;
        const qint64 most = m_bytesCounted->pageSize * kMostPagesPerRowChange;
        const bool counted = m_chargesCounted->charges.contains(uid == VTRLQueueEntry::kNoUid ? 0 : uid) &&
                             m_chargesCounted->charges.contains(console);
        if (counted && changes >= 0 && chargeChanges >= 0 &&
            ownRoom(m_chargesCounted->charges, chargeChanges) &&
            m_bytesCounted->bytes + (changes + 1) * most + keptForOthers(m_chargesCounted->charges) <
                maxDatabaseBytes()) {
            m_databaseFullLogged.store(false);
            return true;
        }
    }
    const qint64 used = databaseBytesInUse();
    ChargesCounted counted{{}, sqlite3_total_changes64(database)};
    for (const uid_t who : {uid_t(0), console, uid == VTRLQueueEntry::kNoUid ? uid_t(0) : uid})
        counted.charges.insert(who, chargeOfUid(who));
    m_chargesCounted = counted;
    const bool storeRoom = used >= 0 && used + keptForOthers(counted.charges) < maxDatabaseBytes();
    // Said once each time the store fills up, not once per refused row.
    if (!storeRoom && used >= 0 && !m_databaseFullLogged.exchange(true))
        platform::systemLog(
            QStringLiteral("VantrelDaemon: the record holds %1 bytes, at its cap but for what is kept "
                           "for root and the console user; nothing else is recorded until it is cleaned "
                           "or renewed")
                .arg(used));
    if (storeRoom)
        m_databaseFullLogged.store(false);
    return storeRoom && ownRoom(counted.charges, 0);
}

sqlite3_stmt* VTRLController::prepared(int which)
{
    if (!database || !m_statements || which < 0 || which >= SqlCount)
        return nullptr;
    thread_local struct
    {
        quint64 generation = 0;
        std::array<sqlite3_stmt*, SqlCount> statements{};
    } atHand;
    if (atHand.generation != m_statements->generation) {
        atHand.generation = m_statements->generation;
        atHand.statements.fill(nullptr);
    }
    if (sqlite3_stmt* const statement = atHand.statements[std::size_t(which)])
        return statement;
    const std::lock_guard guard(m_statements->lock);
    sqlite3_stmt*& statement = m_statements->statements[{std::this_thread::get_id(), which}];
    if (!statement &&
        sqlite3_prepare_v2(database, kStatements[which], -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        statement = nullptr;
    }
    atHand.statements[std::size_t(which)] = statement;
    return statement;
}

void VTRLController::openDatabase()
{
    const QString path = databasePath();
    const QString folder = QFileInfo(path).path();
    bool isNew;
    if (!QFileInfo(folder).isDir()) {
        QDir().mkpath(QFileInfo(folder).path());
        ::mkdir(QFile::encodeName(folder).constData(), S_IRWXU);
        isNew = true;
    } else {
        isNew = !QFileInfo::exists(path);
    }
    // The record's own folder is root's alone, whatever made it (an older version, the
    // installation); an earlier layout's folder, which holds the daemon's application too,
    // is left as it is.
    if (folder == VTRLDaemonManager::databaseFolderURL().toLocalFile()) {
        const int folderDescriptor =
            ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat status
        {};
        if (folderDescriptor >= 0 && ::fstat(folderDescriptor, &status) == 0 &&
            status.st_uid == ::geteuid() && (status.st_mode & 07777) != S_IRWXU)
            ::fchmod(folderDescriptor, S_IRWXU);
        if (folderDescriptor >= 0)
            ::close(folderDescriptor);
    }

    m_statements = std::make_shared<PreparedStatements>();
    m_bytesCounted.reset();
    m_chargesCounted.reset();
    sqlite3* connection = nullptr;
    // Every use of the connection is under databaseAndCacheLock: SQLite's own lock around
    // each call would only be taken again.
    const int opened =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &connection,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (opened != SQLITE_OK) {
        sqlite3_close(connection);
        database = nullptr;
        return;
    }
    database = connection;
    // Another connection reading the file (a backup, an inspection) holds the commit of a
    // batch off for a moment; without a wait the commit would fail and leave the batch's
    // transaction open, unseen by anyone else, until the next batch.
    sqlite3_busy_timeout(connection, kBusyTimeoutMs);

    // The record names every user's files: only its owner reads it. SQLite gives its
    // journal the database's mode.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor >= 0) {
        ::fchmod(descriptor, S_IRUSR | S_IWUSR);
        ::close(descriptor);
    }
    // A file system that takes no attributes leaves the database as it is.
    platform::ExtendedAttributes::set(path, QString::fromLatin1(kBackupExcludeAttribute),
                                      QByteArray(kBackupExcludeValue));

    if (isNew) {
        for (const char* sql : kCreateTables)
            execute(database, sql);
    } else {
        // Fails on a database that has the column already.
        execute(database, kAddReferenceType);
    }
    for (const char* sql : kAddReferenceCause)
        execute(database, sql);
    for (const char* sql : kEveryOpen)
        execute(database, sql);
}

void VTRLController::closeDatabase()
{
    if (m_statements)
        m_statements->finalizeAll();
    if (database)
        sqlite3_close(database);
    database = nullptr;
}

qint64 VTRLController::fetchApplicationIDForPath(const QString& path)
{
    const std::lock_guard guard(databaseAndCacheLock);
    if (path.isNull())
        return kNoID;
    return Statement(prepared(FetchApplicationID)).bind(1, path).lastID();
}

qint64 VTRLController::fetchOrInsertApplicationIDForPath(const QString& path)
{
    const std::lock_guard guard(databaseAndCacheLock);
    if (path.startsWith(m_batchArchivePrefix.isNull() ? archiveVolumePrefix() : m_batchArchivePrefix))
        return kNoID;
    const auto cached = pathToApplicationIDMap.constFind(path);
    if (cached != pathToApplicationIDMap.cend())
        return *cached;
    if (path.isNull())
        return kNoID;
    qint64 id = fetchApplicationIDForPath(path);
    if (id == kNoID) {
        if (!hasRoomFor(m_chargedUid))
            return kNoID;
        Statement insert(prepared(InsertApplication));
        if (!insert.bind(1, path).run())
            return kNoID;
        id = sqlite3_last_insert_rowid(database);
    }
    pathToApplicationIDMap.insert(path, id);
    return id;
}

qint64 VTRLController::fetchFileIDForPath(const QString& path)
{
    const std::lock_guard guard(databaseAndCacheLock);
    return Statement(prepared(FetchFileID)).bind(1, path).lastID();
}

qint64 VTRLController::insertFileIDForPath(const QString& path, qint64 pid)
{
    const std::lock_guard guard(databaseAndCacheLock);
    if (!hasRoomFor(m_chargedUid))
        return kNoID;
    Statement insert(prepared(InsertFile));
    if (!insert.bind(1, path).bind(2, pid).run())
        return kNoID;
    return sqlite3_last_insert_rowid(database);
}

qint64 VTRLController::fetchOrInsertFileIDForPath(const QString& path, qint64 pid)
{
    const qint64 id = fetchFileIDForPath(path);
    return id != kNoID ? id : insertFileIDForPath(path, pid);
}

qint64 VTRLController::insertReferenceForApplicationID(qint64 applicationID, qint64 fileID)
{
    const std::lock_guard guard(databaseAndCacheLock);
    if (!hasRoomFor(m_chargedUid))
        return kNoID;
    Statement insert(prepared(InsertReference));
    if (!insert.bind(1, applicationID)
             .bind(2, fileID)
             .bindUid(3, m_chargedUid)
             .bind(4, kChargePerReference)
             .bind(5, kChargePerPathByte)
             .run())
        return kNoID;
    return sqlite3_last_insert_rowid(database);
}

qint64 VTRLController::insertReferenceForApplicationID(qint64 applicationID, qint64 fileID, qint64 eventType)
{
    const std::lock_guard guard(databaseAndCacheLock);
    if (!hasRoomFor(m_chargedUid))
        return kNoID;
    Statement insert(prepared(InsertTypedReference));
    if (!insert.bind(1, applicationID)
             .bind(2, fileID)
             .bindUid(3, m_chargedUid)
             .bind(4, kChargePerReference)
             .bind(5, kChargePerPathByte)
             .bind(6, eventType)
             .run())
        return kNoID;
    return sqlite3_last_insert_rowid(database);
}

qint64 VTRLController::fetchOrInsertReferenceIDForApplicationID(qint64 applicationID, qint64 fileID,
                                                                qint64 eventType)
{
    const std::lock_guard guard(databaseAndCacheLock);
    if (applicationID == kNoID)
        return kNoID;
    if (fileID != kNoID) {
        const qint64 id = Statement(prepared(FetchReference))
                              .bind(1, applicationID)
                              .bind(2, fileID)
                              .bindUid(3, m_chargedUid)
                              .lastID();
        if (id != kNoID)
            return id;
    }
    return eventType == -1 ? insertReferenceForApplicationID(applicationID, fileID)
                           : insertReferenceForApplicationID(applicationID, fileID, eventType);
}

qint64 VTRLController::referenceCountForFileID(qint64 fileID)
{
    const std::lock_guard guard(databaseAndCacheLock);
    Statement count(prepared(ReferenceCount));
    count.bind(1, fileID);
    return count.next() ? count.integer(0) : 0;
}

QStringList VTRLController::fetchRelatedApplicationsForFileID(qint64 fileID, uid_t viewer)
{
    const std::lock_guard guard(databaseAndCacheLock);
    QStringList applications;
    Statement related(prepared(RelatedApplications));
    related.bind(1, fileID).bind(2, qint64(viewer));
    while (related.next()) {
        const QString path = related.text(0);
        if (!path.isNull() && !hiddenApplications.contains(lastComponent(path)))
            applications.append(path);
    }
    return applications;
}

void VTRLController::insertInstallerFileReferencesForEntry(const VTRLQueueEntry& entry)
{
    const std::lock_guard guard(databaseAndCacheLock);
    const QString application = entry.applicationPath();
    if (application.isNull() || !installers.contains(lastComponent(application)))
        return;
    const QString current = entry.currentFilePath();
    const qsizetype bundleEnd = current.indexOf(QLatin1String(".app/"));
    const QString installed = bundleEnd >= 0 ? current.left(bundleEnd + 4) : current;

    const ChargeTo charged(*this, entry.causingUid());
    const qint64 installedID = fetchOrInsertApplicationIDForPath(installed);
    const qint64 installerID = fetchOrInsertApplicationIDForPath(application);
    if (installedID < 0 || installerID < 0)
        return;
    const QString pid = QString::number(entry.processID());
    QSet<qint64>& linked = installerToApplicationsMap[pid];
    if (linked.contains(installedID))
        return;
    const qint64 fileID = fetchOrInsertFileIDForPath(installed, entry.processID());
    fetchOrInsertReferenceIDForApplicationID(installerID, fileID, -1);
    if (!hasRoomFor(entry.causingUid()))
        return;
    Statement link(prepared(LinkInstallerFiles));
    link.bind(1, installedID)
        .bind(2, installerID)
        .bind(3, qint64(entry.processID()))
        .bind(4, fileID)
        .bindUid(5, entry.causingUid())
        .bind(6, kChargePerReference)
        .bind(7, kChargePerPathByte)
        .run();
    linked.insert(installedID);
}

void VTRLController::removeApplication(qint64 applicationID)
{
    std::vector<qint64> referenced;
    {
        Statement files(prepared(FileIDsOfApplication));
        files.bind(1, applicationID);
        while (files.next())
            if (const qint64 id = files.integer(0))
                referenced.push_back(id);
    }
    for (const qint64 id : referenced) {
        if (referenceCountForFileID(id) == 1)
            Statement(prepared(DeleteFile)).bind(1, id).run();
        Statement(prepared(DeleteReference)).bind(1, id).bind(2, applicationID).run();
    }
    Statement(prepared(DeleteApplication)).bind(1, applicationID).run();
}

void VTRLController::deleteEntryWithApplicationPath(const QString& path)
{
    const std::lock_guard guard(databaseAndCacheLock);
    Statement(prepared(Begin)).run();
    const qint64 applicationID = fetchApplicationIDForPath(path);

    std::vector<qint64> below;
    {
        Statement files(prepared(FilesBelow));
        files.bind(1, belowStart(path)).bind(2, belowEnd(path));
        while (files.next())
            if (const qint64 id = files.integer(0))
                below.push_back(id);
    }
    for (const qint64 id : below)
        if (referenceCountForFileID(id) == 0)
            Statement(prepared(DeleteFile)).bind(1, id).run();

    removeApplication(applicationID);
    Statement(prepared(End)).run();
    pathToApplicationIDMap.remove(path);
}

bool VTRLController::isUnchargedEntry(const VTRLQueueEntry& entry) const
{
    const QString& application = entry.applicationPath();
    if (application.isNull())
        return true;
    const QString name = lastComponent(application);
    if (hiddenApplications.contains(name))
        return !installers.contains(name);
    return entry.currentFilePath().contains(QLatin1String(".app/"));
}

void VTRLController::commitEntry(const VTRLQueueEntry& entry)
{
    commitEntry(entry, std::nullopt);
}

void VTRLController::commitEntry(const VTRLQueueEntry& entry, std::optional<bool> renamedIsFolder)
{
    const QString application = entry.applicationPath();
    const QString current = entry.currentFilePath();
    const bool skipped = isUnchargedEntry(entry);

    const std::lock_guard guard(databaseAndCacheLock);
    const ChargeTo charged(*this, entry.causingUid());
    switch (entry.eventType()) {
    case VTRLQueueEntry::Record::kFileCreated:
    case VTRLQueueEntry::Record::kContentModified:
    case VTRLQueueEntry::Record::kContentsExchanged:
    case VTRLQueueEntry::Record::kFolderCreated: {
        if (skipped)
            return;
        const qint64 applicationID = fetchOrInsertApplicationIDForPath(application);
        const qint64 recorded = fetchFileIDForPath(current);
        const qint64 fileID = recorded != kNoID ? recorded : insertFileIDForPath(current, entry.processID());
        // A row just added has no reference yet: nothing to look for.
        if (recorded == kNoID && fileID != kNoID && applicationID != kNoID)
            insertReferenceForApplicationID(applicationID, fileID, entry.eventType());
        else
            fetchOrInsertReferenceIDForApplicationID(applicationID, fileID, entry.eventType());
        insertInstallerFileReferencesForEntry(entry);
        return;
    }
    case VTRLQueueEntry::Record::kItemDeleted: {
        const QString deleted = entry.firstArgument();
        // No path: the range below it would hold every path.
        if (deleted.isEmpty())
            return;
        std::vector<qint64> files;
        if (const qint64 id = fetchFileIDForPath(deleted); id != kNoID)
            files.push_back(id);
        {
            Statement below(prepared(FilesBelow));
            below.bind(1, belowStart(deleted)).bind(2, belowEnd(deleted));
            while (below.next())
                files.push_back(below.integer(0));
        }
        for (const qint64 id : files) {
            Statement(prepared(DeleteReferencesOfFile)).bind(1, id).run();
            Statement(prepared(DeleteFile)).bind(1, id).run();
        }
        const qint64 applicationID = fetchApplicationIDForPath(deleted);
        pathToApplicationIDMap.remove(deleted);
        if (applicationID == kNoID)
            return;
        removeApplication(applicationID);
        return;
    }
    case VTRLQueueEntry::Record::kItemRenamed: {
        const QString source = entry.firstArgument();
        const QString destination = entry.secondArgument();
        const bool isFolder = renamedIsFolder ? *renamedIsFolder : isFolderItself(destination);
        const qint64 applicationID = fetchOrInsertApplicationIDForPath(application);
        const qint64 s = fetchFileIDForPath(source);
        const qint64 d = fetchFileIDForPath(destination);

        if (isFolder && !source.isEmpty()) {
            // Every cached id at or below either name may now name another row, or none:
            // the cache refills from the table.
            for (auto it = pathToApplicationIDMap.begin(); it != pathToApplicationIDMap.end();) {
                if (isAtOrBelow(it.key(), source) || isAtOrBelow(it.key(), destination))
                    it = pathToApplicationIDMap.erase(it);
                else
                    ++it;
            }
            if (const qint64 replaced = fetchApplicationIDForPath(destination); replaced != kNoID) {
                Statement(prepared(DeleteReferencesOfApplication)).bind(1, replaced).run();
                Statement(prepared(DeleteApplication)).bind(1, replaced).run();
            }
            Statement(prepared(RenameApplication)).bind(1, destination).bind(2, source).run();
            for (const int which : {MoveApplicationsBelow, MoveFilesBelow})
                Statement(prepared(which))
                    .bind(1, destination)
                    .bind(2, source)
                    .bind(3, belowStart(source))
                    .bind(4, belowEnd(source))
                    .run();
        }

        if (s == kNoID && d == kNoID) {
            if (skipped)
                return;
            const qint64 fileID = insertFileIDForPath(destination, entry.processID());
            insertReferenceForApplicationID(applicationID, fileID);
        } else if (s == kNoID) {
            if (skipped)
                return;
            fetchOrInsertReferenceIDForApplicationID(applicationID, d, VTRLQueueEntry::Record::kItemRenamed);
        } else if (d == kNoID) {
            Statement(prepared(RenameFile)).bind(1, destination).bind(2, s).run();
            if (skipped)
                return;
            fetchOrInsertReferenceIDForApplicationID(applicationID, s, VTRLQueueEntry::Record::kItemRenamed);
        } else {
            Statement(prepared(MoveReferences)).bind(1, d).bind(2, s).run();
            Statement(prepared(DeleteReferencesOfFile)).bind(1, s).run();
            Statement(prepared(DeleteFile)).bind(1, s).run();
            if (skipped)
                return;
            fetchOrInsertReferenceIDForApplicationID(applicationID, d, -1);
        }
        insertInstallerFileReferencesForEntry(entry);
        return;
    }
    default:
        return;
    }
}

bool VTRLController::commitEntries(const std::vector<std::shared_ptr<VTRLQueueEntry>>& entries)
{
    if (entries.empty())
        return true;
    const std::lock_guard batch(databaseLock);
    t_volumeFull = false;
    const BatchArchivePrefix prefix(*this);
    {
        const std::lock_guard guard(databaseAndCacheLock);
        Statement(prepared(Begin)).run();
    }
    // The first application of each process in this batch, with its user, in the order first
    // seen.
    struct ProcessApplication
    {
        QString pid;
        QString application;
        uid_t uid;
    };
    std::vector<ProcessApplication> applicationOfProcess;
    QSet<std::int32_t> seenProcesses;
    BatchFold fold(*this);
    for (const std::shared_ptr<VTRLQueueEntry>& entry : entries) {
        {
            const std::lock_guard guard(databaseAndCacheLock);
            if (g_batchFolding.load())
                fold.apply(*entry);
            else
                commitEntry(*entry);
        }
        if (entry->eventType() != VTRLQueueEntry::Record::kItemDeleted &&
            !entry->applicationPath().isNull()) {
            if (!seenProcesses.contains(entry->processID())) {
                seenProcesses.insert(entry->processID());
                applicationOfProcess.push_back(
                    {QString::number(entry->processID()), entry->applicationPath(), entry->causingUid()});
            }
        }
        if (entry->wasHandedOver())
            continue;
        entry->setHandedOver();
        const QList<QVariantMap> trashed = applicationsMovedToTrash(*entry);
        if (!trashed.isEmpty())
            openTrashWindowForApplications(trashed);
    }

    const std::lock_guard guard(databaseAndCacheLock);
    fold.writeAll();
    for (const auto& [pid, application, uid] : applicationOfProcess) {
        const auto installed = installerToApplicationsMap.constFind(pid);
        if (installed == installerToApplicationsMap.cend() || !hasRoomFor(uid))
            continue;
        const qint64 installerID = fetchApplicationIDForPath(application);
        QStringList matches;
        for (const qint64 id : *installed)
            matches.append(QStringLiteral("installedapps.id=%1").arg(id));
        // Only numbers go into this text. The links are the installer's user's, made through
        // its references.
        const QString user = uid == VTRLQueueEntry::kNoUid ? QStringLiteral("NULL") : QString::number(uid);
        const QString sql =
            QStringLiteral("INSERT INTO appFileRefs (fileID, appID, uid, charge) ") +
            QStringLiteral(
                "SELECT files.id, installedapps.id, %1, %2 + %3 * length(CAST(files.path AS BLOB)) "
                "FROM files ")
                .arg(user)
                .arg(kChargePerReference)
                .arg(kChargePerPathByte) +
            QStringLiteral("JOIN apps AS installedapps ON (") + matches.join(QStringLiteral(" OR ")) +
            QStringLiteral(") ") +
            QStringLiteral("LEFT JOIN appFileRefs AS alreadyexistingref ON "
                           "alreadyexistingref.fileID=files.id AND "
                           "alreadyexistingref.appID=installedapps.id AND alreadyexistingref.uid IS %1 ")
                .arg(user) +
            QStringLiteral("JOIN appFileRefs AS installerrefs ON installerrefs.fileID=files.id "
                           "AND installerrefs.appID=%1 AND installerrefs.uid IS %2 ")
                .arg(installerID)
                .arg(user) +
            QStringLiteral(" WHERE files.pid=%1 AND files.path!=installedapps.appPath AND "
                           "alreadyexistingref.id IS NULL")
                .arg(pid.toLongLong());
        execute(database, sql.toUtf8().constData());
    }
    Statement(prepared(End)).run();
    return !undoFullTransaction();
}

bool VTRLController::undoFullTransaction()
{
    if (!t_volumeFull)
        return false;
    const std::lock_guard guard(databaseAndCacheLock);
    // The kernel may have ended the transaction already; what is still open is undone, so
    // that the kept batch is applied whole when it is tried again.
    if (database && !sqlite3_get_autocommit(database))
        Statement(prepared(Rollback)).run();
    // Ids handed out inside the undone transaction name no rows.
    pathToApplicationIDMap.clear();
    installerToApplicationsMap.clear();
    return true;
}

bool VTRLController::commitGap(const EventGap& gap)
{
    const std::lock_guard batch(databaseLock);
    t_volumeFull = false;
    const BatchArchivePrefix prefix(*this);
    {
        const std::lock_guard guard(databaseAndCacheLock);
        Statement(prepared(Begin)).run();
    }
    // In a stable order, so that a gap's work does not depend on the hash's.
    QStringList folders = gap.folders.keys();
    folders.sort();
    for (const QString& folder : folders) {
        const std::lock_guard guard(databaseAndCacheLock);
        recheckFolder(folder, gap.folders.value(folder));
    }
    {
        const std::lock_guard guard(databaseAndCacheLock);
        // Marked even when the store is at its cap: the mark says what the record lacks.
        Statement(prepared(InsertGap))
            .bind(1, gap.startMs)
            .bind(2, gap.endMs)
            .bind(3, qint64(folders.size()))
            .bind(4, qint64(gap.allFolders ? 1 : 0))
            .run();
        Statement(prepared(End)).run();
    }
    return !undoFullTransaction();
}

void VTRLController::recheckFolder(const QString& folder, const EventGap::Cause& cause)
{
    const QString& application = cause.application;
    const std::int32_t pid = cause.pid;
    if (folder.isEmpty())
        return;
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    // Records of the folder's entries that are gone.
    std::vector<QString> gone;
    {
        Statement below(prepared(FilePathsBelow));
        below.bind(1, prefix).bind(2, prefix.chopped(1) + u'0');
        while (below.next()) {
            const QString path = below.text(0);
            if (path.isNull() || path.indexOf(u'/', prefix.size()) >= 0)
                continue;
            struct stat info
            {};
            if (::lstat(QFile::encodeName(path).constData(), &info) != 0 && errno == ENOENT)
                gone.push_back(path);
        }
    }
    for (const QString& path : gone) {
        VTRLQueueEntry deleted(QString(), nullptr, 0, pid);
        deleted.setEventType(VTRLQueueEntry::Record::kItemDeleted);
        deleted.setFirstArgument(path);
        commitEntry(deleted);
    }
    // What is there and not recorded, charged to the application of the folder's last event.
    if (application.isNull())
        return;
    const QByteArray encoded = QFile::encodeName(prefix);
    // Listed as root: through the resolver, so that a link planted on the way leads nowhere.
    platform::FileDescriptor opened;
    if (platform::PathResolver::openFolder(encoded, opened) != 0)
        return;
    platform::FileDescriptor readable(::openat(opened.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* const listing = readable ? ::fdopendir(readable.get()) : nullptr;
    if (!listing)
        return;
    readable.release();
    const QString volumesPrefix = platform::volumesFolder() + u'/';
    while (const dirent* item = ::readdir(listing)) {
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0)
            continue;
        // A name that is not valid UTF-8 is never recorded.
        const std::optional<QString> path = StringAdditions::stringWithData(encoded + item->d_name);
        if (!path || path->isNull() || fetchFileIDForPath(*path) != kNoID)
            continue;
        bool isFolder = item->d_type == DT_DIR;
        if (item->d_type == DT_UNKNOWN) {
            struct stat info
            {};
            isFolder = ::fstatat(::dirfd(listing), item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                       S_ISDIR(info.st_mode);
        }
        VTRLQueueEntry found(application, nullptr, 0, pid);
        found.setCausingUid(cause.uid);
        found.setEventType(isFolder ? VTRLQueueEntry::Record::kFolderCreated
                                    : VTRLQueueEntry::Record::kFileCreated);
        found.setFirstArgument(*path);
        if (shouldCommitEntryToDatabase(found, volumesPrefix))
            commitEntry(found);
    }
    ::closedir(listing);
}

void VTRLController::updateDatabase(void* /*argument*/)
{
    // The first batch is taken at once; then one after each interval, or sooner when the
    // reader finds the queue long, until the stop. What was queued during the last wait is
    // not committed. While the store's volume is full the batch is kept (up to its bound)
    // and tried again after each interval; what does not fit becomes a gap.
    std::vector<std::shared_ptr<VTRLQueueEntry>> batch;
    std::size_t batchBytes = 0;
    std::vector<EventGap> gaps;
    std::optional<EventGap> dropped;
    qint64 fullSince = 0;      // when the store's volume was found full; 0 while it is not
    std::size_t sinceTrim = 0; // entries taken since memory was last handed back
    for (;;) {
        if (m_batchGate)
            m_batchGate();
        std::vector<std::shared_ptr<VTRLQueueEntry>> taken;
        {
            const std::lock_guard lock(entriesQueueLock);
            // Taken whole, and held (counted) until written: the reader refills only the room
            // the batch leaves.
            taken = takeQueue();
            std::move(m_closedGaps.begin(), m_closedGaps.end(), std::back_inserter(gaps));
            m_closedGaps.clear();
        }
        sinceTrim += taken.size();
        if (batch.empty()) {
            batch = std::move(taken);
            batchBytes = 0;
            for (const std::shared_ptr<VTRLQueueEntry>& entry : batch)
                batchBytes += entry->memoryBytes();
        } else {
            // A batch kept for a full volume keeps what comes meanwhile up to its own bound.
            for (std::shared_ptr<VTRLQueueEntry>& entry : taken) {
                const std::size_t bytes = entry->memoryBytes();
                if (batch.size() < kMaxRetainedEntries && batchBytes + bytes <= maxRetainedBytes()) {
                    batchBytes += bytes;
                    batch.push_back(std::move(entry));
                    continue;
                }
                if (!dropped)
                    dropped = EventGap{fullSince, fullSince, {}, true};
                dropped->endMs = QDateTime::currentMSecsSinceEpoch();
                for (const QString& path : {entry->firstArgument(), entry->currentFilePath()}) {
                    const qsizetype slash = path.lastIndexOf(u'/');
                    if (slash < 0)
                        continue;
                    const QString folder = path.left(slash > 0 ? slash : 1);
                    if (dropped->folders.size() < kMaxGapFolders || dropped->folders.contains(folder))
                        dropped->folders.insert(
                            folder, {entry->applicationPath(), entry->processID(), entry->causingUid()});
                    else
                        dropped->allFolders = false;
                }
            }
        }
        taken = {};
        holdEvents(batch.size(), batchBytes);
        if (m_takenBatchGate && !batch.empty())
            m_takenBatchGate();

        bool stored = commitEntries(batch);
        if (stored) {
            batch = {};
            batchBytes = 0;
            holdEvents(0, 0);
            if (dropped) {
                gaps.push_back(std::move(*dropped));
                dropped.reset();
            }
            while (stored && !gaps.empty()) {
                stored = commitGap(gaps.front());
                if (stored)
                    gaps.erase(gaps.begin());
            }
        }
        if (stored) {
            fullSince = 0;
        } else {
            ++m_fullStoreBatches;
            if (fullSince == 0) {
                fullSince = QDateTime::currentMSecsSinceEpoch();
                // One line per stretch of a full volume, not one per try.
                platform::systemLog(
                    QStringLiteral("VantrelDaemon: the volume of the record is full; events are kept "
                                   "and recorded once there is room"));
            }
        }
        // A burst's memory goes back to the system once its entries are written and the queue
        // is empty: the allocator keeps freed memory for the process otherwise.
        const auto queueIsEmpty = [this] {
            const std::lock_guard lock(entriesQueueLock);
            return entriesQueue.empty();
        };
        if (sinceTrim >= kTrimAfterEntries && batch.empty() && queueIsEmpty()) {
            // SQLite's page cache is the same kind of memory: the next burst reads back the
            // pages it needs.
            {
                const std::lock_guard guard(databaseAndCacheLock);
                if (database)
                    sqlite3_db_release_memory(database);
            }
            ::malloc_trim(0);
            sinceTrim = 0;
        }
        m_writerWaiting.store(true);
        updateDatabaseWaitEvent->wait(updateDatabaseInterval().count());
        m_writerWaiting.store(false);
        if (m_writerStopping.load())
            return;
    }
}

void VTRLController::runDatabaseOperation(const char* willHook, const char* didHook,
                                          std::function<void(VTRLController&)> work)
{
    // The hooks run outside the database locks: whoever they tell may be waiting for them.
    const QPointer<VTRLController> controller(this);
    platform::MainQueue::async([controller, willHook, didHook, work = std::move(work)] {
        if (!controller)
            return;
        if (controller->m_databaseHook)
            controller->m_databaseHook(willHook);
        work(*controller);
        if (controller->m_databaseHook)
            controller->m_databaseHook(didHook);
    });
}

void VTRLController::createNewDatabase()
{
    runDatabaseOperation(kWillCreateNewDatabase, kDidCreateNewDatabase, [](VTRLController& controller) {
        const std::lock_guard batch(controller.databaseLock);
        const std::lock_guard processes(controller.pidCacheLock);
        const std::lock_guard cache(controller.databaseAndCacheLock);
        controller.closeDatabase();
        QFile::remove(databasePath());
        controller.pidCache.clear();
        controller.pathToApplicationIDMap.clear();
        controller.installerToApplicationsMap.clear();
        controller.openDatabase();
    });
}

void VTRLController::cleanDatabase()
{
    runDatabaseOperation(kWillCleanDatabase, kDidCleanDatabase, [](VTRLController& controller) {
        const std::lock_guard batch(controller.databaseLock);
        const std::lock_guard cache(controller.databaseAndCacheLock);
        for (const QString& application : kCleanedApplications)
            controller.deleteEntryWithApplicationPath(platform::systemPath(application));
        // VACUUM fails while any statement is in progress; then the date stays as it was.
        if (Statement(controller.prepared(Vacuum)).run())
            VTRLDaemonPreferences::setObject(QDateTime::currentDateTime(), kDatabaseCleaningDateKey);
    });
}

// ---- The service's queries ------------------------------------------------------------------

namespace {

bool pathLess(const QVariant& a, const QVariant& b)
{
    return a.toMap().value(QString::fromLatin1(VTRLDaemonContract::kPathKey)).toString() <
           b.toMap().value(QString::fromLatin1(VTRLDaemonContract::kPathKey)).toString();
}

} // namespace

QStringList VTRLController::fetchAllApplications(uid_t viewer)
{
    const std::lock_guard cache(databaseAndCacheLock);
    QStringList applications;
    Statement all(prepared(AllApplications));
    all.bind(1, qint64(viewer));
    while (all.next()) {
        const QString path = all.text(0);
        if (!path.isNull())
            applications.append(path);
    }
    applications.sort();
    return applications;
}

QVariantList VTRLController::fetchRelatedFilesOfApplicationAtPath(const QString& path, uid_t viewer)
{
    const std::lock_guard cache(databaseAndCacheLock);
    const qint64 applicationID = fetchApplicationIDForPath(path);
    if (applicationID == kNoID)
        return {};
    // The rows first: the related applications' statement must not run inside this one's
    // walk on the same prepared statements.
    struct Row
    {
        QString path;
        qint64 fileID;
        std::optional<qint64> type;
    };
    std::vector<Row> rows;
    {
        Statement files(prepared(RelatedFilesOfApplication));
        files.bind(1, applicationID).bind(2, qint64(viewer));
        while (files.next()) {
            const QString file = files.text(0);
            if (!file.isNull())
                rows.push_back({file, files.integer(1),
                                files.isNull(2) ? std::nullopt : std::optional<qint64>(files.integer(2))});
        }
    }
    QVariantList answer;
    for (const Row& row : rows) {
        QStringList related = fetchRelatedApplicationsForFileID(row.fileID, viewer);
        related.sort();
        QVariantMap file{{QString::fromLatin1(VTRLDaemonContract::kPathKey), row.path},
                         {QString::fromLatin1(VTRLDaemonContract::kRelatedApplicationsKey), related}};
        if (row.type)
            file.insert(QString::fromLatin1(VTRLDaemonContract::kTypeKey), *row.type);
        answer.append(file);
    }
    std::stable_sort(answer.begin(), answer.end(), pathLess);
    return answer;
}

QStringList VTRLController::fetchRelatedApplicationsOfFileAtPath(const QString& path, uid_t viewer)
{
    const std::lock_guard guard(databaseAndCacheLock);
    const qint64 fileID = fetchFileIDForPath(path);
    if (fileID == kNoID)
        return {};
    QStringList applications = fetchRelatedApplicationsForFileID(fileID, viewer);
    applications.sort();
    return applications;
}

QVariantList VTRLController::fetchRelatedFilesOfApplicationAtPath(const QString& path,
                                                                  bool includeFileToAppRelations,
                                                                  uid_t viewer)
{
    const std::lock_guard guard(databaseAndCacheLock);
    if (includeFileToAppRelations)
        return fetchRelatedFilesOfApplicationAtPath(path, viewer);
    const qint64 applicationID = fetchApplicationIDForPath(path);
    if (applicationID == kNoID)
        return {};
    QStringList paths;
    Statement files(prepared(FilePathsOfApplication));
    files.bind(1, applicationID).bind(2, qint64(viewer));
    while (files.next()) {
        const QString file = files.text(0);
        if (!file.isNull())
            paths.append(file);
    }
    paths.sort();
    return QVariantList(paths.cbegin(), paths.cend());
}

bool VTRLController::assignFiles(const QStringList& files, const QString& toApplication, uid_t caller)
{
    const std::lock_guard batch(databaseLock);
    const std::lock_guard guard(databaseAndCacheLock);
    const ChargeTo charged(*this, caller);
    if (toApplication.isEmpty() || files.isEmpty())
        return true;
    const qint64 applicationID = fetchOrInsertApplicationIDForPath(toApplication);
    if (applicationID < 0)
        return false;
    for (const QString& file : files) {
        if (file == toApplication)
            continue;
        // A file that could not be recorded gets no reference to nothing; a full store takes
        // none of the rest either.
        const qint64 fileID = fetchOrInsertFileIDForPath(file, 0);
        if (fileID == kNoID || fetchOrInsertReferenceIDForApplicationID(applicationID, fileID, -1) == kNoID)
            return false;
    }
    return true;
}
