// The format's primitives: data blocks, stream blocks, strings, numbers, chunk headers.
#include "archives/VTRLArchive.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

#include <sys/stat.h>

using namespace VTRLArchiveFormat;

namespace {

struct BlockHead
{
    quint64 uncompressed = 0;
    quint64 stored = 0;
};

bool readBlockHead(BlockHead* head, std::FILE* file)
{
    unsigned char bytes[kBlockHeadLength];
    if (VTRLArchive::readData(bytes, kBlockHeadLength, file) != kBlockHeadLength)
        return false;
    head->uncompressed = qFromLittleEndian<quint64>(bytes);
    head->stored = qFromLittleEndian<quint64>(bytes + 8);
    return true;
}

QByteArray blockHead(quint64 uncompressed, quint64 stored)
{
    QByteArray bytes(kBlockHeadLength, Qt::Uninitialized);
    qToLittleEndian<quint64>(uncompressed, bytes.data());
    qToLittleEndian<quint64>(stored, bytes.data() + 8);
    return bytes;
}

// The most bytes a zlib stream of `length` bytes takes (what compress2 may need), so
// a stored length beyond it is damage, not data.
quint64 maxStoredLength(quint64 length)
{
    return compressBound(uLong(length));
}

// A block's stated lengths are possible for a real zlib stream of that size.
bool plausible(quint64 uncompressed, quint64 stored, quint64 maxUncompressed)
{
    if (uncompressed > maxUncompressed)
        return false;
    if (uncompressed == 0)
        return stored <= maxStoredLength(0);
    return stored > 0 && stored <= maxStoredLength(uncompressed) &&
           uncompressed / stored <= quint64(kMaxInflationRatio);
}

} // namespace

qint64 VTRLArchive::sizeOfFile(std::FILE* file)
{
    struct stat st;
    return ::fstat(fileno(file), &st) == 0 ? qint64(st.st_size) : 0;
}

qint64 VTRLArchive::bytesLeft(std::FILE* file) const
{
    const qint64 position = ::ftello(file);
    const qint64 size = m_readLength >= 0 ? m_readLength : sizeOfFile(file);
    return position < 0 || position > size ? 0 : size - position;
}

bool VTRLArchive::writeData(const void* data, qint64 length, std::FILE* file)
{
    return length <= 0 || std::fwrite(data, 1, size_t(length), file) == size_t(length);
}

bool VTRLArchive::skipDataBlockInFile(std::FILE* file)
{
    // The second field of either kind of block counts the bytes after the head.
    BlockHead head;
    if (!readBlockHead(&head, file) || head.stored > quint64(bytesLeft(file)))
        return false;
    return ::fseeko(file, off_t(head.stored), SEEK_CUR) == 0;
}

QByteArray VTRLArchive::compressBuffer(const char* buffer, qint64 length)
{
    if (!m_deflaterReady) {
        m_deflater = {};
        if (deflateInit(&m_deflater, kCompressionLevel) != Z_OK)
            return {};
        m_deflaterReady = true;
    } else if (deflateReset(&m_deflater) != Z_OK) {
        return {};
    }
    const qint64 bound = qint64(compressBound(uLong(length)));
    if (m_compressedBuffer.size() < bound)
        m_compressedBuffer.resize(bound);
    m_deflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(buffer));
    m_deflater.avail_in = uInt(length);
    m_deflater.next_out = reinterpret_cast<Bytef*>(m_compressedBuffer.data());
    m_deflater.avail_out = uInt(bound);
    if (deflate(&m_deflater, Z_FINISH) != Z_STREAM_END)
        return {};
    return QByteArray(m_compressedBuffer.constData(), qint64(m_deflater.total_out));
}

bool VTRLArchive::uncompressBuffer(const char* buffer, qint64 length, char* intoBuffer, qint64 withLength)
{
    if (!m_inflaterReady) {
        m_inflater = {};
        if (inflateInit(&m_inflater) != Z_OK)
            return false;
        m_inflaterReady = true;
    } else if (inflateReset(&m_inflater) != Z_OK) {
        return false;
    }
    char spare = 0; // zlib wants somewhere to write even when nothing is expected
    m_inflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(buffer));
    m_inflater.avail_in = uInt(length);
    m_inflater.next_out = reinterpret_cast<Bytef*>(withLength > 0 ? intoBuffer : &spare);
    m_inflater.avail_out = uInt(withLength > 0 ? withLength : 1);
    const int result = inflate(&m_inflater, Z_FINISH);
    // A stream that ends early, runs on past the stated length, or is not zlib at all
    // is damage: the caller must not take the buffer for data.
    return result == Z_STREAM_END && qint64(m_inflater.total_out) == withLength;
}

