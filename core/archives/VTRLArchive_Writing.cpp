// Writing an archive: the entry writers and the chunks inside an entry.
#include "core/archives/VTRLArchive.h"

#include "core/archives/VTRLArchiveDelegate.h"
#include "core/archives/VTRLArchive_Pieces.h"
#include "core/files/VTRLFileManager.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/DirectoryWalker.h"
#include "platform/fs/ExtendedAttributes.h"
#include "platform/fs/FileContents.h"
#include "platform/fs/FileDescriptor.h"
#include "platform/plist/KeyedArchive.h"
#include "platform/proc/ConsoleUser.h"
#include "platform/proc/MainQueue.h"
#include "platform/system/WorkspaceIcons.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace VTRLArchiveFormat;

namespace {

VTRLFileManager* fileManager()
{
    return VTRLFileManager::sharedInstance();
}

bool isLink(const QString& path)
{
    const QUrl url = QUrl::fromLocalFile(path);
    return fileManager()->isAliasAtURL(url) || fileManager()->isSymlinkAtURL(url);
}

bool isDirectory(const QString& path)
{
    return fileManager()->isDirectoryAtURL(QUrl::fromLocalFile(path));
}

// A folder the writer walks into: a real folder (an alias or link never is one).
bool isWalkedFolder(const QString& path)
{
    return isDirectory(path) && !isLink(path);
}

QString targetOfLink(const QString& path)
{
    return fileManager()->targetOfLinkAtURL(QUrl::fromLocalFile(path)).toLocalFile();
}

// A name as stored: none (an empty block) when the ID has no name here.
QByteArray storedName(const QString& name, quint32 id)
{
    return name == QString::number(id) ? QByteArray() : name.toUtf8();
}

// The item's own attributes (a link is not followed): data, or null for an empty value
// or one that cannot be read. Empty when they cannot be listed.
QVariantMap extendedAttributes(const QString& path)
{
    QVariantMap attributes;
    for (const QString& name : platform::ExtendedAttributes::list(path).value_or(QStringList())) {
        const std::optional<QByteArray> value = platform::ExtendedAttributes::get(path, name);
        attributes.insert(name,
                          value && !value->isEmpty() ? QVariant(*value) : platform::KeyedArchive::null());
    }
    return attributes;
}

// A list of chunk IDs as one data block holds it: little-endian words, one after another.
QByteArray idListBytes(const QList<quint32>& IDs)
{
    QByteArray bytes(IDs.size() * qsizetype(sizeof(quint32)), Qt::Uninitialized);
    for (qsizetype i = 0; i < IDs.size(); ++i)
        qToLittleEndian<quint32>(IDs[i], bytes.data() + i * sizeof(quint32));
    return bytes;
}

} // namespace

bool VTRLArchive::writeFilesAndInfo(const std::optional<QVariantMap>& info,
                                    const std::shared_ptr<VTRLArchiveDelegate>& delegate)
{
    m_leftOutItems.clear();
    m_writeError = 0;
    const QList<QUrl> content = contentURLs();
    if (m_archiveURL.isEmpty() || !m_archiveURL.isLocalFile() || content.isEmpty()) {
        m_writeError = EINVAL;
        return false;
    }

    VTRLProgressInfo progress;
    progress.total = countFiles(content);
    progress.delegate = delegate;
    progress.mode = kWritingMode;

    // The archive is written beside its place and takes it only when whole: an archive
    // being replaced stays as it was until then, and a failed or cancelled write leaves
    // nothing behind.
    platform::AtomicFile target(m_archiveURL.toLocalFile());
    if (const int error = target.open()) {
        m_writeError = error;
        return false;
    }
    // Pieces of file contents are deflated on the workers while this thread reads the
    // items, writes what is complete in order, and reports what is written.
    VTRLArchivePieces::OrderedOutput output(target.fd(), workerCount(), m_cancel);
    const auto failedWith = [](int error) { return error ? error : EIO; };
    errno = 0;
    bool ok = writeArchiveHeaderToFile(&output);
    quint32 currentChunkID = 0;
    VTRLTopLevelChunkIDList topLevel;
    for (const QUrl& url : content) {
        if (!ok || isCancelled())
            break;
        ok = writeItemWithURL(url.toLocalFile(), &output, &currentChunkID, &topLevel, 0, &progress) !=
             kItemFailed;
    }
    if (ok && !isCancelled()) {
        topLevel.count = quint32(topLevel.IDs.size());
        ok = writeTopLevelFileChunkIDList(topLevel, &output, &currentChunkID) &&
             writeArchiveInfo(info.value_or(QVariantMap()), &output, &currentChunkID);
    }
    // Why the writing stopped: the output's own failure (a full disk, a cancel), else
    // what stopped the reading of an item.
    const int readError = ok ? 0 : failedWith(errno);
    const int outputError = ok ? output.finish() : output.error();
    if (!ok || outputError) {
        ok = false;
        m_writeError = outputError ? outputError : readError;
    }
    if (isCancelled()) {
        m_writeError = ECANCELED;
        return false;
    }
    // An archive that holds none of its items is no archive of them.
    if (ok && topLevel.IDs.isEmpty()) {
        m_writeError = m_leftOutItems.isEmpty() ? EIO : m_leftOutItems.front().error;
        return false;
    }
    if (!ok)
        return false;
    if (const int error = target.commit()) {
        m_writeError = error;
        return false;
    }
    // Written, but without the items that could not be read: the caller hears of them.
    return m_leftOutItems.isEmpty();
}

