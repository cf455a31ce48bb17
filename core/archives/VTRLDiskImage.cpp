// Locations, the disk-image tool, opening and closing, and making new archive images.
#include "core/archives/VTRLDiskImage.h"

#include "core/archives/VTRLDiskImageDelegate.h"
#include "core/files/VTRLFileManager.h"
#include "core/support/CoreBundle.h"

#include "core/Classes/Additions/URLAdditions.h"

#include "platform/fs/ConfinedFolder.h"
#include "platform/fs/FileOperations.h"
#include "platform/proc/ToolRun.h"
#include "platform/system/DomainFolders.h"
#include "platform/system/SystemLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cmath>

#include <sys/stat.h>

using platform::FileOperations::itemExists;

namespace {

constexpr char kToolName[] = "vantrel-hdiutil";
// Names the environment variable that, when set and not empty, decides which tool is run, ahead of
// the usual places.
constexpr char kToolEnvironment[] = "VANTREL_HDIUTIL";
// How often, and how far apart, the file system is asked for the state a tool run
// should have brought about.
constexpr int kStateChecks = 10;
// Ten checks 5 ms apart give a tool run about 50 ms, after it has ended, for its effect to show in
// the file system.
constexpr int kStateCheckIntervalMs = 5;
// The most of the tool's output that is kept; the rest is read and dropped.
constexpr qsizetype kMaxReportLength = 64 * 1024;
// Room left beyond the content's own size: 10,000,000 bytes of content ask for 15,000,000.
constexpr double kSparseImageRoom = 1.5;

// One limit for the whole process, shared by all disk images; atomic because it may be set on one
// thread while another starts the tool.
std::atomic<qint64> s_toolTimeoutMs{VTRLDiskImage::kToolTimeout.count()};

// Two paths are compared or joined in this form. "/a/b//" becomes "/a/b", a lone "/" stays as it
// is, and an empty path stays empty.
QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

VTRLDiskImage::VTRLDiskImage() = default;

VTRLDiskImage::VTRLDiskImage(const QUrl& url) : m_url(url)
{
    // Everything before the last dot, so "/a/Trip.old.dmg" has the title "Trip.old". The title
    // becomes the volume's name and the last part of the nominal mount point.
    m_title = QFileInfo(url.toLocalFile()).completeBaseName();
}

// Nothing is detached here: a volume still attached when the object goes stays attached, so
// unmount() has to come first.
VTRLDiskImage::~VTRLDiskImage() = default;

// ---- Locations ---------------------------------------------------------------------

QUrl VTRLDiskImage::diskUtilityURL() const
{
    const QString configured = qEnvironmentVariable(kToolEnvironment);
    // The configured path is taken as it stands, without the test for an executable that the
    // candidates below must pass.
    if (!configured.isEmpty())
        return QUrl::fromLocalFile(configured);
    QStringList candidates;
    // Qt knows the program's folder only while an application object exists; without one this
    // place is left out.
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kToolName);
    // The build tree: programs in bin/, the core in bundles/VantrelCore.framework.
    const QString core = VTRLCoreBundle().bundlePath();
    if (!core.isEmpty())
        candidates << QDir::cleanPath(core + QLatin1String("/../../bin/") + QLatin1String(kToolName));
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isExecutable())
            return QUrl::fromLocalFile(candidate);
    }
    // With no executable found there is still a path to return, so the failure shows up when the
    // tool is run and has no effect.
    return QUrl::fromLocalFile(candidates.isEmpty() ? QString::fromLatin1(kToolName) : candidates.last());
}

QUrl VTRLDiskImage::volumesDirectoryURL() const
{
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    // An unset, empty or relative value is ignored, and the home folder's ".cache" is used
    // instead.
    if (!cache.startsWith(QLatin1Char('/')))
        cache = platform::homeFolder() + QLatin1String("/.cache");
    // cleanPath() drops a trailing slash, so one is added after it; callers append the title
    // directly. "/home/u/.cache" gives "/home/u/.cache/vantrel/Volumes/".
    return QUrl::fromLocalFile(QDir::cleanPath(cache + QLatin1String("/vantrel/Volumes")) + QLatin1Char('/'));
}