bool VTRLArchive::writeEmptyDataInfoToFile(std::FILE* file)
{
    static const char zeros[kBlockHeadLength] = {};
    return writeData(zeros, kBlockHeadLength, file);
}

bool VTRLArchive::writeCompressedData(const char* data, qint64 length, std::FILE* file)
{
    if (!data || length <= 0)
        return writeEmptyDataInfoToFile(file);
    const QByteArray compressed = compressBuffer(data, length);
    if (compressed.isEmpty())
        return false;
    const QByteArray head = blockHead(quint64(length), quint64(compressed.size()));
    return writeData(head.constData(), head.size(), file) &&
           writeData(compressed.constData(), compressed.size(), file);
}

VTRLArchive::Block VTRLArchive::readCompressedDataIntoBuffer(std::FILE* file, qint64 maxLength, bool kept)
{
    Block block;
    BlockHead head;
    if (!readBlockHead(&head, file) || head.stored > quint64(bytesLeft(file)))
        return block; // the file ends inside the block
    block.ok = true;
    if (head.uncompressed == 0 && head.stored == 0) {
        block.data = QByteArray();
        return block;
    }
    const quint64 limit = quint64(std::min(maxLength, kMaxDataBlockLength));
    if (!plausible(head.uncompressed, head.stored, limit)) {
        block.ok = ::fseeko(file, off_t(head.stored), SEEK_CUR) == 0;
        return block;
    }
    if (kept && m_keptBudget >= 0) {
        if (head.uncompressed > quint64(m_keptBudget)) {
            block.ok = false;
            return block;
        }
        m_keptBudget -= qint64(head.uncompressed);
    }
    if (m_compressedBuffer.size() < qint64(head.stored))
        m_compressedBuffer.resize(qint64(head.stored));
    if (readData(m_compressedBuffer.data(), qint64(head.stored), file) != qint64(head.stored)) {
        block.ok = false;
        return block;
    }
    QByteArray data(qint64(head.uncompressed), Qt::Uninitialized);
    if (uncompressBuffer(m_compressedBuffer.constData(), qint64(head.stored), data.data(), data.size()))
        block.data = data;
    return block;
}

template <typename T> bool VTRLArchive::readNumber(T* value, std::FILE* file)
{
    *value = 0;
    const Block block = readCompressedDataIntoBuffer(file, sizeof(T), false);
    if (!block.ok)
        return false;
    if (block.data) {
        // Never more than the field's width, whatever the block says.
        unsigned char bytes[sizeof(T)] = {};
        std::memcpy(bytes, block.data->constData(), std::min<size_t>(sizeof(T), size_t(block.data->size())));
        *value = qFromLittleEndian<T>(bytes);
    }
    return true;
}

template <typename T> bool VTRLArchive::writeNumber(T value, std::FILE* file)
{
    unsigned char bytes[sizeof(T)];
    qToLittleEndian<T>(value, bytes);
    return writeCompressedData(reinterpret_cast<const char*>(bytes), sizeof(T), file);
}

template bool VTRLArchive::readNumber<quint16>(quint16*, std::FILE*);
template bool VTRLArchive::readNumber<quint32>(quint32*, std::FILE*);
template bool VTRLArchive::readNumber<qint32>(qint32*, std::FILE*);
template bool VTRLArchive::readNumber<quint64>(quint64*, std::FILE*);
template bool VTRLArchive::writeNumber<quint16>(quint16, std::FILE*);
template bool VTRLArchive::writeNumber<quint32>(quint32, std::FILE*);
template bool VTRLArchive::writeNumber<qint32>(qint32, std::FILE*);
template bool VTRLArchive::writeNumber<quint64>(quint64, std::FILE*);

qint64 VTRLArchive::sizeOfString(const QString& string)
{
    return string.toUtf8().size() + 1;
}

bool VTRLArchive::writeString(const QByteArray& utf8, std::FILE* file)
{
    // A null array is "no string" and gives an empty block; any other string is
    // stored with its terminating NUL.
    if (utf8.isNull())
        return writeEmptyDataInfoToFile(file);
    return writeCompressedData(utf8.constData(), utf8.size() + 1, file);
}

bool VTRLArchive::readString(QByteArray* string, qint64 maxLength, std::FILE* file)
{
    *string = QByteArray();
    const Block block = readCompressedDataIntoBuffer(file, maxLength, true);
    if (!block.ok)
        return false;
    if (block.data && !block.data->isEmpty()) {
        const qsizetype end = block.data->indexOf('\0');
        *string = end < 0 ? *block.data : block.data->left(end);
    }
    return true;
}

