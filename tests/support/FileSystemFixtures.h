#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

// Small file-system steps tests need beyond FixtureTree. Each answers false on failure.

// A symbolic link at `link` whose target text is `target` (made as given, relative or not).
bool makeSymlink(const QString& target, const QString& link);

// A named pipe at path.
bool makeFifo(const QString& path);

// Sets the access and modification times (links followed).
bool setFileTimes(const QString& path, const QDateTime& access, const QDateTime& modification);

// Sets the mode bits.
bool setMode(const QString& path, unsigned mode);

// Copies a folder with everything in it: links stay links, files keep their mode bits.
bool copyFolder(const QString& from, const QString& to);

// A raw file-system name (bytes, possibly not UTF-8) joined to a folder.
QByteArray nativeChild(const QString& folder, const QByteArray& name);

// Waits until a file written now beside path gets a later modification time than path's
// birth, by a whole millisecond (the finest a file date is read in): file times come from
// a coarse clock, so a write right after the birth may carry the very same time. False
// when path has no birth time or the time is up.
bool waitForFileClockPastBirth(const QString& path, int timeoutMs = 30000);

// What tests look at afterwards. None follows a symbolic link at path itself.

// The whole file (links followed); "<missing>" when it cannot be read, so a lost file never
// passes for an empty one.
QByteArray fileContents(const QString& path);

// The names in a folder, hidden ones included, sorted.
QStringList folderEntries(const QString& folder);

// The text a symbolic link holds; empty when path is no link.
QString linkText(const QString& path);

// Whether anything is at path, a dangling link included.
bool pathExists(const QString& path);

// The item's status; all zero when there is none.
struct stat statusOf(const QString& path);

// The permission bits (07777); 0 when there is no item.
mode_t modeOf(const QString& path);