void VTRLArchive::leaveOut(const QString& path, int error)
{
    m_leftOutItems.append({QUrl::fromLocalFile(path), error ? error : EIO});
}

quint64 VTRLArchive::countFiles(const QList<QUrl>& urls) const
{
    quint64 count = 0;
    for (const QUrl& url : urls) {
        const QString path = url.toLocalFile();
        if (!isWalkedFolder(path)) {
            ++count;
            continue;
        }
        // Everything but the folders inside counts, hidden items and package contents too.
        platform::DirectoryWalker::walk(path, {}, [&count](const platform::WalkEntry& entry) {
            if (!entry.isDirectory())
                ++count;
            return platform::WalkAction::Continue;
        });
    }
    return count;
}

void VTRLArchive::notifyDelegate(VTRLProgressInfo* progressInfo)
{
    const std::shared_ptr<VTRLArchiveDelegate> delegate = progressInfo->delegate;
    if (!delegate || progressInfo->total == 0 || progressInfo->processed == 0)
        return;
    const quint64 processed = progressInfo->processed;
    const quint64 total = progressInfo->total;
    const qint32 mode = progressInfo->mode;
    platform::MainQueue::sync([this, delegate, processed, total, mode] {
        if (mode == kWritingMode)
            delegate->archiveDidcompressEntry(this, processed, total);
        else
            delegate->archiveDidUncompressEntry(this, processed, total);
    });
}

void VTRLArchive::countProcessed(VTRLProgressInfo* progressInfo, quint64 count)
{
    for (quint64 i = 0; i < count; ++i) {
        ++progressInfo->processed;
        notifyDelegate(progressInfo);
    }
}

bool VTRLArchive::countWhenWritten(Output* output, VTRLProgressInfo* progressInfo)
{
    // Progress counts what is in the file, not what is on its way there.
    return output->whenWritten([this, progressInfo] { countProcessed(progressInfo); });
}

qint64 VTRLArchive::writeItemWithURL(const QString& path, Output* output, quint32* currentChunkID,
                                     VTRLTopLevelChunkIDList* topLevel, int level,
                                     VTRLProgressInfo* progressInfo)
{
    if (isLink(path))
        return writeLinkWithURL(path, output, currentChunkID, topLevel, level, progressInfo);
    if (isDirectory(path))
        return writeDirectoryWithURL(path, output, currentChunkID, topLevel, level, progressInfo);
    return writeFileWithURL(path, output, currentChunkID, topLevel, level, progressInfo);
}

