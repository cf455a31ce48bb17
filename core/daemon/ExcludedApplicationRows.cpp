/*
 * Turns a list of stored strings into rows for display, sorts such rows, completes typed process
 * names and tests which URLs may be excluded. A string starting with a slash becomes a row with a
 * file URL; other non-empty strings stay process names. Rows come back in input order, so sorting
 * is a separate call, which orders names by the same comparison as the completions. Questions
 * about files go to the shared VTRLFileManager.
 */
#include "core/daemon/ExcludedApplicationRows.h"

#include "core/Classes/Additions/StringAdditions.h"
#include "core/files/VTRLFileManager.h"
#include "core/support/VTRLLanguageAuxiliaries.h"

#include "platform/system/WorkspaceIcons.h"

#include <QSet>

#include <algorithm>

namespace ExcludedApplicationRows {

namespace {

const QSize kIconSize{kIconSide, kIconSide};

QImage executableIcon()
{
    const QImage themed =
        platform::WorkspaceIcons::themeIcon({QStringLiteral("application-x-executable")}, kIconSize);
    return themed.isNull()
               ? platform::WorkspaceIcons::drawnIcon(platform::WorkspaceIcons::Kind::Application, kIconSize)
               : themed;
}

QString lastComponent(const QUrl& url)
{
    // Trailing slashes go first, so "/Apps/Foo/" gives "Foo" rather than an empty name; the size
    // check stops at "/", which gives an empty name.
    QString path = url.toLocalFile();
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path.mid(path.lastIndexOf(u'/') + 1);
}

} // namespace

QList<Row> rowsForStrings(const QStringList& strings)
{
    VTRLFileManager* files = VTRLFileManager::sharedInstance();
    QList<Row> rows;
    QImage processIcon;
    for (const QString& string : strings) {
        if (string.isEmpty())
            continue;
        Row row;
        row.string = string;
        // A name made into a file URL would be resolved against the working folder and
        // could never be found (nor removed) again: a process name stays a name.
        if (!string.startsWith(u'/')) {
            row.isProcessName = true;
            row.localizedFilename = string;
            // Made at the first process name and shared by the later ones of this call.
            if (processIcon.isNull())
                processIcon = executableIcon();
            row.icon = processIcon;
        } else {
            row.url = QUrl::fromLocalFile(string);
            row.localizedURL = VTRLLanguageAuxiliaries::localizedFileURL(row.url).value_or(row.url);
            row.localizedFilename = lastComponent(row.localizedURL);
            row.icon = files->iconForFileAtURL(row.url, kIconSize);
        }
        rows << row;
    }
    return rows;
}

bool displaysBefore(const QString& a, const QString& b)
{
    const int order = StringAdditions::localizedCaseInsensitiveCompare(a, b);
    // Names that compare equal fall back to plain string order, so "Foo" comes before "foo" and
    // only identical strings tie.
    return order != 0 ? order < 0 : a < b;
}

void sortRows(QList<Row>& rows)
{
    // Stable, so items of the same displayed name in different folders keep their order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return displaysBefore(a.localizedFilename, b.localizedFilename);
    });
}

QStringList completions(const QString& text, const QStringList& processNames)
{
    const QString prefix = text.toLower();
    QSet<QString> seen;
    QStringList names;
    for (const QString& name : processNames) {
        // The prefix ignores case but duplicates are matched exactly: "fo" offers both "Foo" and
        // "foo". Empty text matches every non-empty name.
        if (name.isEmpty() || seen.contains(name) || !name.toLower().startsWith(prefix))
            continue;
        seen.insert(name);
        names << name;
    }
    std::sort(names.begin(), names.end(), displaysBefore);
    return names;
}

bool isExcludableURL(const QUrl& url)
{
    const VTRLFileManager* files = VTRLFileManager::sharedInstance();
    bool iOSApplication = false;
    // An iOS application falls through to the folder test, which refuses bundles.
    if (files->isApplicationAtURL(url, &iOSApplication) && !iOSApplication)
        return true;
    return files->isDirectoryAtURL(url) && !files->isBundleAtURL(url);
}

bool anyExists(const QList<Row>& rows)
{
    const VTRLFileManager* files = VTRLFileManager::sharedInstance();
    return std::any_of(rows.begin(), rows.end(), [files](const Row& row) {
        // A process name has no URL to look up, so a list of names alone gives false.
        return !row.isProcessName && files->fileExistsAtURL(row.url);
    });
}

} // namespace ExcludedApplicationRows