QUrl VTRLDiskImage::mountPointURL() const
{
    // The folder the tool really reported comes before the nominal one built from the title, since
    // the two can differ.
    if (!m_attachedMountPoint.isEmpty())
        return QUrl::fromLocalFile(m_attachedMountPoint);
    // A title that can't stand as one plain folder name would lead outside the volumes folder, so
    // it gives an empty URL.
    if (!hasUsableTitle())
        return {};
    return QUrl::fromLocalFile(volumesDirectoryURL().toLocalFile() + m_title);
}

QUrl VTRLDiskImage::sparseImageURL() const
{
    if (m_url.isEmpty())
        return {};
    const QFileInfo info(m_url.toLocalFile());
    // Beside the archive, under the same title: "/a/Trip.dmg" gives "/a/Trip.sparseimage".
    return QUrl::fromLocalFile(info.dir().filePath(info.completeBaseName() + QLatin1String(".sparseimage")));
}

QUrl VTRLDiskImage::temporaryURL() const
{
    // A private folder rather than a fixed name in the shared temporary folder, which
    // anyone could have put a link at.
    if (!m_temporaryFolder)
        m_temporaryFolder = std::make_unique<QTemporaryDir>();
    // The folder is made on first use and kept, so later calls give the same path. Where it
    // couldn't be made the URL is empty, and compress() stops on that.
    if (!m_temporaryFolder->isValid() || m_url.isEmpty())
        return {};
    return QUrl::fromLocalFile(m_temporaryFolder->filePath(m_url.fileName() + QLatin1String(".dmg")));
}

bool VTRLDiskImage::mounted() const
{
    // Both are needed: a recorded mount point whose folder has gone counts as unmounted, even
    // before the record is cleared.
    return !m_attachedMountPoint.isEmpty() && itemExists(m_attachedMountPoint);
}

bool VTRLDiskImage::diskImageExists() const
{
    return itemExists(m_url.toLocalFile());
}

bool VTRLDiskImage::sparseImageExists() const
{
    return itemExists(sparseImageURL().toLocalFile());
}

std::optional<QVariantMap> VTRLDiskImage::customArchiveInformation() const
{
    if (!m_archiveInformationDictionary)
        return std::nullopt;
    const QVariant value = m_archiveInformationDictionary->value(QStringLiteral("customArchiveInformation"));
    // Anything but a map counts as no information. A stored empty map is still returned, so
    // callers can tell "empty" from "none".
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}

// ---- The tool --------------------------------------------------------------------

bool VTRLDiskImage::hasUsableTitle() const
{
    return platform::ConfinedFolder::isSafeName(QFile::encodeName(m_title));
}

bool VTRLDiskImage::nominalMountPointTaken() const
{
    // This is true for the object's own volume as well, so it says something about others only
    // when nothing is attached here. Callers make sure of that first.
    return hasUsableTitle() && itemExists(volumesDirectoryURL().toLocalFile() + m_title);
}

std::chrono::milliseconds VTRLDiskImage::toolTimeout()
{
    return std::chrono::milliseconds(s_toolTimeoutMs.load());
}

void VTRLDiskImage::setToolTimeout(std::chrono::milliseconds timeout)
{
    // Zero or a negative value brings back the default rather than switching the limit off.
    s_toolTimeoutMs = timeout.count() > 0 ? timeout.count() : kToolTimeout.count();
}