qint64 VTRLArchive::writeFileWithURL(const QString& path, Output* output, quint32* currentChunkID,
                                     VTRLTopLevelChunkIDList* topLevel, int level,
                                     VTRLProgressInfo* progressInfo)
{
    // O_NONBLOCK: a named pipe must not hang the writer; only regular files are archived.
    platform::FileDescriptor source(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    const int openError = source ? 0 : errno;
    if (!source || ::fstat(source.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        // Left out before anything of it was written; the write goes on without it.
        leaveOut(path, source ? EOPNOTSUPP : openError);
        return countWhenWritten(output, progressInfo) ? kItemLeftOut : kItemFailed;
    }
    quint32 entryID = 0;
    if (!writeChunkHeaderOfType(FileEntryChunk, output, currentChunkID, &entryID))
        return -1;
    if (level == 0)
        topLevel->IDs.append(entryID);
    const int fd = source.get();
    // A read error mid-file fails the write: a partial copy must not pass for the file.
    if (!compressDataFromFile(
            [fd](char* buffer, qint64 length) { return platform::readFully(fd, buffer, length); }, output,
            qint64(st.st_size)))
        return -1;
    source.reset();
    if (!writeItemInfoForURL(path, path, level, output, currentChunkID) ||
        !writeFileInfo(VTRLFileInfoRecord{quint64(st.st_size)}, output, currentChunkID) ||
        !countWhenWritten(output, progressInfo))
        return -1;
    return entryID;
}

qint64 VTRLArchive::writeDirectoryWithURL(const QString& path, Output* output, quint32* currentChunkID,
                                          VTRLTopLevelChunkIDList* topLevel, int level,
                                          VTRLProgressInfo* progressInfo)
{
    // A folder whose items cannot be listed is left out, never stored as an empty one.
    if (::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), R_OK | X_OK, AT_EACCESS) != 0) {
        leaveOut(path, errno);
        return kItemLeftOut;
    }
    // A folder's entry follows its children's, which it lists by ID.
    const auto writeFolder = [&](const QString& folder, const VTRLDirectoryInfo& children,
                                 int folderLevel) -> qint64 {
        VTRLDirectoryInfo info = children;
        info.count = quint32(info.IDs.size());
        quint32 entryID = 0;
        if (!writeChunkHeaderOfType(DirectoryEntryChunk, output, currentChunkID, &entryID))
            return kItemFailed;
        if (folderLevel == 0)
            topLevel->IDs.append(entryID);
        if (!writeItemInfoForURL(folder, folder, folderLevel, output, currentChunkID) ||
            !writeDirectoryInfo(info, output, currentChunkID))
            return kItemFailed;
        return entryID;
    };

    // The children written so far of the folder at each depth beneath path (0: path).
    std::vector<VTRLDirectoryInfo> folders(1);
    bool failed = false;
    bool leftOut = false;
    const platform::WalkResult result = platform::DirectoryWalker::walk(
        path, {},
        [&](const platform::WalkEntry& entry) {
            if (failed || isCancelled()) {
                failed = true;
                return platform::WalkAction::Stop;
            }
            const size_t depth = size_t(entry.depth());
            const QString child = entry.path();
            if (entry.isDirectory() && isWalkedFolder(child)) {
                folders.resize(std::max(folders.size(), depth + 1));
                folders[depth] = VTRLDirectoryInfo();
                return platform::WalkAction::Continue;
            }
            const int childLevel = level + entry.depth();
            const qint64 childID =
                isLink(child)
                    ? writeLinkWithURL(child, output, currentChunkID, topLevel, childLevel, progressInfo)
                    : writeFileWithURL(child, output, currentChunkID, topLevel, childLevel, progressInfo);
            if (childID == kItemLeftOut)
                return platform::WalkAction::Continue;
            if (childID < 0) {
                failed = true;
                return platform::WalkAction::Stop;
            }
            folders[depth - 1].IDs.append(quint32(childID));
            return platform::WalkAction::Continue;
        },
        [&](const platform::WalkEntry& folder) {
            const size_t depth = size_t(folder.depth());
            if (failed)
                return;
            const qint64 folderID = writeFolder(folder.path(), folders[depth], level + folder.depth());
            if (folderID < 0)
                failed = true;
            else
                folders[depth - 1].IDs.append(quint32(folderID));
        },
        // A folder that cannot be read to its end is left out with what it holds.
        [&](const platform::WalkEntry& folder, int error) {
            leaveOut(folder.path(), error);
            leftOut = leftOut || folder.depth() == 0;
            return platform::WalkAction::SkipChildren;
        });
    if (failed || isCancelled())
        return kItemFailed;
    if (result == platform::WalkResult::Unreadable) {
        leaveOut(path, EIO);
        return kItemLeftOut;
    }
    if (leftOut)
        return kItemLeftOut;
    return writeFolder(path, folders[0], level);
}

qint64 VTRLArchive::writeLinkWithURL(const QString& path, Output* output, quint32* currentChunkID,
                                     VTRLTopLevelChunkIDList* topLevel, int level,
                                     VTRLProgressInfo* progressInfo)
{
    quint32 entryID = 0;
    if (!writeChunkHeaderOfType(LinkEntryChunk, output, currentChunkID, &entryID))
        return -1;
    if (level == 0)
        topLevel->IDs.append(entryID);
    // A link's fork is that of the item it points to.
    if (!writeItemInfoForURL(path, targetOfLink(path), level, output, currentChunkID) ||
        !writeLinkInfoWithURL(path, output, currentChunkID) || !countWhenWritten(output, progressInfo))
        return -1;
    return entryID;
}

bool VTRLArchive::writeItemInfoForURL(const QString& path, const QString& forkSource, int level,
                                      Output* output, quint32* currentChunkID)
{
    return writePathInfoForURL(path, output, currentChunkID) &&
           writeResourceForkOfURL(forkSource, output, currentChunkID) &&
           writeExtendedAttributesForURL(path, output, currentChunkID) &&
           (level == 0 ? writeIconForURL(path, output, currentChunkID)
                       : writeIconPlaceholderToFile(output, currentChunkID));
}