bool VTRLArchive::compressDataFromFile(const std::function<qint64(char*, qint64)>& read, std::FILE* file)
{
    const off_t start = ::ftello(file);
    if (start < 0 || !writeEmptyDataInfoToFile(file))
        return false;
    if (m_pieceBuffer.size() < kPieceLength)
        m_pieceBuffer.resize(kPieceLength);
    quint64 total = 0;
    quint64 stored = 0;
    // The end shows only as a short read, so an exact multiple of a piece ends with an
    // empty piece, and an empty source gives one.
    while (true) {
        const qint64 length = read(m_pieceBuffer.data(), kPieceLength);
        if (length < 0)
            return false;
        const QByteArray compressed = compressBuffer(m_pieceBuffer.constData(), length);
        if (compressed.isEmpty())
            return false;
        const QByteArray head = blockHead(quint64(length), quint64(compressed.size()));
        if (!writeData(head.constData(), head.size(), file) ||
            !writeData(compressed.constData(), compressed.size(), file))
            return false;
        total += quint64(length);
        stored += quint64(kBlockHeadLength + compressed.size());
        if (length < kPieceLength || isCancelled())
            break;
    }
    const off_t end = ::ftello(file);
    const QByteArray head = blockHead(total, stored);
    return end >= 0 && ::fseeko(file, start, SEEK_SET) == 0 &&
           writeData(head.constData(), head.size(), file) && ::fseeko(file, end, SEEK_SET) == 0;
}

bool VTRLArchive::uncompressDataFromFile(std::FILE* file,
                                         const std::function<bool(const char*, qint64)>& write,
                                         qint64 maxTotal)
{
    BlockHead head;
    if (!readBlockHead(&head, file) || head.stored > quint64(bytesLeft(file)))
        return false;
    if (maxTotal >= 0 && head.uncompressed > quint64(maxTotal))
        return false;
    if (m_pieceBuffer.size() < kPieceLength)
        m_pieceBuffer.resize(kPieceLength);
    QByteArray compressed;
    quint64 remaining = head.stored;
    quint64 total = 0;
    while (remaining > 0) {
        if (isCancelled())
            return false;
        BlockHead piece;
        if (remaining < quint64(kBlockHeadLength) || !readBlockHead(&piece, file))
            return false;
        remaining -= kBlockHeadLength;
        if (piece.stored > remaining || !plausible(piece.uncompressed, piece.stored, quint64(kPieceLength)))
            return false;
        if (piece.uncompressed == 0 && piece.stored == 0)
            continue; // an empty piece, accepted anywhere
        compressed.resize(qint64(piece.stored));
        if (readData(compressed.data(), compressed.size(), file) != compressed.size())
            return false;
        remaining -= piece.stored;
        if (!uncompressBuffer(compressed.constData(), compressed.size(), m_pieceBuffer.data(),
                              qint64(piece.uncompressed)))
            return false;
        total += piece.uncompressed;
        if (total > head.uncompressed || !write(m_pieceBuffer.constData(), qint64(piece.uncompressed)))
            return false;
    }
    return total == head.uncompressed;
}

bool VTRLArchive::writeArchiveHeaderToFile(std::FILE* file)
{
    unsigned char bytes[kHeaderLength];
    std::memcpy(bytes, archiveID, sizeof archiveID);
    qToLittleEndian<quint32>(kVersion, bytes + 4);
    return writeData(bytes, kHeaderLength, file);
}

bool VTRLArchive::writeChunkHeaderOfType(qint32 type, std::FILE* file, quint32* currentChunkID,
                                         quint32* written)
{
    // The last ID is what a new entry carries; an archive never reaches it.
    if (*currentChunkID == VTRLPathEntry::kNoChunkID)
        return false;
    unsigned char bytes[kChunkHeaderLength];
    qToLittleEndian<quint32>(*currentChunkID, bytes);
    qToLittleEndian<qint32>(type, bytes + 4);
    if (!writeData(bytes, kChunkHeaderLength, file))
        return false;
    if (written)
        *written = *currentChunkID;
    ++*currentChunkID;
    return true;
}

bool VTRLArchive::readChunkHeader(VTRLChunkHeader* header, std::FILE* file)
{
    unsigned char bytes[kChunkHeaderLength];
    if (readData(bytes, kChunkHeaderLength, file) != kChunkHeaderLength)
        return false;
    header->chunkID = qFromLittleEndian<quint32>(bytes);
    header->type = qFromLittleEndian<qint32>(bytes + 4);
    return true;
}
