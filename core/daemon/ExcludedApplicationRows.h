#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// The rows that show the logging service's list of excluded applications, shared by every
// editor of that list. The list holds strings: an absolute path names an application (or
// a folder), anything else is the name of a process. No state; safe on any thread (the
// icons are QImages).
namespace ExcludedApplicationRows {

// Posted to every process, with an empty map, by whoever changed the list; receivers read
// the list again.
inline constexpr char kExcludedApplicationsDidChangeNotification[] = "ExcludedApplicationsDidChange";

struct Row
{
    // The string as the daemon stores it: what removing the entry sends back.
    QString string;
    // The file of an application entry; empty for a process name, which has no file.
    QUrl url;
    // The file's URL with display names for its components (the plain URL when they
    // cannot be had); empty for a process name.
    QUrl localizedURL;
    // What the row shows: the last component of localizedURL, or the process's name.
    QString localizedFilename;
    QImage icon;
    bool isProcessName = false;
};

// The side of the icons the rows carry.
inline constexpr int kIconSide = 32;

// One row per string of the daemon's list, in order; empty strings are left out.
QList<Row> rowsForStrings(const QStringList& strings);

// Whether the first row is shown before the second: by display name in the collation of
// the user's first preferred language, case ignored, equal names by code point.
bool displaysBefore(const QString& a, const QString& b);
// The rows in the order the editors show them.
void sortRows(QList<Row>& rows);

// The names offered to complete a process name being typed: the non-empty names whose
// lower-case form starts with the lower-case text, each exact string once, in the order
// of displaysBefore.
QStringList completions(const QString& text, const QStringList& processNames);

// Whether the item may join the list: an application that is not a mobile one, or a
// folder that is not a bundle.
bool isExcludableURL(const QUrl& url);

// Whether the file of one of the rows exists (process names have none).
bool anyExists(const QList<Row>& rows);

} // namespace ExcludedApplicationRows