bool VTRLArchive::writePathInfoForURL(const QString& path, Output* output, quint32* currentChunkID)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st = {};
    ::lstat(native.constData(), &st); // a link's own status; an unreadable item writes zeros
    return writeChunkHeaderOfType(PathInfoChunk, output, currentChunkID) && writeString(native, output) &&
           writeNumber<quint32>(st.st_uid, output) &&
           writeString(storedName(platform::userNameOfID(st.st_uid), st.st_uid), output) &&
           writeNumber<quint32>(st.st_gid, output) &&
           writeString(storedName(platform::groupNameOfID(st.st_gid), st.st_gid), output) &&
           writeNumber<quint16>(quint16(st.st_mode), output);
}

bool VTRLArchive::writeFileInfo(const VTRLFileInfoRecord& info, Output* output, quint32* currentChunkID)
{
    return writeChunkHeaderOfType(FileInfoChunk, output, currentChunkID) &&
           writeNumber<quint64>(info.size, output);
}

bool VTRLArchive::writeDirectoryInfo(const VTRLDirectoryInfo& info, Output* output, quint32* currentChunkID)
{
    const QByteArray ids = idListBytes(info.IDs);
    return writeChunkHeaderOfType(DirectoryInfoChunk, output, currentChunkID) &&
           writeNumber<quint32>(info.count, output) &&
           writeCompressedData(ids.constData(), ids.size(), output);
}

bool VTRLArchive::writeTopLevelFileChunkIDList(const VTRLTopLevelChunkIDList& list, Output* output,
                                               quint32* currentChunkID)
{
    const QByteArray ids = idListBytes(list.IDs);
    return writeChunkHeaderOfType(TopLevelListChunk, output, currentChunkID) &&
           writeNumber<quint32>(list.count, output) &&
           writeCompressedData(ids.constData(), ids.size(), output);
}

bool VTRLArchive::writeArchiveInfo(const QVariantMap& info, Output* output, quint32* currentChunkID)
{
    const QByteArray archived = platform::KeyedArchive::archivedData(info);
    return writeChunkHeaderOfType(ArchiveInformationChunk, output, currentChunkID) &&
           writeCompressedData(archived.constData(), archived.size(), output);
}

bool VTRLArchive::writeLinkInfoWithURL(const QString& path, Output* output, quint32* currentChunkID)
{
    const qint32 type = fileManager()->isAliasAtURL(QUrl::fromLocalFile(path))
                            ? VTRLLinkEntry::kAliasType
                            : VTRLLinkEntry::kSymbolicLinkType;
    const QString destination = targetOfLink(path);
    return writeChunkHeaderOfType(LinkInfoChunk, output, currentChunkID) &&
           writeNumber<qint32>(type, output) &&
           writeString(destination.isEmpty() ? QByteArray() : QFile::encodeName(destination), output);
}

bool VTRLArchive::writeIconPlaceholderToFile(Output* output, quint32* currentChunkID)
{
    return writeChunkHeaderOfType(IconChunk, output, currentChunkID) && writeEmptyDataInfoToFile(output);
}

bool VTRLArchive::writeIconForURL(const QString& path, Output* output, quint32* currentChunkID)
{
    const QSize side(kIconSide, kIconSide);
    const QImage icon =
        platform::WorkspaceIcons::redrawn(platform::WorkspaceIcons::iconForFile(path, side), side);
    QByteArray tiff;
    if (!icon.isNull()) {
        QBuffer buffer(&tiff);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "tiff");
        if (!writer.write(icon))
            tiff.clear();
    }
    return writeChunkHeaderOfType(IconChunk, output, currentChunkID) &&
           writeCompressedData(tiff.constData(), tiff.size(), output);
}

bool VTRLArchive::writeExtendedAttributesForURL(const QString& path, Output* output, quint32* currentChunkID)
{
    const QByteArray archived = platform::KeyedArchive::archivedData(extendedAttributes(path));
    return writeChunkHeaderOfType(ExtendedAttributesChunk, output, currentChunkID) &&
           writeCompressedData(archived.constData(), archived.size(), output);
}

bool VTRLArchive::writeResourceForkOfURL(const QString& path, Output* output, quint32* currentChunkID)
{
    if (!writeChunkHeaderOfType(ResourceForkChunk, output, currentChunkID))
        return false;
    const std::optional<QByteArray> fork =
        path.isEmpty() ? std::nullopt
                       : platform::ExtendedAttributes::get(path, QLatin1String(kResourceForkAttribute), true);
    if (!fork)
        return writeEmptyDataInfoToFile(output);
    qint64 offset = 0;
    return compressDataFromFile(
        [&](char* buffer, qint64 length) {
            const qint64 n = std::min(length, fork->size() - offset);
            std::memcpy(buffer, fork->constData() + offset, size_t(n));
            offset += n;
            return n;
        },
        output, fork->size());
}
