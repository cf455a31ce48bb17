#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// The folders a pane's search reads, written for the pane's texts: an empty list must tell
// the user where nothing was found, so that it does not read as a search that failed.
namespace SearchedFolders {

// How the search reads its folders.
enum class Reading
{
    // Only what lies directly inside each folder: every folder counts on its own.
    Entries,
    // Everything beneath each folder: a folder inside another of the list adds nothing.
    Walk,
};

// The folders' paths as the user reads them: clean, the home folder's written with "~",
// each once, in the given order. URLs that are not local files are left out.
QStringList displayedPaths(const QList<QUrl>& folders, Reading reading = Reading::Entries);

// The texts as alternatives: "A", "A or B", "A, B or C"; empty for none.
QString alternatives(const QStringList& texts);

// The text of the key (a format of one "%@") filled with the folders as alternatives.
QString text(const char* key, const QList<QUrl>& folders, Reading reading = Reading::Entries);

} // namespace SearchedFolders
