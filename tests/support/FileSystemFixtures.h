#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Small file-system steps tests need beyond FixtureTree. Each answers false on failure.

// A symbolic link at `link` whose target text is `target` (made as given, relative or not).
bool makeSymlink(const QString& target, const QString& link);

// A named pipe at path.
bool makeFifo(const QString& path);

// Sets the access and modification times (links followed).
bool setFileTimes(const QString& path, const QDateTime& access, const QDateTime& modification);

// Sets the mode bits.
bool setMode(const QString& path, unsigned mode);

// A raw file-system name (bytes, possibly not UTF-8) joined to a folder.
QByteArray nativeChild(const QString& folder, const QByteArray& name);