// Runs the tool to its end or its time limit and returns its report without the closing NUL.
// Failure isn't signalled apart from an empty report; callers judge success by what they then find
// in the file system.
QByteArray VTRLDiskImage::runDiskUtility(const QStringList& arguments) const
{
    platform::ToolRun::Options options;
    options.timeout = toolTimeout();
    options.maximumOutput = kMaxReportLength;
    options.forwardErrorOutput = false;
    const platform::ToolRun run = platform::ToolRun::run(diskUtilityURL().toLocalFile(), arguments, options);
    if (run.ending == platform::ToolRun::Ending::TimedOut)
        platform::systemLog(QStringLiteral("The disk-image tool (%1) timed out").arg(arguments.value(0)));
    // The tool ends its report with a NUL byte (a folder's name may hold newlines);
    // without one there is no report.
    const QByteArray& output = run.output;
    const qsizetype end = output.indexOf('\0');
    return end < 0 ? QByteArray() : output.left(end);
}

void VTRLDiskImage::adoptMountPoint(const QByteArray& report)
{
    // Takes over the reported folder only if it is an absolute, clean path to a folder directly
    // inside the volumes folder. "<volumes>/a/b" or a path with ".." is refused, and so is an
    // empty report. After a refusal the record is unchanged, so mounted() stays false where
    // nothing was attached.
    const QString reported = QFile::decodeName(report);
    const QFileInfo info(reported);
    const QString volumes = withoutTrailingSlash(volumesDirectoryURL().toLocalFile());
    struct stat st;
    // lstat() doesn't follow links, so a symbolic link at that place is refused even if it leads
    // to a folder.
    if (!reported.startsWith(QLatin1Char('/')) || reported != QDir::cleanPath(reported) ||
        info.path() != volumes || !platform::ConfinedFolder::isSafeName(QFile::encodeName(info.fileName())) ||
        ::lstat(report.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    // From here on this path is what gets detached, by force for an ordinary image, which is why
    // the tests above are strict.
    m_attachedMountPoint = reported;
}

bool VTRLDiskImage::waitFor(const std::function<bool()>& condition)
{
    // The condition is tested before the first pause, so a state already reached costs no time.
    // The calling thread is blocked meanwhile.
    for (int check = 0; check < kStateChecks; ++check) {
        if (condition())
            return true;
        QThread::msleep(kStateCheckIntervalMs);
    }
    return condition();
}

void VTRLDiskImage::notify(void (VTRLDiskImageDelegate::*message)(VTRLDiskImage*))
{
    // Holding the shared pointer keeps the delegate alive through the call; if it has already
    // gone, the message is dropped.
    if (const std::shared_ptr<VTRLDiskImageDelegate> delegate = m_delegate.lock())
        ((*delegate).*message)(this);
}

// ---- Opening and closing --------------------------------------------------------

int VTRLDiskImage::mount()
{
    // Besides detaching, this can eject a sparse image and move its file to the archive's place,
    // so the existence tests below must come after it.
    const int unmounted = unmount();
    if (unmounted != VTRLDiskImageResult::Done)
        return unmounted;
    if (diskImageExists()) {
        if (mountDiskImage() != VTRLDiskImageResult::Done)
            return VTRLDiskImageResult::MountFailed;
    } else if (sparseImageExists()) {
        if (mountSparseImage() != VTRLDiskImageResult::Done)
            return VTRLDiskImageResult::MountFailed;
    }
    if (mounted()) {
        loadArchiveInformation();
        loadFileList();
    }
    // Done is also the answer when neither file exists and nothing was mounted; mounted() tells
    // the two apart.
    return VTRLDiskImageResult::Done;
}

int VTRLDiskImage::mountDiskImage()
{
    if (!hasUsableTitle())
        return VTRLDiskImageResult::MountFailed;
    // With nothing attached, mountPointURL() is the nominal folder. It is only a request: what
    // gets recorded is the folder the tool reports.
    adoptMountPoint(
        runDiskUtility({QStringLiteral("attach"), m_url.toLocalFile(), QStringLiteral("-mountpoint"),
                        mountPointURL().toLocalFile(), QStringLiteral("-quiet"), QStringLiteral("-private"),
                        QStringLiteral("-nobrowse"), QStringLiteral("-readonly")}));
    waitFor([this] { return mounted(); });
    // Sent after a failed attempt too; a delegate has to ask mounted() for the outcome.
    notify(&VTRLDiskImageDelegate::diskImageDidMount);
    return mounted() ? VTRLDiskImageResult::Done : VTRLDiskImageResult::MountFailed;
}

int VTRLDiskImage::unmount()
{
    // This must happen while the volume is still attached, so it comes before any detaching.
    if (mounted())
        writeArchiveInformation();
    // Whatever is at the nominal mount point without this object having attached it
    // belongs to someone else: it is reported, never detached.
    if (m_attachedMountPoint.isEmpty() && nominalMountPointTaken())
        return VTRLDiskImageResult::StillMounted;
    const int code = m_sparseImage ? ejectSparseImage() : unmountDiskImage();
    if (code != VTRLDiskImageResult::Done)
        return code;
    // unmountDiskImage() answers Done even if the volume didn't go away, so the state is tested
    // once more here.
    return mounted() ? VTRLDiskImageResult::StillMounted : VTRLDiskImageResult::Done;
}

int VTRLDiskImage::unmountDiskImage()
{
    if (m_attachedMountPoint.isEmpty())
        return VTRLDiskImageResult::Done; // nothing of this object's to detach
    runDiskUtility(
        {QStringLiteral("detach"), QStringLiteral("-force"), QStringLiteral("-quiet"), m_attachedMountPoint});
    waitFor([this] { return !mounted(); });
    notify(&VTRLDiskImageDelegate::diskImageDidUnmount);
    // Cleared after the delegate was told, so it can still ask for the old mount point. A volume
    // that refused to go keeps its record, and a later unmount() can try again.
    if (!mounted())
        m_attachedMountPoint.clear();
    return VTRLDiskImageResult::Done;
}

int VTRLDiskImage::moveToTrash()
{
    unmount();
    // Tested after unmounting, because ejecting a sparse image may just have put the file at this
    // place.
    if (!diskImageExists())
        return VTRLDiskImageResult::TrashFailed;
    return VTRLFileManager::sharedInstance()->moveFileAtURLToTrash(m_url) == VTRLFileManagerResult::Done
               ? VTRLDiskImageResult::Done
               : VTRLDiskImageResult::TrashFailed;
}

// ---- Making archive images -------------------------------------------------------

int VTRLDiskImage::createWithContentURLs(const QList<QUrl>& urls)
{
    return createWithContentURLs(urls, std::nullopt);
}

int VTRLDiskImage::createWithContentURLs(const QList<QUrl>& urls,
                                         const std::optional<QVariantMap>& customArchiveInformation)
{
    m_customArchiveInformation = customArchiveInformation;
    unmount();
    // unmount() has released the object's own volume if it could, so whatever is left at the
    // nominal place is not this object's.
    if (mounted() || nominalMountPointTaken())
        return VTRLDiskImageResult::TrashFailed;
    // A file already at the sparse image's place is nobody's new image.
    if (sparseImageExists())
        return VTRLDiskImageResult::SparseImageNotCreated;
    VTRLFileManager* manager = VTRLFileManager::sharedInstance();
    quint64 size = 0;
    for (const QUrl& url : urls)
        size += manager->sizeOfDirectoryAtURL(url); // a file's own size for anything but a folder
    // The old archive leaves only once a new image exists to take its place: where no
    // image can be made, nothing is touched.
    int code = createSparseImageWithSize(size);
    if (code != VTRLDiskImageResult::Done)
        return code;
    if (diskImageExists() && manager->moveFileAtURLToTrash(m_url) != VTRLFileManagerResult::Done) {
        // The old archive stays, so the new image has to go. With the flag reset, the next
        // unmount() won't take the eject path, which would move a sparse image to the archive's
        // place.
        QFile::remove(sparseImageURL().toLocalFile());
        m_sparseImage = false;
        m_sparseImageCreated = false;
        return VTRLDiskImageResult::TrashFailed;
    }
    code = mountSparseImage();
    if (code == VTRLDiskImageResult::Done)
        code = copyContentURLsToSparseImage(urls);
    // On success the new image is still a mounted sparse image. It reaches the archive's own place
    // with the next unmount(), and compress() can run only after that.
    return code;
}

int VTRLDiskImage::createSparseImageWithSize(quint64 size)
{
    m_sparseImage = true;
    m_sparseImageCreated = true;
    if (!hasUsableTitle() || m_url.isEmpty())
        return VTRLDiskImageResult::SparseImageNotCreated;
    // 1,000,000,000 bytes of content ask for 1,500,000,000; small or empty content is raised to
    // the minimum size instead.
    const quint64 room = quint64(std::floor(double(size) * kSparseImageRoom));
    const QString sizeArgument = QString::number(std::max(room, kMinimumSparseImageSize)) + QLatin1Char('b');
    runDiskUtility({QStringLiteral("create"), QStringLiteral("-size"), sizeArgument, QStringLiteral("-quiet"),
                    QStringLiteral("-type"), QStringLiteral("SPARSE"), QStringLiteral("-fs"),
                    QStringLiteral("HFS+"), QStringLiteral("-volname"), m_title,
                    sparseImageURL().toLocalFile()});
    waitFor([this] { return sparseImageExists(); });
    writeArchiveInformation();
    notify(&VTRLDiskImageDelegate::diskImageDidCreateSparseImage);
    // The file's presence decides, not the tool's own result.
    return sparseImageExists() ? VTRLDiskImageResult::Done : VTRLDiskImageResult::SparseImageNotCreated;
}

int VTRLDiskImage::mountSparseImage()
{
    // Makes the next unmount() eject the volume and move its file, instead of merely detaching it.
    m_sparseImage = true;
    if (!hasUsableTitle())
        return VTRLDiskImageResult::MountFailed;
    // No mount point is passed here, unlike for an ordinary image, so the tool's report is the one
    // source for where the volume is.
    adoptMountPoint(
        runDiskUtility({QStringLiteral("mount"), QStringLiteral("-quiet"), QStringLiteral("-private"),
                        QStringLiteral("-nobrowse"), sparseImageURL().toLocalFile()}));
    waitFor([this] { return mounted(); });
    notify(&VTRLDiskImageDelegate::diskImageDidMountSparseImage);
    return mounted() ? VTRLDiskImageResult::Done : VTRLDiskImageResult::MountFailed;
}

int VTRLDiskImage::ejectSparseImage()
{
    if (!m_attachedMountPoint.isEmpty()) {
        runDiskUtility({QStringLiteral("eject"), QStringLiteral("-quiet"), m_attachedMountPoint});
        waitFor([this] { return !mounted(); });
        if (!mounted())
            m_attachedMountPoint.clear();
    }
    // This step turns the working file into the archive: "Trip.sparseimage" takes the place and
    // name in m_url.
    if (sparseImageExists())
        VTRLFileManager::sharedInstance()->moveFileAtURL(sparseImageURL(), m_url);
    notify(&VTRLDiskImageDelegate::diskImageDidUnmountSparseImage);
    // From now on the file is treated as an ordinary image, mounted with "attach" and released
    // with "detach".
    m_sparseImage = false;
    return mounted() ? VTRLDiskImageResult::StillMounted : VTRLDiskImageResult::Done;
}

int VTRLDiskImage::compress()
{
    if (mounted())
        return VTRLDiskImageResult::MountedWhileCompressing;
    const QUrl temporary = temporaryURL();
    if (temporary.isEmpty())
        return VTRLDiskImageResult::SparseImageNotCreated;
    // The compressed copy is written elsewhere, so the archive remains whole while the tool works.
    // "-ov" lets it write over a copy left by an earlier attempt, since the temporary path is the
    // same each time.
    runDiskUtility({QStringLiteral("convert"), m_url.toLocalFile(), QStringLiteral("-o"),
                    temporary.toLocalFile(), QStringLiteral("-ov"), QStringLiteral("-quiet"),
                    QStringLiteral("-format"), QStringLiteral("UDZO"), QStringLiteral("-imagekey"),
                    QStringLiteral("zlib-level=9")});
    // Without a compressed image the old one stays, and the caller hears so.
    if (!itemExists(temporary.toLocalFile()) ||
        VTRLFileManager::sharedInstance()->moveFileAtURL(temporary, m_url) != VTRLFileManagerResult::Done)
        return VTRLDiskImageResult::SparseImageNotCreated;
    notify(&VTRLDiskImageDelegate::diskImageDidCompress);
    return VTRLDiskImageResult::Done;
}

int VTRLDiskImage::copyContentURLsToSparseImage(const QList<QUrl>& urls)
{
    // Only into the sparse image this object made and has mounted, never into a folder
    // someone else put at the mount point.
    if (!m_sparseImageCreated || !m_sparseImage || !mounted())
        return VTRLDiskImageResult::CopyFailed;
    m_fileList.clear();
    m_aliasMap.clear();
    // Links are gathered during the copy and made afterwards, when the files they may lead to are
    // already in the image.
    QList<QVariantMap> links;
    const QUrl mountPoint = mountPointURL();
    if (!copyFilesAtURLs(urls, mountPoint, &links))
        return VTRLDiskImageResult::CopyFailed;
    // Just the items that were asked for; what lies inside a folder isn't listed separately.
    for (const QUrl& url : urls)
        m_fileList.append(url);

    VTRLFileManager* manager = VTRLFileManager::sharedInstance();
    const QString mountPath = mountPoint.toLocalFile();
    while (!links.isEmpty()) {
        const QVariantMap link = links.takeFirst();
        const QUrl place = link.value(QLatin1String(kLinkURLKey)).toUrl();
        const QUrl target = link.value(QLatin1String(kLinkTargetURLKey)).toUrl();
        if (link.value(QLatin1String(kLinkTypeKey)).toString() == QLatin1String(kAliasType)) {
            // Stored the way every image records places: beneath "/Volumes/<title>".
            const QString inside = place.toLocalFile().mid(mountPath.size());
            // An alias becomes an entry in the map, not a file in the image. For the title "Trip",
            // a place "<mount point>/home/u/a" is stored as "/Volumes/Trip/home/u/a", whatever the
            // real mount point is.
            m_aliasMap.insert(QUrl::fromLocalFile(QLatin1String("/Volumes/") + m_title + inside), target);
            continue;
        }
        // A target that was copied too is linked by a relative path to its copy, so the link holds
        // wherever the volume is mounted. For "/home/u/docs/f" the copy is "<mount
        // point>/home/u/docs/f".
        if (isLinkURL(target, urls)) {
            const QUrl copy = QUrl::fromLocalFile(mountPath + target.toLocalFile());
            const QUrl folder = place.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
            if (const std::optional<QUrl> relative = URLAdditions::URLRelativeToURL(copy, folder)) {
                manager->createSymlinkAtURL(place, *relative, true);
                continue;
            }
        }
        // The target lies outside the copied content, or no relative path could be formed, so the
        // link keeps the original target.
        manager->createSymlinkAtURL(place, target, false);
    }
    writeArchiveInformation();
    notify(&VTRLDiskImageDelegate::diskImageDidCopyFilesToSparseImage);
    return VTRLDiskImageResult::Done;
}

bool VTRLDiskImage::copyFilesAtURLs(const QList<QUrl>& urls, const QUrl& toSparseImageURL,
                                    QList<QVariantMap>* links)
{
    VTRLFileManager* manager = VTRLFileManager::sharedInstance();
    const QString root = withoutTrailingSlash(toSparseImageURL.toLocalFile());
    for (const QUrl& url : urls) {
        // The full source path is rebuilt under the root: "/home/u/a.txt" goes to
        // "<root>/home/u/a.txt". Items with equal names from different folders therefore don't
        // collide, and the recursion can pass the same root down.
        const QUrl place = QUrl::fromLocalFile(root + withoutTrailingSlash(url.toLocalFile()));
        const bool alias = manager->isAliasAtURL(url);
        // Links are handled before folders, so a link to a folder is recorded and not walked; a
        // link back to its own parent can't cause endless recursion.
        if (alias || manager->isSymlinkAtURL(url)) {
            const QUrl target = manager->targetOfLinkAtURL(url);
            // A link whose target can't be found is left out without failing the whole copy.
            if (target.isEmpty())
                continue;
            if (links) {
                links->append(
                    {{QLatin1String(kLinkURLKey), place},
                     {QLatin1String(kLinkTargetURLKey), target},
                     {QLatin1String(kLinkTypeKey), QString::fromLatin1(alias ? kAliasType : kSymlinkType)}});
            }
            const QUrl parent = place.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
            // A folder holding nothing but links gets no file copied into it, so it is made here;
            // otherwise the links made later would have no place to go.
            if (!manager->fileExistsAtURL(parent))
                manager->createDirectoryAtURLWithIntermediateDirectories(parent);
            continue;
        }
        if (manager->isDirectoryAtURL(url)) {
            const QList<QUrl> contents = manager->contentsOfDirectoryAtURL(url, false);
            // An empty folder has nothing to recurse into and falls through to be copied as an
            // item itself, which keeps it in the image.
            if (!contents.isEmpty()) {
                if (!copyFilesAtURLs(contents, toSparseImageURL, links))
                    return false;
                continue;
            }
        }
        // The first failure ends the whole copy; what was copied before it stays in the image.
        if (!copyFileAtURL(url, place))
            return false;
    }
    return true;
}

bool VTRLDiskImage::copyFileAtURL(const QUrl& source, const QUrl& toURLWithIntermediateDirectories)
{
    VTRLFileManager* manager = VTRLFileManager::sharedInstance();
    const QString target = withoutTrailingSlash(toURLWithIntermediateDirectories.toLocalFile());
    // Each missing folder on the way, from the top down.
    QString folder;
    const QStringList parts = target.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The last part is the item itself and is left out: "/m/home/a.txt" needs "/m" and "/m/home".
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        folder += QLatin1Char('/') + parts[i];
        const QUrl url = QUrl::fromLocalFile(folder);
        if (!manager->fileExistsAtURL(url) &&
            manager->createDirectoryAtURL(url) != VTRLFileManagerResult::Done)
            return false;
    }
    return manager->copyFileAtURL(source, QUrl::fromLocalFile(target)) == VTRLFileManagerResult::Done;
}

bool VTRLDiskImage::isLinkURL(const QUrl& url, const QList<QUrl>& inContentURLs) const
{
    const QString path = withoutTrailingSlash(url.toLocalFile());
    for (const QUrl& content : inContentURLs) {
        if (path == withoutTrailingSlash(content.toLocalFile()))
            return true;
        // Content inside a chosen folder counts as copied as well: with "/home/u/docs" chosen,
        // "/home/u/docs/x/f" is a match.
        if (VTRLFileManager::sharedInstance()->isDirectoryAtURL(content) &&
            URLAdditions::isParentDirectoryOfURL(content, url))
            return true;
    }
    return false;
}

QUrl VTRLDiskImage::fileURL(const QUrl& url, const QUrl& mappedToDirectoryURL) const
{
    const QString mountPoint = withoutTrailingSlash(mountPointURL().toLocalFile());
    const QString path = withoutTrailingSlash(url.toLocalFile());
    // The added slash keeps "<volumes>/Trip2/a" from matching the mount point "<volumes>/Trip".
    // The mount point itself gives an empty URL too.
    if (mountPoint.isEmpty() || !path.startsWith(mountPoint + QLatin1Char('/')))
        return {};
    const QString folder = withoutTrailingSlash(mappedToDirectoryURL.toLocalFile());
    const QString inside = path.mid(mountPoint.size());
    // Undoes the layout of the copy: "<mount point>/home/u/a" mapped to "/tmp/x" gives
    // "/tmp/x/home/u/a". For "/" the inside path is already complete, and joining would double the
    // slash.
    return QUrl::fromLocalFile(folder == QLatin1String("/") ? inside : folder + inside);
}
