#include "adapters/hdiutil/AttachedImages.h"

#include "adapters/hdiutil/SevenZip.h"

#include "platform/fs/ConfinedFolder.h"
#include "platform/fs/DirectoryWalker.h"
#include "platform/fs/FileOperations.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace AttachedImages {

namespace {

using platform::ConfinedFolder;
using platform::FileDescriptor;

constexpr char kRecordFolder[] = ".vantrel-hdiutil";
constexpr mode_t kPrivateMode = 0700;
constexpr int kNameAttempts = 64;
constexpr qsizetype kMaxRecordLength = 64;
// An attach's record holds a few lines per mount point name it tried.
constexpr qsizetype kMaxAttachRecordLength = 64 * 1024;
// Permission bits kept on extracted items: never set-id or sticky bits from an image.
constexpr mode_t kKeptModeBits = 0777;

struct Place
{
    QString folder;  // where the mount point lies (the volumes folder)
    QByteArray name; // the mount point's own name
};

// The folder and the last component of an absolute path.
std::optional<Place> placeOf(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (!path.startsWith(QLatin1Char('/')) || slash < 0)
        return std::nullopt;
    Place place{slash == 0 ? QStringLiteral("/") : path.left(slash), QFile::encodeName(path.mid(slash + 1))};
    if (!ConfinedFolder::isSafeName(place.name))
        return std::nullopt;
    return place;
}

// True when a relative link text, read from a folder `depth` levels below the volume's
// top, never climbs above that top.
bool staysInsideVolume(const QByteArray& content, qsizetype depth)
{
    for (const QByteArray& part : content.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        depth += part == ".." ? -1 : 1;
        if (depth < 0)
            return false;
    }
    return true;
}

// Puts the image's own link right, or removes it. 7-Zip writes an absolute target
// beneath its output folder, and an empty file in place of a link whose text climbs
// with ".." (even one that stays inside); both get the text the image stores.
void settleLink(const ConfinedFolder& folder, const QByteArray& name, qsizetype depth, int imageFd,
                const QByteArray& imagePath, bool madeAsLink)
{
    std::optional<QByteArray> content = madeAsLink ? folder.linkContent(name) : std::nullopt;
    const bool rewrite = !content || content->startsWith('/');
    if (rewrite)
        content = SevenZip::linkContent(imageFd, imagePath);
    const bool keep = content && (content->startsWith('/') || staysInsideVolume(*content, depth));
    if (!keep) {
        folder.remove(name);
        return;
    }
    if (!rewrite)
        return;
    const std::optional<QByteArray> work = folder.makeWorkingLink(*content);
    if (!work || folder.replace(*work, name) != 0) {
        if (work)
            folder.remove(*work);
        folder.remove(name);
    }
}

// Puts every item beneath the extracted volume right (see the header): links settled,
// modes made safe, other kinds removed. False when a folder cannot be read or lies
// deeper than the walker goes.
bool settleVolume(const ConfinedFolder& volume, const QByteArray& volumeName, int imageFd,
                  const QSet<QByteArray>& links)
{
    bool ok = true;
    const platform::WalkResult result = platform::DirectoryWalker::walkAt(
        volume.fd(), volumeName, {},
        [&](const platform::WalkEntry& entry) {
            const QByteArray name(entry.nativeName().data(), qsizetype(entry.nativeName().size()));
            const QByteArray imagePath(entry.nativePath().data(), qsizetype(entry.nativePath().size()));
            if (!entry.hasStatus())
                return platform::WalkAction::Continue;
            const mode_t mode = entry.status().st_mode;
            const int folder = entry.parentFd();
            if (S_ISLNK(mode) || (S_ISREG(mode) && links.contains(imagePath))) {
                // The levels below the volume's top of the folder holding it.
                settleLink(ConfinedFolder::ofDescriptor(folder, {}), name, entry.depth() - 1, imageFd,
                           imagePath, S_ISLNK(mode));
            } else if (S_ISREG(mode)) {
                ::fchmodat(folder, name.constData(), (mode & kKeptModeBits) | S_IRUSR, 0);
            } else if (S_ISDIR(mode)) {
                // Opened for the owner before the walk enters it.
                ::fchmodat(folder, name.constData(), (mode & kKeptModeBits) | S_IRWXU, 0);
            } else {
                platform::FileOperations::removeItemAt(folder, name);
            }
            return platform::WalkAction::Continue;
        },
        {},
        [&](const platform::WalkEntry&, int) {
            ok = false;
            return platform::WalkAction::Stop;
        });
    return ok && result == platform::WalkResult::Finished;
}

// Lets the owner enter and empty every folder beneath the open folder.
void makeRemovable(int folder)
{
    platform::DirectoryWalker::walkAt(folder, {}, {}, [](const platform::WalkEntry& entry) {
        if (entry.isDirectory() && entry.hasStatus())
            ::fchmodat(entry.parentFd(), entry.nativeName().data(),
                       (entry.status().st_mode & kKeptModeBits) | S_IRWXU, 0);
        return platform::WalkAction::Continue;
    });
}

// Removes an extracted folder with everything in it, whatever modes the image gave
// its folders; true when nothing is left at the name.
bool removeExtracted(const ConfinedFolder& parent, const QByteArray& name)
{
    const ConfinedFolder folder = parent.openFolder({name});
    if (folder.isValid()) {
        parent.setPermissions(name, kPrivateMode);
        makeRemovable(folder.fd());
    }
    return parent.remove(name) == 0;
}

QByteArray recordText(const struct stat& status)
{
    return QByteArray::number(quint64(status.st_dev)) + ' ' + QByteArray::number(quint64(status.st_ino)) +
           '\n';
}

std::optional<QByteArray> readRecord(const ConfinedFolder& records, const QByteArray& name)
{
    FileDescriptor fd(::openat(records.fd(), name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    char buffer[kMaxRecordLength];
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n <= 0)
        return std::nullopt;
    return QByteArray(buffer, n);
}

// Removes a working folder when it goes out of scope.
struct WorkingFolder
{
    const ConfinedFolder& parent;
    QByteArray name;
    ~WorkingFolder()
    {
        if (!name.isEmpty())
            removeExtracted(parent, name);
    }
};

// Removes the record folder when it goes out of scope, if nothing is recorded in it.
struct RecordFolderTidy
{
    const ConfinedFolder& volumes;
    ~RecordFolderTidy() { ::unlinkat(volumes.fd(), kRecordFolder, AT_REMOVEDIR); }
};

// What an attach is making, recorded while it runs so that the next attach can sweep
// what a killed run left behind (an extracted volume can be gigabytes).
//
// The record is a file "<hex>.attaching" in the record folder, locked (flock) for as
// long as its attach runs: the lock goes with the process, so a record whose lock can
// be taken belongs to a run that died. It is made under a working name, locked, and
// only then renamed to its own name, so no sweeper ever sees an unlocked record of a
// live run. Each line names one item in the volumes folder: "stage NAME" before the
// working folder is made, "stage NAME DEV INO" once it is, "mount NAME DEV INO" before
// the volume's folder takes that mount point name.
class AttachRecord
{
public:
    static constexpr char kSuffix[] = ".attaching";

    explicit AttachRecord(const ConfinedFolder& records) : m_records(records)
    {
        FileDescriptor file;
        const std::optional<QByteArray> working = records.makeWorkingItem(&file);
        if (!working)
            return;
        const QByteArray name =
            QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0') +
            kSuffix;
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0 ||
            ::renameat2(records.fd(), working->constData(), records.fd(), name.constData(),
                        RENAME_NOREPLACE) != 0) {
            records.remove(*working);
            return;
        }
        m_file = std::move(file);
        m_name = name;
    }
    ~AttachRecord() { finish(); }
    AttachRecord(const AttachRecord&) = delete;
    AttachRecord& operator=(const AttachRecord&) = delete;

    bool isValid() const { return m_file.isValid(); }

    bool add(const char* kind, const QByteArray& name, const struct stat* status = nullptr)
    {
        QByteArray line = QByteArray(kind) + ' ' + name.toHex();
        if (status)
            line += ' ' + QByteArray::number(quint64(status->st_dev)) + ' ' +
                    QByteArray::number(quint64(status->st_ino));
        line += '\n';
        return isValid() && platform::writeFully(m_file.get(), line.constData(), size_t(line.size()));
    }

    // The attach is over: what it made is either gone or recorded as a mount point.
    void finish()
    {
        if (!m_name.isEmpty())
            m_records.remove(m_name);
        m_name.clear();
        m_file.reset();
    }

    // Removes what the records of dead runs name, and those records. A record whose
    // items cannot all be removed stays for the next sweep.
    static void sweep(const ConfinedFolder& volumes, const ConfinedFolder& records)
    {
        for (const QByteArray& name : records.names()) {
            if (!name.endsWith(kSuffix))
                continue;
            FileDescriptor file(::openat(records.fd(), name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            if (!file || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
                continue; // its attach still runs
            if (sweepItems(volumes, records, readAll(file.get())))
                records.remove(name);
        }
    }

private:
    static QByteArray readAll(int fd)
    {
        QByteArray text;
        char buffer[4096];
        while (text.size() < kMaxAttachRecordLength) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            text.append(buffer, n);
        }
        return text;
    }

    static bool sweepItems(const ConfinedFolder& volumes, const ConfinedFolder& records,
                           const QByteArray& text)
    {
        bool all = true;
        for (const QByteArray& line : text.split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() != 2 && fields.size() != 4)
                continue;
            const QByteArray name = QByteArray::fromHex(fields[1]);
            if (!ConfinedFolder::isSafeName(name))
                continue;
            const auto status = volumes.status(name);
            if (!status || !S_ISDIR(status->st_mode))
                continue;
            if (fields.size() == 2) {
                // Made, but died before it could say which folder: still empty then.
                ::unlinkat(volumes.fd(), name.constData(), AT_REMOVEDIR);
                continue;
            }
            // Only the very folder the dead run made, never one put in its place.
            if (fields[2] != QByteArray::number(quint64(status->st_dev)) ||
                fields[3] != QByteArray::number(quint64(status->st_ino)))
                continue;
            if (!removeExtracted(volumes, name)) {
                all = false;
                continue;
            }
            if (fields[0] == "mount")
                records.remove(name);
        }
        return all;
    }

    const ConfinedFolder& m_records;
    FileDescriptor m_file;
    QByteArray m_name;
};

} // namespace

std::optional<QString> attach(const QString& imagePath, const QString& requestedMountPoint, QString* error)
{
    const auto fail = [error](const char* message) -> std::optional<QString> {
        *error = QString::fromLatin1(message);
        return std::nullopt;
    };
    const std::optional<Place> place = placeOf(requestedMountPoint);
    if (!place)
        return fail("the mount point must be an absolute path ending in a plain name");
    FileDescriptor image(::open(QFile::encodeName(imagePath).constData(), O_RDONLY | O_CLOEXEC));
    struct stat imageStatus;
    if (!image || ::fstat(image.get(), &imageStatus) != 0 || !S_ISREG(imageStatus.st_mode))
        return fail("the image cannot be read");
    if (!platform::FileOperations::createPrivateDirectories(place->folder))
        return fail("the volumes folder cannot be made");
    const ConfinedFolder volumes = ConfinedFolder::openRoot(place->folder);
    if (!volumes.isValid())
        return fail("the volumes folder cannot be opened");

    const ConfinedFolder records = volumes.makeFolders({kRecordFolder}, kPrivateMode);
    if (!records.isValid())
        return fail("the record folder cannot be made");
    // Removed on the way out when nothing is recorded in it (after any failure).
    const RecordFolderTidy tidy{volumes};
    AttachRecord::sweep(volumes, records);

    const SevenZip::Listing listing = SevenZip::list(image.get());
    if (!listing.ok)
        return fail("not a readable disk image");
    struct statvfs space;
    if (::fstatvfs(volumes.fd(), &space) != 0 ||
        listing.totalSize > quint64(space.f_bavail) * quint64(space.f_frsize))
        return fail("the image's contents do not fit on this volume");

    AttachRecord attachRecord(records);
    if (!attachRecord.isValid())
        return fail("the attach cannot be recorded");
    const std::optional<QByteArray> stageName = volumes.makeWorkingItemWith([&](const QByteArray& name) {
        return attachRecord.add("stage", name) ? volumes.makeFolder(name) : EIO;
    });
    if (!stageName)
        return fail("no working folder");
    WorkingFolder stageGuard{volumes, *stageName};
    const auto stageStatus = volumes.status(*stageName);
    if (!stageStatus || !attachRecord.add("stage", *stageName, &*stageStatus))
        return fail("the attach cannot be recorded");
    const ConfinedFolder stage = volumes.openFolder({*stageName});
    if (!stage.isValid() ||
        !SevenZip::extract(image.get(), QFile::encodeName(volumes.descriptorPath(*stageName)), listing.links))
        return fail("the image cannot be extracted");
    // 7-Zip writes the volume as one folder named after it.
    const QList<QByteArray> top = stage.names();
    const auto topStatus = top.size() == 1 ? stage.status(top.first()) : std::nullopt;
    if (!topStatus || !S_ISDIR(topStatus->st_mode))
        return fail("not a readable disk image");
    const QByteArray volumeName = top.first();
    const ConfinedFolder volume = stage.openFolder({volumeName});
    if (!volume.isValid() || !settleVolume(volume, volumeName, image.get(), listing.links))
        return fail("the image's contents cannot be settled");

    const auto volumeStatus = stage.status(volumeName);
    if (!volumeStatus)
        return fail("the image's contents cannot be settled");
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QByteArray name =
            place->name + '-' +
            QByteArray::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, '0');
        if (!attachRecord.add("mount", name, &*volumeStatus))
            return fail("the attach cannot be recorded");
        if (::renameat2(stage.fd(), volumeName.constData(), volumes.fd(), name.constData(),
                        RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST)
                continue;
            return fail("the mount point cannot be made");
        }
        const auto status = volumes.status(name);
        FileDescriptor record = records.createFile(name);
        const QByteArray text = status ? recordText(*status) : QByteArray();
        if (!status || volumes.setPermissions(name, kPrivateMode) != 0 || !record ||
            !platform::writeFully(record.get(), text.constData(), size_t(text.size()))) {
            records.remove(name);
            removeExtracted(volumes, name);
            return fail("the mount point cannot be recorded");
        }
        // Recorded as a mount point now: the working folder (empty) and the attach's
        // record go, and what is left is for detach.
        removeExtracted(volumes, stageGuard.name);
        stageGuard.name.clear();
        attachRecord.finish();
        return volumes.pathOf(name);
    }
    return fail("no free mount point name");
}

bool detach(const QString& mountPoint, QString* error)
{
    const std::optional<Place> place = placeOf(mountPoint);
    const ConfinedFolder volumes = place ? ConfinedFolder::openRoot(place->folder) : ConfinedFolder();
    const ConfinedFolder records = volumes.openFolder({kRecordFolder});
    const std::optional<QByteArray> record = place ? readRecord(records, place->name) : std::nullopt;
    const auto status = place ? volumes.status(place->name) : std::nullopt;
    if (!record || !status || !S_ISDIR(status->st_mode) || *record != recordText(*status)) {
        *error = QStringLiteral("not a mount point this tool made");
        return false;
    }
    if (!removeExtracted(volumes, place->name)) {
        *error = QStringLiteral("the mount point cannot be removed");
        return false;
    }
    records.remove(place->name);
    // Fails, as it should, while other mount points are recorded.
    ::unlinkat(volumes.fd(), kRecordFolder, AT_REMOVEDIR);
    return true;
}

} // namespace AttachedImages
