/*
 * Computes MD5 digests as hexadecimal text, either over pieces fed to an instance or over a file
 * read block by block. The file functions all end in digestOfFileAtPath(), where a negative byte
 * count means the whole file; the prefix variants raise negative counts to 0, so they cannot ask
 * for that by accident. Buffers and strings go through a temporary instance. The one state that
 * calls share is the pair of test faults, guarded by a mutex, with an atomic flag beside it that
 * lets ordinary reads skip the lock.
 */
#include "core/support/VTRLMD5HashGenerator.h"

#include "core/Classes/Additions/URLAdditions.h"
#include "platform/fs/FileContents.h"

#include <QByteArrayView>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Fault injection for tests; digests pay one relaxed load while none is set.
std::atomic<bool> faultsSet{false};
std::mutex faultMutex;
VTRLMD5HashGenerator::ReadFault faultRead;
VTRLMD5HashGenerator::DigestFault faultDigest;

int injectedReadFault(const QByteArray& path, qint64 offset)
{
    // Callers test the flag without this lock, so the function may have been emptied since; hence
    // the second test here. It runs with the mutex held and must not call
    // setFileFaultsForTesting().
    const std::lock_guard lock(faultMutex);
    return faultRead ? faultRead(path, offset) : 0;
}

QString injectedDigest(const QByteArray& path, const QString& digest)
{
    const std::lock_guard lock(faultMutex);
    return faultDigest ? faultDigest(path, digest) : digest;
}

QString digestText(const QByteArray& digest)
{
    return QString::fromLatin1(digest.toHex()); // toHex writes lower case
}

} // namespace

VTRLMD5HashGenerator::VTRLMD5HashGenerator() : context(QCryptographicHash::Md5) {}

void VTRLMD5HashGenerator::update(const void* bytes, qsizetype length)
{
    if (length <= 0 || !bytes)
        return;
    context.addData(QByteArrayView(static_cast<const char*>(bytes), length));
}

QString VTRLMD5HashGenerator::finish()
{
    const QString text = digestText(context.result());
    context.reset();
    return text;
}

QString VTRLMD5HashGenerator::MD5HashOfFileAtURL(const QUrl& url, int* error, const std::atomic<bool>* cancel)
{
    return digestOfFile(url, -1, error, cancel);
}

QString VTRLMD5HashGenerator::MD5HashOfFilePrefixAtURL(const QUrl& url, qint64 maxBytes, int* error)
{
    return digestOfFile(url, std::max<qint64>(maxBytes, 0), error, nullptr);
}

// maxBytes < 0: the whole file.
QString VTRLMD5HashGenerator::digestOfFile(const QUrl& url, qint64 maxBytes, int* error,
                                           const std::atomic<bool>* cancel)
{
    const QByteArray path = URLAdditions::fileSystemRepresentation(url);
    if (path.isEmpty()) {
        if (error)
            *error = EINVAL;
        return {};
    }
    return digestOfFileAtPath(path, maxBytes, error, cancel);
}

QString VTRLMD5HashGenerator::MD5HashOfFilePrefixAtPath(const QByteArray& nativePath, qint64 maxBytes,
                                                        int* error)
{
    return digestOfFileAtPath(nativePath, std::max<qint64>(maxBytes, 0), error, nullptr);
}

QString VTRLMD5HashGenerator::digestOfFileAtPath(const QByteArray& path, qint64 maxBytes, int* error,
                                                 const std::atomic<bool>* cancel)
{
    int ignored = 0;
    int& why = error ? *error : ignored;
    // Cleared first so that a digest leaves 0; each failing return below sets it again.
    why = 0;
    const platform::FileDescriptor file = platform::openRegularFile(path);
    if (!file) {
        why = errno;
        return {};
    }
    const bool whole = maxBytes < 0;
    if (whole)
        ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    // Sampled once: faults set after this point do not reach a digest already under way.
    const bool faults = faultsSet.load(std::memory_order_relaxed);
    const qsizetype bufferBytes =
        whole ? kReadBufferBytes : qsizetype(std::min<qint64>(maxBytes, kReadBufferBytes));
    // A prefix of 0 bytes makes bufferBytes 0, so at least one byte is allocated. The memory
    // starts uninitialised, and only bytes that a read filled are hashed.
    const auto buffer = std::make_unique_for_overwrite<char[]>(size_t(std::max<qsizetype>(bufferBytes, 1)));
    QCryptographicHash hash(QCryptographicHash::Md5);
    qint64 offset = 0;
    while (whole || offset < maxBytes) {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            why = ECANCELED;
            return {};
        }
        // For a prefix of 100000 bytes, full reads ask for 65536 and then 34464, so nothing past
        // the prefix is hashed. A short read only makes the next request start earlier.
        const size_t wanted =
            whole ? size_t(bufferBytes) : size_t(std::min<qint64>(maxBytes - offset, bufferBytes));
        if (const int fault = faults ? injectedReadFault(path, offset) : 0) {
            why = fault;
            return {};
        }
        const ssize_t got = ::read(file.get(), buffer.get(), wanted);
        // End of file: a prefix longer than the file ends here with the digest of what there was.
        if (got == 0)
            break;
        if (got < 0) {
            // An interrupted read delivered nothing, so offset stands and the block is tried
            // again, after another look at the cancel flag.
            if (errno == EINTR)
                continue;
            why = errno;
            return {};
        }
        hash.addData(QByteArrayView(buffer.get(), qsizetype(got)));
        offset += got;
    }
    const QString digest = digestText(hash.result());
    return faults ? injectedDigest(path, digest) : digest;
}

void VTRLMD5HashGenerator::setFileFaultsForTesting(const ReadFault& readFault, const DigestFault& digestFault)
{
    const std::lock_guard lock(faultMutex);
    faultRead = readFault;
    faultDigest = digestFault;
    // Set under the lock, after both functions are in place.
    faultsSet = bool(readFault) || bool(digestFault);
}

int VTRLMD5HashGenerator::readFault(const QByteArray& path, qint64 offset)
{
    return faultsSet.load(std::memory_order_relaxed) ? injectedReadFault(path, offset) : 0;
}

QString VTRLMD5HashGenerator::MD5HashOfData(const void* data, qsizetype size)
{
    VTRLMD5HashGenerator generator;
    generator.update(data, size);
    return generator.finish();
}

QString VTRLMD5HashGenerator::MD5HashOfString(const QString& string)
{
    const QByteArray utf8 = string.toUtf8();
    return MD5HashOfData(utf8.constData(), utf8.size());
}
