// Measures the daemon's writer: generated entries (files created, modified, renamed and
// deleted by a few hundred applications) committed in writer-sized batches into a database
// that already holds PREFILL files. Then writes the rows the run inserted as plain INSERT
// statements in one transaction, for the sqlite3 shell to execute into a copy of the
// prefilled database (with the same indexes): the anchor.
//   vantrel-daemon-store-bench ENTRIES PREFILL SQL_FILE COPY_FILE
// Run with VANTREL_ROOT set to an empty folder. The database lies in that root's support
// folder; its prefilled copy is written to COPY_FILE. Prints one line of name=value pairs.
#include "daemon/VTRLController.h"

#include <QFile>
#include <QTextStream>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

bool exec(sqlite3* database, const QString& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(database, sql.toUtf8().constData(), nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "bench: %s\n", error ? error : "?");
    sqlite3_free(error);
    return false;
}

qint64 scalar(sqlite3* database, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    qint64 value = -1;
    if (sqlite3_prepare_v2(database, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

QString quoted(const char* text)
{
    return text ? u'\'' + QString::fromUtf8(text).replace(u'\'', QStringLiteral("''")) + u'\''
                : QStringLiteral("NULL");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s ENTRIES PREFILL SQL_FILE COPY_FILE\n", argv[0]);
        return 2;
    }
    const int entryCount = QByteArray(argv[1]).toInt();
    const int prefill = QByteArray(argv[2]).toInt();
    const QString sqlFile = QString::fromLocal8Bit(argv[3]);
    const QString root = qEnvironmentVariable("VANTREL_ROOT");

    VTRLController controller;
    controller.loadHiddenApplications();
    controller.openDatabase();
    sqlite3* database = controller.databaseConnection();
    if (!database)
        return 1;

    // The prefill: files of earlier runs, each referenced by one of the applications.
    const int applications = 300;
    exec(database, QStringLiteral("BEGIN;"));
    for (int a = 0; a < applications; ++a)
        exec(database, QStringLiteral("INSERT INTO apps (appPath) VALUES('%1/Applications/App%2.app');")
                           .arg(root)
                           .arg(a));
    exec(database,
         QStringLiteral(
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%1) "
             "INSERT INTO files (path, pid) SELECT '%2/home/u/old/d' || (i % 1000) || '/f' || i, 0 FROM n;")
             .arg(prefill)
             .arg(root));
    exec(database,
         QStringLiteral(
             "INSERT INTO appFileRefs (appID, fileID, type) SELECT (id % %1) + 1, id, 0 FROM files;")
             .arg(applications));
    exec(database, QStringLiteral("END;"));
    const qint64 lastFile = scalar(database, "SELECT max(id) FROM files");
    const qint64 lastReference = scalar(database, "SELECT max(id) FROM appFileRefs");
    const QString path = VTRLController::databasePath();
    const QString copy = QString::fromLocal8Bit(argv[4]);
    QFile::remove(copy);
    if (!QFile::copy(path, copy))
        return 1;

    // The entries: mostly creations and modifications, some renames and deletions of files
    // this run made, over a few hundred applications and processes.
    std::mt19937 random(1);
    std::vector<std::shared_ptr<VTRLQueueEntry>> entries;
    entries.reserve(std::size_t(entryCount));
    std::vector<QString> made;
    for (int i = 0; i < entryCount; ++i) {
        const int a = int(random() % applications);
        const QString application = QStringLiteral("%1/Applications/App%2.app").arg(root).arg(a);
        auto entry = std::make_shared<VTRLQueueEntry>(application, nullptr, 0, 1000 + a);
        const unsigned kind = random() % 10;
        if (kind < 5 || made.empty()) {
            entry->setEventType(VTRLQueueEntry::Record::kFileCreated);
            made.push_back(QStringLiteral("%1/home/u/new/a%2/f%3").arg(root).arg(a).arg(i));
            entry->setFirstArgument(made.back());
        } else if (kind < 8) {
            entry->setEventType(VTRLQueueEntry::Record::kContentModified);
            entry->setFirstArgument(made[random() % made.size()]);
        } else if (kind < 9) {
            entry->setEventType(VTRLQueueEntry::Record::kItemRenamed);
            QString& source = made[random() % made.size()];
            entry->setFirstArgument(source);
            source += QStringLiteral(".r");
            entry->setSecondArgument(source);
        } else {
            entry->setEventType(VTRLQueueEntry::Record::kItemDeleted);
            const std::size_t which = random() % made.size();
            entry->setFirstArgument(made[which]);
            made[which] = made.back();
            made.pop_back();
        }
        entries.push_back(std::move(entry));
    }

    // Committed in batches of the size that wakes the writer early.
    const auto start = std::chrono::steady_clock::now();
    const std::size_t batchSize = VTRLController::kEarlyWriterWakeQueueLength;
    for (std::size_t first = 0; first < entries.size(); first += batchSize) {
        const auto end = entries.begin() + std::ptrdiff_t(std::min(entries.size(), first + batchSize));
        controller.commitEntries({entries.begin() + std::ptrdiff_t(first), end});
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // The anchor's statements: every row the run inserted.
    QFile out(sqlFile);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    QTextStream text(&out);
    text << "BEGIN;\n";
    qint64 rows = 0;
    const auto dump = [&](const QString& sql, const auto& write) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(database, sql.toUtf8().constData(), -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            write(statement);
            ++rows;
        }
        sqlite3_finalize(statement);
    };
    dump(QStringLiteral("SELECT path, pid FROM files WHERE id > %1").arg(lastFile), [&](sqlite3_stmt* s) {
        text << "INSERT INTO files (path, pid) VALUES("
             << quoted(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) << ','
             << sqlite3_column_int64(s, 1) << ");\n";
    });
    dump(QStringLiteral("SELECT appID, fileID, type FROM appFileRefs WHERE id > %1").arg(lastReference),
         [&](sqlite3_stmt* s) {
             text << "INSERT INTO appFileRefs (appID, fileID, type) VALUES(" << sqlite3_column_int64(s, 0)
                  << ',' << sqlite3_column_int64(s, 1) << ','
                  << (sqlite3_column_type(s, 2) == SQLITE_NULL ? QStringLiteral("NULL")
                                                               : QString::number(sqlite3_column_int64(s, 2)))
                  << ");\n";
         });
    text << "END;\n";
    text.flush();

    std::printf("entries=%d seconds=%.3f entries_per_s=%.0f rows=%lld\n", entryCount, seconds,
                entryCount / seconds, static_cast<long long>(rows));
    return 0;
}
