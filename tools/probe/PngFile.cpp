#include "tools/probe/PngFile.h"

#include "platform/fs/FileDescriptor.h"

#include <QByteArray>
#include <QFile>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

namespace probe {

namespace {

constexpr std::array<unsigned char, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t kBytesPerPixel = 4;
// Compressed bytes gathered before they go out as one IDAT chunk.
constexpr size_t kChunkBytes = 256 * 1024;
// PNG row filter types.
constexpr unsigned char kFilterNone = 0;
constexpr unsigned char kFilterUp = 2;

void putBigEndian(unsigned char* at, quint32 value)
{
    at[0] = (value >> 24) & 0xFF;
    at[1] = (value >> 16) & 0xFF;
    at[2] = (value >> 8) & 0xFF;
    at[3] = value & 0xFF;
}

// Writes a chunk: length, type, data and the CRC of type and data. False on a write error
// (errno tells which).
bool writeChunk(int fd, const char type[4], const unsigned char* data, size_t size)
{
    unsigned char head[8];
    putBigEndian(head, quint32(size));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    if (size > 0)
        crc = crc32(crc, data, uInt(size));
    unsigned char tail[4];
    putBigEndian(tail, quint32(crc));
    return platform::writeFully(fd, head, sizeof head) &&
           (size == 0 || platform::writeFully(fd, data, size)) && platform::writeFully(fd, tail, sizeof tail);
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString writePngFile(const QImage& image, const QString& path)
{
    if (image.isNull())
        return QStringLiteral("no image");
    // Byte order R, G, B, A, not premultiplied: PNG's own pixel layout.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull())
        return QStringLiteral("no memory for the image");
    const int height = rgba.height();
    const size_t rowBytes = size_t(rgba.width()) * kBytesPerPixel;

    platform::FileDescriptor fd(
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd)
        return systemReason(errno);

    unsigned char header[13] = {};
    putBigEndian(header, quint32(rgba.width()));
    putBigEndian(header + 4, quint32(height));
    header[8] = 8; // bits per sample
    header[9] = 6; // colour type: RGB with alpha
    // Compression 0 (deflate), filter method 0, no interlacing: the zeros that follow.
    if (!platform::writeFully(fd.get(), kSignature.data(), kSignature.size()) ||
        !writeChunk(fd.get(), "IHDR", header, sizeof header))
        return systemReason(errno);

    // The fastest level: these pictures are looked at and compared, not kept, and zlib's
    // default level spent a fifth of a 1024 x 1024 drawing's whole command on them for
    // files a seventh smaller.
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK)
        return QStringLiteral("the compressor could not start");
    struct StreamEnd
    {
        z_stream& stream;
        ~StreamEnd() { deflateEnd(&stream); }
    } streamEnd{stream};

    std::vector<unsigned char> compressed(kChunkBytes);
    std::vector<unsigned char> row(rowBytes + 1);
    stream.next_out = compressed.data();
    stream.avail_out = uInt(compressed.size());
    int writeError = 0;
    // Feeds bytes to the compressor (all of them, and what it holds back too with
    // Z_FINISH); each full output buffer, and the last, goes out as an IDAT chunk.
    const auto compress = [&](unsigned char* data, size_t size, int flush) {
        stream.next_in = data;
        stream.avail_in = uInt(size);
        for (;;) {
            const int status = deflate(&stream, flush);
            if (status == Z_STREAM_ERROR)
                return false;
            const bool finished = status == Z_STREAM_END;
            if (stream.avail_out == 0 || finished) {
                if (!writeChunk(fd.get(), "IDAT", compressed.data(), compressed.size() - stream.avail_out)) {
                    writeError = errno;
                    return false;
                }
                stream.next_out = compressed.data();
                stream.avail_out = uInt(compressed.size());
            }
            if (flush == Z_FINISH ? finished : stream.avail_in == 0)
                return true;
        }
    };
    for (int y = 0; y < height; ++y) {
        const uchar* line = rgba.constScanLine(y);
        if (y == 0) {
            row[0] = kFilterNone;
            std::memcpy(row.data() + 1, line, rowBytes);
        } else {
            // Each byte less the one above it: areas even from row to row become runs of zeros.
            const uchar* above = rgba.constScanLine(y - 1);
            row[0] = kFilterUp;
            for (size_t i = 0; i < rowBytes; ++i)
                row[i + 1] = uchar(line[i] - above[i]);
        }
        if (!compress(row.data(), row.size(), Z_NO_FLUSH))
            return writeError ? systemReason(writeError) : QStringLiteral("the compressor failed");
    }
    if (!compress(nullptr, 0, Z_FINISH))
        return writeError ? systemReason(writeError) : QStringLiteral("the compressor failed");
    if (!writeChunk(fd.get(), "IEND", nullptr, 0))
        return systemReason(errno);
    if (::close(fd.release()) != 0)
        return systemReason(errno);
    return {};
}

} // namespace probe
