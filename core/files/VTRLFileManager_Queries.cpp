/*
 * Answers queries about items on disk: icons, dates, sizes, kinds and link targets. Nearly all of
 * them turn the URL into a plain path through pathOf() and put the question to the platform layer;
 * no member state is read or written here. The link and alias tests look at the item itself, and
 * directory listing relies on them to stop at a link instead of entering it. Missing items are
 * answered with false, 0 or an empty URL, so a caller can't tell such an answer from a genuine one
 * without fileExistsAtURL().
 */
#include "core/files/VTRLFileManager.h"

#include "core/Classes/Additions/URLAdditions.h"

#include "platform/fs/Alias.h"
#include "platform/fs/DirectoryWalker.h"
#include "platform/fs/FileDates.h"
#include "platform/fs/FileFlags.h"
#include "platform/fs/ItemStatus.h"
#include "platform/system/TypeIdentifiers.h"
#include "platform/system/WorkspaceIcons.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <cerrno>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Icons stacked by iconForFilesAtURLs, and how far each is moved from the one before,
// as a fraction of the whole size.
constexpr int kMaxStackedIcons = 4;
// With four icons, three steps take up 3/8 of the size and leave 5/8 for each icon. At nine icons
// the steps would use up the whole size, so kMaxStackedIcons has to stay below that.
constexpr qreal kStackStep = 1.0 / 8;
// Alias chains longer than this are taken for loops.
constexpr int kMaxAliasChain = 32;

