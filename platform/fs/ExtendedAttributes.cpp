/*
 * Reads and writes extended attributes through the Linux xattr calls, by path or by open
 * descriptor. Lists and values are fetched through readGrowing(), which asks for the size, checks
 * it against a bound and then reads the bytes. get(), set(), remove() and setOnDescriptor() put
 * `user.` before the caller's name, while kernelNames() and kernelValue() use the kernel's full
 * names unchanged. No state is kept between calls.
 */
#include "platform/fs/ExtendedAttributes.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#include <sys/xattr.h>

namespace platform::ExtendedAttributes {

namespace {

constexpr char kPrefix[] = "user.";
// Leaves out the terminating NUL that sizeof counts, so this is 5 for "user.".
constexpr qsizetype kPrefixLength = sizeof(kPrefix) - 1;

QByteArray kernelName(const QString& name)
{
    return QByteArray(kPrefix) + name.toUtf8();
}

// Reads a list or value whose size may change between the size query and the read:
// the read is retried while the kernel answers ERANGE.
template <typename Query> std::optional<QByteArray> readGrowing(Query query, qsizetype limit)
{
    // Each attempt asks for the size afresh, so growth between the two calls costs only another
    // round; after four rounds it gives up.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = query(nullptr, 0);
        if (size < 0)
            return std::nullopt;
        if (size > limit) {
            // Set by hand, because the size query itself succeeded and left no error.
            errno = E2BIG;
            return std::nullopt;
        }
        QByteArray buffer(qsizetype(size), Qt::Uninitialized);
        const ssize_t got = query(size ? buffer.data() : nullptr, size_t(size));
        if (got >= 0) {
            // The data may have shrunk since the size query: with 10 bytes announced and 7 read,
            // the 3 uninitialised ones at the end must go.
            buffer.truncate(qsizetype(got));
            return buffer;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<QStringList> list(const QString& path, bool followLinks)
{
    const QByteArray p = QFile::encodeName(path);
    const auto names = readGrowing(
        [&](char* buffer, size_t size) {
            return followLinks ? ::listxattr(p.constData(), buffer, size)
                               : ::llistxattr(p.constData(), buffer, size);
        },
        kMaxListBytes);
    if (!names)
        return std::nullopt;
    QStringList out;
    // Every name ends in a NUL: "user.a\0security.selinux\0" splits into "user.a",
    // "security.selinux" and an empty piece, and only "a" reaches the result. The size test drops
    // a bare "user.".
    for (const QByteArray& name : names->split('\0')) {
        if (name.startsWith(kPrefix) && name.size() > kPrefixLength)
            out << QString::fromUtf8(name.mid(kPrefixLength));
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<QByteArray> get(const QString& path, const QString& name, bool followLinks)
{
    const QByteArray p = QFile::encodeName(path);
    const QByteArray n = kernelName(name);
    return readGrowing(
        [&](char* buffer, size_t size) {
            return followLinks ? ::getxattr(p.constData(), n.constData(), buffer, size)
                               : ::lgetxattr(p.constData(), n.constData(), buffer, size);
        },
        kMaxValueBytes);
}

bool set(const QString& path, const QString& name, const QByteArray& value, bool followLinks)
{
    const QByteArray p = QFile::encodeName(path);
    const QByteArray n = kernelName(name);
    const int rc =
        followLinks ? ::setxattr(p.constData(), n.constData(), value.constData(), size_t(value.size()), 0)
                    : ::lsetxattr(p.constData(), n.constData(), value.constData(), size_t(value.size()), 0);
    return rc == 0;
}

bool remove(const QString& path, const QString& name, bool followLinks)
{
    const QByteArray p = QFile::encodeName(path);
    const QByteArray n = kernelName(name);
    const int rc = followLinks ? ::removexattr(p.constData(), n.constData())
                               : ::lremovexattr(p.constData(), n.constData());
    return rc == 0 || errno == ENODATA;
}

std::optional<QList<QByteArray>> kernelNames(int fd)
{
    const auto names = readGrowing([fd](char* buffer, size_t size) { return ::flistxattr(fd, buffer, size); },
                                   kMaxListBytes);
    if (!names)
        return std::nullopt;
    QList<QByteArray> out = names->split('\0');
    // Removes the empty piece after the last NUL; for an item without attributes it is the only
    // piece, which leaves an empty list.
    out.removeAll(QByteArray());
    return out;
}

std::optional<QByteArray> kernelValue(int fd, const QByteArray& fullName)
{
    return readGrowing(
        [&](char* buffer, size_t size) { return ::fgetxattr(fd, fullName.constData(), buffer, size); },
        kMaxValueBytes);
}

bool setOnDescriptor(int fd, const QString& name, const QByteArray& value)
{
    return ::fsetxattr(fd, kernelName(name).constData(), value.constData(), size_t(value.size()), 0) == 0;
}

bool supported(const QString& path)
{
    // A file system without `user.` attributes refuses the namespace itself
    // (EOPNOTSUPP); one that has them answers "no such attribute".
    const QByteArray p = QFile::encodeName(path);
    char byte;
    // One byte is enough, as the value does not matter: success, or ERANGE for a longer value,
    // shows that the attribute exists and so that the namespace works. Links are followed here.
    if (::getxattr(p.constData(), "user.vantrel.probe", &byte, sizeof byte) >= 0)
        return true;
    return errno == ENODATA || errno == ERANGE;
}

} // namespace platform::ExtendedAttributes
