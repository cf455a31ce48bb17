/*
 * Answers the questions by which plain files are told apart, from cheap to costly: size, digest of
 * the first bytes, digest of the whole, and comparison byte by byte. Size and digests are worked
 * out when first asked for and kept in the info, while failures are not kept and are tried again.
 * The static functions need no info at all, just paths and a size, and the comparison can also
 * borrow its buffers from the caller.
 */
#include "core/search/engine/VTRLFileInfo.h"

#include "core/Classes/Additions/URLAdditions.h"
#include "core/search/engine/VTRLDuplicateFilesSearchContext.h"
#include "core/support/VTRLMD5HashGenerator.h"

#include "platform/fs/Alias.h"
#include "platform/fs/FileContents.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>

namespace {

// Reads up to `length` bytes of the file from `offset` (where its descriptor stands),
// until the buffer is full or the file ends; -1 on a read error.
qint64 readBlock(int fd, const QByteArray& path, quint64 offset, char* buffer, qint64 length)
{
    // The offset serves this check alone; the read itself goes on from the descriptor's own
    // position. A fault is reported like a failed read, through errno and -1.
    if (const int fault = VTRLMD5HashGenerator::readFault(path, qint64(offset))) {
        errno = fault;
        return -1;
    }
    return platform::readFully(fd, buffer, length);
}

} // namespace

VTRLFileInfo::VTRLFileInfo(const QUrl& url, std::shared_ptr<VTRLDuplicateFilesSearchContext> context,
                           std::optional<quint64> filesize)
    : VTRLPathInfo(url, std::move(context)), m_filesize(filesize)
{}

VTRLFileInfo::VTRLFileInfo(const QString& path, std::shared_ptr<VTRLDuplicateFilesSearchContext> context,
                           std::optional<quint64> filesize)
    : VTRLPathInfo(path, std::move(context)), m_filesize(filesize)
{}

quint64 VTRLFileInfo::filesize()
{
    // A size given to the constructor spares this lookup. Once known it is not refreshed, even if
    // the file changes.
    if (!m_filesize)
        m_filesize = URLAdditions::filesize(url());
    return *m_filesize;
}

std::optional<QString> VTRLFileInfo::identifier()
{
    // Not kept: the search keys files by the number itself.
    return QString::number(filesize());
}

std::optional<QString> VTRLFileInfo::preliminaryMD5HashOfFile(const QString& path, quint64 size)
{
    // Decided here: the generator's empty text means "no digest".
    if (size == 0)
        return QString(QLatin1String(""));
    const QString digest =
        VTRLMD5HashGenerator::MD5HashOfFilePrefixAtURL(QUrl::fromLocalFile(path), kPreliminaryBytes);
    if (digest.isEmpty())
        return std::nullopt;
    return digest;
}

std::optional<QString> VTRLFileInfo::preliminaryMD5HashOfFile(const QByteArray& nativePath, quint64 size)
{
    // A file without bytes gets a value without being opened, so it is not mistaken for an
    // unreadable one, which gives nullopt.
    if (size == 0)
        return QString(QLatin1String(""));
    const QString digest = VTRLMD5HashGenerator::MD5HashOfFilePrefixAtPath(nativePath, kPreliminaryBytes);
    if (digest.isEmpty())
        return std::nullopt;
    return digest;
}

std::optional<QString> VTRLFileInfo::preliminaryMD5Hash()
{
    if (!m_preliminaryMD5Hash)
        m_preliminaryMD5Hash = preliminaryMD5HashOfFile(path(), filesize());
    return m_preliminaryMD5Hash;
}

std::optional<QString> VTRLFileInfo::MD5Hash()
{
    if (m_MD5Hash)
        return m_MD5Hash;
    // Comes before the alias check, so empty files are answered without it. An alias gets no hash,
    // which keeps it from being matched by full hash.
    if (filesize() == 0)
        return m_MD5Hash = QString(QLatin1String(""));
    // Asked this late, the question costs nothing for the many files that no other file
    // resembles.
    if (platform::Alias::isAlias(path()))
        return std::nullopt;
    const QString digest = VTRLMD5HashGenerator::MD5HashOfFileAtURL(url(), nullptr, context()->canceled());
    if (digest.isEmpty())
        return std::nullopt;
    return m_MD5Hash = digest;
}

bool VTRLFileInfo::hasSameContentsAs(const VTRLPathInfo& other) const
{
    if (!dynamic_cast<const VTRLFileInfo*>(&other))
        return false;
    return platform::haveSameContents(URLAdditions::fileSystemRepresentation(url()),
                                      URLAdditions::fileSystemRepresentation(other.url()),
                                      context()->canceled());
}

// Size is what both files are expected to have; a file that turns out shorter or longer is
// reported as unreadable, not as different. The first file is checked before the second at each
// step, so it is the one named when both fail.
VTRLFileInfo::Comparison VTRLFileInfo::compareContents(const QByteArray& first, const QByteArray& second,
                                                       quint64 size, const std::atomic<bool>* cancel,
                                                       std::vector<char>* blocks)
{
    const platform::FileDescriptor a = platform::openRegularFile(first);
    if (!a)
        return Comparison::FirstUnreadable;
    const platform::FileDescriptor b = platform::openRegularFile(second);
    if (!b)
        return Comparison::SecondUnreadable;
    // At least 1, because even empty files need room for the byte asked for at the end. A size of
    // 100 gives a block of 100, if the limit allows it, and a room of 200.
    const qint64 block = qint64(std::min<quint64>(std::max<quint64>(size, 1), quint64(kCompareBlockBytes)));
    if (size > quint64(block)) {
        ::posix_fadvise(a.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        ::posix_fadvise(b.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    std::vector<char> own;
    std::vector<char>& room = blocks ? *blocks : own;
    // Borrowed room only grows, so a caller that passes the same vector each time saves the
    // allocation. The block pointers are taken after this, as resizing can move the storage.
    if (room.size() < 2 * size_t(block))
        room.resize(2 * size_t(block));
    char* const blockA = room.data();
    char* const blockB = room.data() + block;
    quint64 offset = 0;
    // Steps double from the first one up to the block, so files that differ near the start cost
    // little reading and long equal ones are still read in large pieces.
    qint64 step = std::min(kFirstCompareBlockBytes, block);
    for (;;) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return Comparison::Cancelled;
        // Past the last block, one more byte is asked for: a file that grew has it.
        const bool atEnd = offset >= size;
        // With size 10 and a step of at least 10, the first round wants 10 bytes; the second is at
        // the end, wants 1 and must get 0 from both files to answer Same.
        const qint64 wanted = atEnd ? 1 : qint64(std::min<quint64>(size - offset, quint64(step)));
        step = std::min(2 * step, block);
        const qint64 gotA = readBlock(a.get(), first, offset, blockA, wanted);
        if (gotA < 0 || (atEnd ? gotA != 0 : gotA != wanted))
            return Comparison::FirstUnreadable;
        const qint64 gotB = readBlock(b.get(), second, offset, blockB, wanted);
        if (gotB < 0 || (atEnd ? gotB != 0 : gotB != wanted))
            return Comparison::SecondUnreadable;
        if (atEnd)
            return Comparison::Same;
        if (std::memcmp(blockA, blockB, size_t(wanted)) != 0)
            return Comparison::Different;
        // Reached only when both reads were complete, so both descriptors stand at this offset
        // again.
        offset += quint64(wanted);
    }
}