// Trailing slashes are cut because QFileInfo::fileName() is empty for "/a/.b/", which would make
// isHiddenFileAtURL() miss it, and because a slash after a link's name makes the system follow the
// link. The root "/" keeps its slash.
QString pathOf(const QUrl& url)
{
    QString path = url.toLocalFile();
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

// ---- Icons -------------------------------------------------------------------------------

QImage VTRLFileManager::iconForFileAtURL(const QUrl& url, const QSize& size) const
{
    return platform::WorkspaceIcons::iconForFile(pathOf(url), size);
}

// Asks for each icon at the size compositeIcons() will draw it, rounded up so that it is not
// enlarged there. Three icons at 64 by 64 are fetched at 48 by 48.
QImage VTRLFileManager::iconForFilesAtURLs(const QList<QUrl>& urls, const QSizeF& iconSize) const
{
    const qsizetype n = std::min<qsizetype>(urls.size(), kMaxStackedIcons);
    // The lower bound of 0 matters for an empty list, where n - 1 would make the icons larger than
    // the whole.
    const qreal shrink = qreal(std::max<qsizetype>(n - 1, 0)) * kStackStep;
    const QSize each(qCeil(iconSize.width() * (1 - shrink)), qCeil(iconSize.height() * (1 - shrink)));
    QList<QImage> icons;
    for (qsizetype i = 0; i < n; ++i)
        icons << iconForFileAtURL(urls[i], each);
    return compositeIcons(icons, iconSize);
}

// Three icons at 64 by 64 are drawn 48 wide and high with steps of 8: the first at (16, 0), the
// second at (8, 8), the last at (0, 16), on top of the others.
QImage VTRLFileManager::compositeIcons(const QList<QImage>& icons, const QSizeF& iconSize)
{
    const QSize pixels(int(iconSize.width()), int(iconSize.height()));
    // A side below 1 is cut to 0 pixels and gives a null image, whereas an empty icon list gives a
    // transparent image of the full size.
    if (pixels.isEmpty())
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const qsizetype n = std::min<qsizetype>(icons.size(), kMaxStackedIcons);
    if (n == 0)
        return image;
    const qreal w = iconSize.width();
    const qreal h = iconSize.height();
    const QSizeF size(w - qreal(n - 1) * w * kStackStep, h - qreal(n - 1) * h * kStackStep);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (qsizetype i = 0; i < n; ++i) {
        // The first icon lies furthest from the bottom-left corner, the last at it.
        const qreal steps = qreal(n - 1 - i);
        const QPointF topLeft(steps * w * kStackStep, h - steps * h * kStackStep - size.height());
        painter.drawImage(QRectF(topLeft, size), icons[i]);
    }
    return image;
}

// ---- Dates and sizes -----------------------------------------------------------------------

std::optional<QDateTime> VTRLFileManager::modificationDateOfFileAtURL(const QUrl& url) const
{
    return platform::modificationDate(pathOf(url), true);
}

std::optional<QDateTime> VTRLFileManager::creationDateOfFileAtURL(const QUrl& url) const
{
    return platform::creationDate(pathOf(url), true);
}

std::optional<QDateTime> VTRLFileManager::accessDateOfFileAtURL(const QUrl& url) const
{
    return platform::lastUsedDate(pathOf(url));
}

// 0 stands for a missing item and a directory as well as for an empty file. For a symbolic link
// the size is that of the link, not of its target.
quint64 VTRLFileManager::sizeOfFileAtURL(const QUrl& url) const
{
    const std::optional<struct stat> status = platform::itemStatus(pathOf(url));
    return status && !S_ISDIR(status->st_mode) ? quint64(status->st_size) : 0;
}

quint64 VTRLFileManager::sizeOfDirectoryAtURL(const QUrl& url, const std::atomic<bool>* cancel) const
{
    return URLAdditions::filesize(url, cancel);
}

// A link or alias gives an empty list, not the contents of its target. The walk's outcome is not
// reported, so a list cut short by cancel looks like a complete one.
QList<QUrl> VTRLFileManager::contentsOfDirectoryAtURL(const QUrl& url, bool recursive,
                                                      const std::atomic<bool>* cancel) const
{
    QList<QUrl> contents;
    if (isSymlinkAtURL(url) || isAliasAtURL(url))
        return contents;
    platform::DirectoryWalker::Options options;
    options.maxDepth = recursive ? platform::DirectoryWalker::kMaxDepth : 1;
    options.cancel = cancel;
    platform::DirectoryWalker::walk(pathOf(url), options, [&contents](const platform::WalkEntry& entry) {
        contents << QUrl::fromLocalFile(entry.path());
        return platform::WalkAction::Continue;
    });
    return contents;
}

// ---- Kinds of item -------------------------------------------------------------------------

bool VTRLFileManager::isBundleAtURL(const QUrl& url) const
{
    return platform::TypeIdentifiers::isPackage(pathOf(url));
}

bool VTRLFileManager::isDirectoryAtURL(const QUrl& url) const
{
    const std::optional<struct stat> status = platform::itemStatus(pathOf(url), true);
    return status && S_ISDIR(status->st_mode);
}

bool VTRLFileManager::isHiddenFileAtURL(const QUrl& url) const
{
    return QFileInfo(pathOf(url)).fileName().startsWith(u'.');
}

bool VTRLFileManager::isAliasAtURL(const QUrl& url) const
{
    return platform::Alias::isAlias(pathOf(url));
}

bool VTRLFileManager::isSymlinkAtURL(const QUrl& url) const
{
    const std::optional<struct stat> status = platform::itemStatus(pathOf(url));
    return status && S_ISLNK(status->st_mode);
}

bool VTRLFileManager::fileExistsAtURL(const QUrl& url) const
{
    return platform::itemStatus(pathOf(url)).has_value();
}

// Treats the two kinds of link differently: an alias is followed through further aliases to an
// existing item, while a symbolic link is read one step only and its target need not exist.
QUrl VTRLFileManager::targetOfLinkAtURL(const QUrl& url) const
{
    const QString path = pathOf(url);
    if (platform::Alias::isAlias(path)) {
        QString target = path;
        for (int hop = 0; hop < kMaxAliasChain && platform::Alias::isAlias(target); ++hop) {
            const auto next = platform::Alias::aliasTarget(target);
            if (!next)
                return {};
            target = *next;
        }
        // Still an alias here means that the hops ran out, so the chain is taken for a loop.
        if (platform::Alias::isAlias(target) || !platform::itemStatus(target))
            return {};
        return QUrl::fromLocalFile(target);
    }

    const std::optional<struct stat> status = platform::itemStatus(path);
    if (!status || !S_ISLNK(status->st_mode))
        return {};
    // Sized from the link itself, so a long text is never cut short.
    std::vector<char> text(size_t(status->st_size) + 1);
    // readlink() adds no terminating zero, so the length it returns marks the end of the text. A
    // completely filled buffer means the link changed after its size was read, and the text may be
    // cut.
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), text.data(), text.size());
    if (length <= 0 || size_t(length) >= text.size())
        return {};
    const QString linkText = QFile::decodeName(QByteArray(text.data(), length));
    if (linkText.startsWith(u'/'))
        return QUrl::fromLocalFile(linkText);
    // Joined as it is: ".." stays a component, so the answer names what the text names
    // even where the link's folder is itself reached through links.
    QString folder = QFileInfo(path).path();
    // Only the root already ends in a slash. A link "/a/b" with the text "../c" gives "/a/../c".
    if (!folder.endsWith(u'/'))
        folder += u'/';
    QUrl answer;
    answer.setScheme(QStringLiteral("file"));
    // Decoded mode takes a "%" in a file name literally instead of as the start of an escape.
    answer.setPath(folder + linkText, QUrl::DecodedMode);
    return answer;
}

bool VTRLFileManager::isLockedFileAtURL(const QUrl& url) const
{
    return platform::FileFlags::isImmutable(pathOf(url));
}

// Links are resolved first, so a link to an application counts as one. A package is judged by its
// type, anything else by whether it is executable.
bool VTRLFileManager::isApplicationAtURL(const QUrl& url, bool* iOSApplication) const
{
    // The canonical path is empty for a missing item or a broken link. This return leaves
    // *iOSApplication as the caller set it.
    const QString resolved = QFileInfo(pathOf(url)).canonicalFilePath();
    if (resolved.isEmpty())
        return false;
    namespace types = platform::TypeIdentifiers;
    const bool package = types::isPackage(resolved);
    const bool application = package ? types::conformsTo(types::typeOfFileAtPath(resolved, true),
                                                         QLatin1String(types::kApplication))
                                     : types::isExecutable(resolved);
    // Told by layout: Info.plist lies directly in the package and there is no Contents/MacOS
    // folder.
    if (iOSApplication) {
        *iOSApplication = application && package &&
                          QFileInfo::exists(resolved + QStringLiteral("/Info.plist")) &&
                          !QFileInfo(resolved + QStringLiteral("/Contents/MacOS")).isDir();
    }
    return application;
}
