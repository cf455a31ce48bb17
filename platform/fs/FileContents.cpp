#include "platform/fs/FileContents.h"

#include <QFile>

#include <algorithm>

namespace platform {

std::optional<QByteArray> readFileUpTo(const QString& path, qint64 maxBytes)
{
    QFile file(path);
    // Unbuffered: the bytes go straight into the one array, not through a second buffer.
    if (maxBytes < 0 || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    const qint64 stated = file.size();
    if (stated > maxBytes)
        return std::nullopt;
    // Room for one byte beyond the stated size tells a file that grew from one that
    // ended; files whose size is not known in advance grow the room in steps.
    constexpr qint64 kStep = 64 * 1024;
    QByteArray bytes(stated + 1, Qt::Uninitialized);
    qint64 length = 0;
    for (;;) {
        if (length == bytes.size()) {
            if (length > maxBytes)
                return std::nullopt;
            bytes.resize(std::min(maxBytes + 1, length + std::max(kStep, length)));
        }
        const qint64 n = file.read(bytes.data() + length, bytes.size() - length);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        length += n;
    }
    if (length > maxBytes)
        return std::nullopt;
    bytes.truncate(length);
    if (bytes.capacity() - length > kStep)
        bytes.squeeze();
    return bytes;
}

} // namespace platform
