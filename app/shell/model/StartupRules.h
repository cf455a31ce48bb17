#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>

// The rules the main controller applies at start and to items from outside, without
// widgets, so that the probe and unit tests reach them.
namespace StartupRules {

// The file name (without extension) of the stored excluded folders.
inline constexpr char kExcludedDirectoriesFileName[] = "ExcludedDirectories";
// The command-line switch that hands files to the application.
inline constexpr char kFilesArgument[] = "--files";
// The help document's extension, and the language whose document is always there.
inline constexpr char kHelpExtension[] = "pdf";
inline constexpr char kHelpFallbackLanguage[] = "en";

// The excluded folders of a stored list or set: a URL is taken as it is, a string with its
// tilde expanded as a file URL when that is an absolute path. Anything else (a number or a
// dictionary in a damaged or hand-edited file, a relative path) is skipped; a root that is
// neither a list nor a set yields nothing. Sorted, each URL once.
QList<QUrl> excludedDirectoryURLs(const QVariant& root);

// The files of a command line "<program> --files PATH...": with at least three arguments
// and the second exactly "--files", every later argument as a file URL, a relative one made
// absolute against the working folder and nothing else changed ("~" stays a name).
// Sorted, each URL once. Otherwise nothing.
QList<QUrl> filesArgumentURLs(const QStringList& arguments, const QString& workingFolder);

// The help document for the preferred languages: for each entry in order, its first two
// characters (the whole entry when shorter) as the name of a resource of `extension`
// "pdf" that `pathForResource` finds; the first found wins, else the English one. Answers
// a path, empty when not even the English document exists.
QString helpDocumentPath(
    const QStringList& preferredLanguages,
    const std::function<QString(const QString& name, const QString& extension)>& pathForResource);

} // namespace StartupRules
