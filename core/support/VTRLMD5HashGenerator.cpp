#include "core/support/VTRLMD5HashGenerator.h"

#include "core/Classes/Additions/URLAdditions.h"
#include "platform/fs/FileContents.h"

#include <QByteArrayView>

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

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

QString VTRLMD5HashGenerator::MD5HashOfFileAtURL(const QUrl& url, int* error)
{
    int ignored = 0;
    int& why = error ? *error : ignored;
    why = 0;
    const QByteArray path = URLAdditions::fileSystemRepresentation(url);
    if (path.isEmpty()) {
        why = EINVAL;
        return {};
    }
    const platform::FileDescriptor file = platform::openRegularFile(path);
    if (!file) {
        why = errno;
        return {};
    }
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    const auto buffer = std::make_unique<char[]>(size_t(kReadBufferBytes));
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer.get(), size_t(kReadBufferBytes));
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            why = errno;
            return {};
        }
        hash.addData(QByteArrayView(buffer.get(), qsizetype(got)));
    }
    return digestText(hash.result());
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
