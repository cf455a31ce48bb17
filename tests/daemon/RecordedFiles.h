/*
 * Reads the daemon's SQLite database directly, read-only, so a test can check what was stored
 * without asking the daemon. One joined query links file, reference and application, and a single
 * matching row is enough.
 */
#pragma once

#include "daemon/VTRLController.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sqlite3.h>

// Whether the daemon's record holds the file with a reference of the application.
inline bool isRecordedFor(const QString& file, const QString& application)
{
    sqlite3* database = nullptr;
    // Stays false when the open or the prepare fails too, so false alone does not prove that the
    // row is absent.
    bool found = false;
    if (sqlite3_open_v2(QFile::encodeName(VTRLController::databasePath()).constData(), &database,
                        SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // The daemon may hold a lock while it writes; the query retries for up to 5 seconds
        // instead of failing at once.
        sqlite3_busy_timeout(database, 5000);
        sqlite3_stmt* statement = nullptr;
        const QByteArray path = file.toUtf8(), app = application.toUtf8();
        if (sqlite3_prepare_v2(database,
                               "SELECT 1 FROM files JOIN appFileRefs ON fileID=files.id JOIN apps ON "
                               "apps.id=appID WHERE files.path=?1 AND apps.appPath=?2",
                               -1, &statement, nullptr) == SQLITE_OK) {
            // SQLITE_STATIC makes no copy, so path and app must outlive the statement; they do,
            // since it is finalized in this same block.
            sqlite3_bind_text(statement, 1, path.constData(), int(path.size()), SQLITE_STATIC);
            sqlite3_bind_text(statement, 2, app.constData(), int(app.size()), SQLITE_STATIC);
            found = sqlite3_step(statement) == SQLITE_ROW;
        }
        sqlite3_finalize(statement);
    }
    // Needed after a failed open as well, because SQLite usually hands back a handle even then.
    sqlite3_close(database);
    return found;
}
