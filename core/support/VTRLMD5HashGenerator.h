#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>

// MD5 digests (RFC 1321) rendered as 32 lower-case hexadecimal digits. An instance
// digests data that arrives in pieces; the static functions digest a file, a buffer or
// a string at once. An instance is used by one thread at a time; the static functions
// are safe on any thread.
class VTRLMD5HashGenerator
{
public:
    // Size of the blocks a file is read in.
    static constexpr qsizetype kReadBufferBytes = 65536;

    VTRLMD5HashGenerator();

    // Adds `length` bytes at `bytes` to the running digest. Lengths beyond 4 GiB are
    // taken whole.
    void update(const void* bytes, qsizetype length);

    // Completes the digest, answers its text and starts over, so the same instance can
    // digest the next item from scratch.
    QString finish();

    // The digest of a file's contents, read through (a link to a regular file is
    // followed). The empty string, meaning "no digest", when the URL is not a file URL,
    // the file cannot be opened, is not a regular file (a named pipe or a device is never
    // waited on), or a read fails part way (never the digest of part of a file, which
    // could make two different files look identical). *error (may be null) receives why
    // there is none: the errno of the failed open or read, EISDIR for a folder,
    // EOPNOTSUPP for anything else that is not a regular file, EINVAL for a URL that is
    // not a file URL; 0 with a digest. A set `cancel` flag (tested before each block)
    // ends the reading with no digest and ECANCELED.
    static QString MD5HashOfFileAtURL(const QUrl& url, int* error = nullptr,
                                      const std::atomic<bool>* cancel = nullptr);

    // The same over the file's first maxBytes bytes (all of it when it is shorter).
    static QString MD5HashOfFilePrefixAtURL(const QUrl& url, qint64 maxBytes, int* error = nullptr);
    // The same for the file at a native path (its bytes), which spares making a URL of it.
    static QString MD5HashOfFilePrefixAtPath(const QByteArray& nativePath, qint64 maxBytes,
                                             int* error = nullptr);

    // The digest of `size` bytes at `data` (null with size 0 is the empty input).
    static QString MD5HashOfData(const void* data, qsizetype size);

    // The digest of the string's UTF-8 bytes, all of them.
    static QString MD5HashOfString(const QString& string);

    // Tests: a read of the file at `path` (its bytes) that would start at `offset` fails
    // with the errno `readFault` answers instead (0: it reads as usual), and the digest
    // of a file is what `digestFault` answers for its path and its real digest. Empty
    // functions: no faults.
    using ReadFault = std::function<int(const QByteArray& path, qint64 offset)>;
    using DigestFault = std::function<QString(const QByteArray& path, const QString& digest)>;
    static void setFileFaultsForTesting(const ReadFault& readFault, const DigestFault& digestFault = {});
    // The errno the read fault set for tests answers for a read of the file at `path` (its
    // bytes) from `offset`; 0 when none is set (one relaxed load). Other readers of whole
    // files for the duplicates search ask it before each read, so tests see their reads too.
    static int readFault(const QByteArray& path, qint64 offset);

private:
    static QString digestOfFile(const QUrl& url, qint64 maxBytes, int* error,
                                const std::atomic<bool>* cancel);
    static QString digestOfFileAtPath(const QByteArray& path, qint64 maxBytes, int* error,
                                      const std::atomic<bool>* cancel);

    QCryptographicHash context;
};
