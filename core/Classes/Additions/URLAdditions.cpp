/*
 * Answers questions about file URLs by reducing each one to a path text, then comparing texts or
 * components, or passing the path to the platform layer. URLs of other kinds reduce to an empty
 * path, which leads the queries to their defaults, while ordering falls back on the URL's own
 * path. The relative URL and the parent test both work on lists of path components, so a name
 * matches whole or not at all.
 */
#include "core/Classes/Additions/URLAdditions.h"

#include "core/Classes/Additions/StringAdditions.h"
#include "platform/fs/Alias.h"
#include "platform/fs/FileDates.h"
#include "platform/fs/FileOperations.h"
#include "platform/fs/ItemStatus.h"
#include "platform/system/TypeIdentifiers.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <vector>

#include <sys/stat.h>

namespace URLAdditions {

namespace {

// The path of a file URL without a trailing separator; empty for other URLs.
QString localPath(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    QString path = url.toLocalFile();
    // Stopping at one character keeps the root: "/a//" becomes "/a", but "//" becomes "/".
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// The text compared when ordering: the file path, or the path of another kind of URL.
QString pathText(const QUrl& url)
{
    // A file URL's trailing separator does not count in the order, so /a/ and /a compare as equal.
    return url.isLocalFile() ? localPath(url) : url.path(QUrl::FullyDecoded);
}

// QString::compare promises only the sign of its result, not its size; callers are promised
// exactly -1, 0 or 1.
int sign(int value)
{
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

} // namespace

QByteArray fileSystemRepresentation(const QUrl& url)
{
    return QFile::encodeName(localPath(url));
}

QUrl initWithFilePath(const char* path)
{
    if (!path || !*path)
        return {};
    // Bytes that are not UTF-8 are refused, since decoding them with substitute characters would
    // name a different file.
    const auto text = StringAdditions::stringWithData(QByteArray(path));
    if (!text)
        return {};
    return QUrl::fromLocalFile(*text);
}

QUrl urlWithFilePath(const char* path)
{
    return initWithFilePath(path);
}

int compare(const QUrl& a, const QUrl& b)
{
    return sign(QString::compare(pathText(a), pathText(b), Qt::CaseSensitive));
}

QList<QUrl> sortedURLSet(QList<QUrl> urls)
{
    // Each URL's text is read once, not at every comparison: sets run to thousands of items.
    struct Entry
    {
        QString text;
        QUrl url;
    };
    std::vector<Entry> entries;
    entries.reserve(urls.size());
    for (QUrl& url : urls) {
        // "/a/" and "/a" name one folder.
        if (url.path().size() > 1 && url.path().endsWith(u'/'))
            url = url.adjusted(QUrl::StripTrailingSlash);
        // Braced initializers are evaluated left to right, so the text is read before the URL is
        // moved away. Keep the text as the first field.
        entries.push_back({pathText(url), std::move(url)});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return QString::compare(a.text, b.text, Qt::CaseSensitive) < 0;
    });
    urls.clear();
    urls.reserve(qsizetype(entries.size()));
    // Sorting has put equal paths side by side, so comparing with the last URL kept is enough to
    // drop repeats: /b, /a/, /a comes out as /a, /b.
    for (Entry& entry : entries)
        if (urls.isEmpty() || urls.last() != entry.url)
            urls.append(std::move(entry.url));
    return urls;
}

QList<QUrl> fileURLSet(const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    return sortedURLSet(std::move(urls));
}

int localizedCaseInsensitiveCompare(const QUrl& a, const QUrl& b)
{
    return StringAdditions::localizedCaseInsensitiveCompare(pathText(a), pathText(b));
}

// Finds the longest leading run of the base's components that the receiver shares, climbs one ".."
// for each base component beyond it, then appends the rest of the receiver. For base /V/X/a/b (5
// components with the root) and receiver /V/X/a/c/f, length 5 fails and adds "..", length 4
// matches, and "/c/f" follows: "../c/f".
std::optional<QUrl> URLRelativeToURL(const QUrl& receiver, const QUrl& base)
{
    const QString basePath = localPath(base);
    const QString receiverPath = localPath(receiver);
    if (basePath.isEmpty() || receiverPath.isEmpty())
        return std::nullopt;
    const QStringList b = StringAdditions::pathComponents(QDir::cleanPath(basePath));
    QStringList s = StringAdditions::pathComponents(QDir::cleanPath(receiverPath));
    const qsizetype n = b.size();
    if (b.isEmpty() || s.isEmpty() || n == 1)
        return std::nullopt;

    QString climb;
    qsizetype match = 0;
    // Length 1 would be the root alone, so the loop ends at 2. Without a match it has added n - 1
    // steps, just enough to reach the root: two for /a/b.
    for (qsizetype l = n; l >= 2; --l) {
        if (s.size() >= l && std::equal(b.cbegin(), b.cbegin() + l, s.cbegin())) {
            match = l;
            break;
        }
        climb += climb.isEmpty() ? QStringLiteral("..") : QStringLiteral("/..");
    }
    // Sharing only the root (match 0), the climb has reached it: descend from there
    // through everything below the root; a bare climb would point somewhere else.
    QString relative = match == n ? QStringLiteral(".") : climb;
    // Component 0 is the "/" itself and is skipped when nothing matched. A receiver that is an
    // ancestor of the base has no components left, so the bare climb stands.
    for (qsizetype i = match ? match : 1; i < s.size(); ++i)
        relative += u'/' + s.at(i);

    QUrl url;
    // Decoded mode takes "%", "#" and "?" in names literally instead of as URL syntax.
    url.setPath(relative, QUrl::DecodedMode);
    return url;
}

bool isParentDirectoryOfURL(const QUrl& receiver, const QUrl& url)
{
    if (!receiver.isLocalFile() || !url.isLocalFile())
        return false;
    const QStringList parent = StringAdditions::pathComponents(localPath(receiver));
    const QStringList child = StringAdditions::pathComponents(localPath(url));
    // Needing more components in the child rules out equal paths and also keeps std::equal from
    // reading past the child's end.
    if (parent.isEmpty() || parent.size() >= child.size())
        return false;
    return std::equal(parent.cbegin(), parent.cend(), child.cbegin());
}

bool isSymlink(const QUrl& url)
{
    const std::optional<struct stat> status = platform::itemStatus(localPath(url));
    return status && S_ISLNK(status->st_mode);
}

bool isAlias(const QUrl& url)
{
    const QString path = localPath(url);
    return !path.isEmpty() && platform::Alias::isAlias(path);
}

int isLink(const QUrl& url)
{
    return isSymlink(url) || isAlias(url) ? 1 : 0;
}

// The result does not tell whether the count was cut short, so a caller that sets the flag has to
// check it before using the number.
quint64 filesize(const QUrl& url, const std::atomic<bool>* cancel)
{
    return platform::FileOperations::itemSize(fileSystemRepresentation(url),
                                              platform::FileOperations::Mounts::Counted, cancel);
}

bool isDirectory(const QUrl& url)
{
    const std::optional<struct stat> status = platform::itemStatus(localPath(url));
    return status && S_ISDIR(status->st_mode);
}

bool isPackage(const QUrl& url)
{
    const QString path = localPath(url);
    return !path.isEmpty() && platform::TypeIdentifiers::isPackage(path);
}

// The memo is passed on by reference and stays the caller's; it must outlive the call and be given
// again for the next file of the same set.
QString typeIdentifier(const QUrl& url, platform::TypeIdentifiers::SharedContents* copies)
{
    const QString path = localPath(url);
    if (path.isEmpty())
        return {};
    return copies ? platform::TypeIdentifiers::typeOfCopyAtPath(path, *copies)
                  : platform::TypeIdentifiers::typeOfFileAtPath(path);
}

std::optional<QDateTime> creationDate(const QUrl& url)
{
    const QString path = localPath(url);
    return path.isEmpty() ? std::nullopt : platform::creationDate(path);
}

std::optional<QDateTime> modificationDate(const QUrl& url)
{
    const QString path = localPath(url);
    return path.isEmpty() ? std::nullopt : platform::modificationDate(path);
}

std::optional<QDateTime> accessDate(const QUrl& url)
{
    const QString path = localPath(url);
    if (path.isEmpty())
        return std::nullopt;
    if (auto date = platform::accessDate(path))
        return date;
    // Empty only when neither date can be read.
    return modificationDate(url);
}

std::optional<QDateTime> lastUsedDate(const QUrl& url)
{
    const QString path = localPath(url);
    return path.isEmpty() ? std::nullopt : platform::lastUsedDate(path);
}

} // namespace URLAdditions
