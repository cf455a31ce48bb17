/*
 * Turns folder URLs into one readable phrase: text() has displayedPaths() clean and thin out the
 * paths, joins them through alternatives() and puts the result into a localized format.
 */
#include "app/panes/common/SearchedFolders.h"

#include "app/kit/bindings/KitStrings.h"

#include "platform/system/TildePaths.h"

#include <QDir>

#include <algorithm>

namespace SearchedFolders {

namespace {

bool liesInside(const QString& path, const QString& folder)
{
    // The root needs its own case, since "/" plus a slash gives "//", which no clean path starts
    // with.
    if (folder == QLatin1String("/"))
        return path != folder;
    return path.startsWith(folder + u'/');
}

} // namespace

QStringList displayedPaths(const QList<QUrl>& folders, Reading reading)
{
    QStringList paths;
    for (const QUrl& url : folders) {
        if (!url.isLocalFile())
            continue;
        const QString path = QDir::cleanPath(url.toLocalFile());
        if (!path.isEmpty() && !paths.contains(path))
            paths << path;
    }
    if (reading == Reading::Walk) {
        // Compared against a copy, because removeIf() rearranges the list while the test runs.
        // From "/a", "/a/b" and "/ab" just "/a/b" goes.
        const QStringList all = paths;
        paths.removeIf([&all](const QString& path) {
            return std::any_of(all.cbegin(), all.cend(),
                               [&path](const QString& other) { return liesInside(path, other); });
        });
    }
    for (QString& path : paths)
        path = QDir::toNativeSeparators(platform::abbreviatingWithTildeInPath(path));
    return paths;
}

QString alternatives(const QStringList& texts)
{
    if (texts.isEmpty())
        return {};
    QString head = texts.first();
    // Joins the middle texts. For A, B, C it makes "A, B", and the last format adds "or C"; for
    // two texts it does not run.
    for (qsizetype i = 1; i + 1 < texts.size(); ++i)
        head = KitStrings::localizedFormat(QStringLiteral("_ALTERNATIVES_LIST_FORMAT_"), {head, texts.at(i)});
    if (texts.size() == 1)
        return head;
    return KitStrings::localizedFormat(QStringLiteral("_ALTERNATIVES_FORMAT_"), {head, texts.last()});
}

QString text(const char* key, const QList<QUrl>& folders, Reading reading)
{
    return KitStrings::localizedFormat(QLatin1String(key), {alternatives(displayedPaths(folders, reading))});
}

} // namespace SearchedFolders
