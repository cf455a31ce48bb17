// The format's primitives: data blocks, stream blocks, strings, numbers, chunk headers.
#include "core/archives/VTRLArchive.h"

#include "core/archives/VTRLArchive_Pieces.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <deque>

#include <sys/stat.h>

using namespace VTRLArchiveFormat;
using VTRLArchivePieces::BlockBytes;
using VTRLArchivePieces::Buffer;
using VTRLArchivePieces::Job;
using VTRLArchivePieces::StreamRead;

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

bool VTRLArchive::writeData(const void* data, qint64 length, Output* output)
{
    return output->write(data, length);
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
    if (!m_deflater)
        m_deflater = std::make_unique<VTRLArchivePieces::Deflater>();
    const qint64 bound = qint64(compressBound(uLong(length)));
    if (m_compressedBuffer.size() < bound)
        m_compressedBuffer.resize(bound);
    const qint64 written = m_deflater->deflate(buffer, length, m_compressedBuffer.data(), bound);
    return written < 0 ? QByteArray() : QByteArray(m_compressedBuffer.constData(), written);
}

bool VTRLArchive::uncompressBuffer(const char* buffer, qint64 length, char* intoBuffer, qint64 withLength)
{
    if (!m_inflater)
        m_inflater = std::make_unique<VTRLArchivePieces::Inflater>();
    // A stream that ends early, runs on past the stated length, or is not zlib at all
    // is damage: the caller must not take the buffer for data.
    return m_inflater->inflate(buffer, length, intoBuffer, withLength);
}

bool VTRLArchive::writeEmptyDataInfoToFile(Output* output)
{
    static const char zeros[kBlockHeadLength] = {};
    return writeData(zeros, kBlockHeadLength, output);
}

bool VTRLArchive::writeCompressedData(const char* data, qint64 length, Output* output)
{
    if (!data || length <= 0)
        return writeEmptyDataInfoToFile(output);
    const QByteArray compressed = compressBuffer(data, length);
    if (compressed.isEmpty())
        return false;
    const QByteArray head = blockHead(quint64(length), quint64(compressed.size()));
    return writeData(head.constData(), head.size(), output) &&
           writeData(compressed.constData(), compressed.size(), output);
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

template <typename T> bool VTRLArchive::writeNumber(T value, Output* output)
{
    unsigned char bytes[sizeof(T)];
    qToLittleEndian<T>(value, bytes);
    return writeCompressedData(reinterpret_cast<const char*>(bytes), sizeof(T), output);
}

template bool VTRLArchive::readNumber<quint16>(quint16*, std::FILE*);
template bool VTRLArchive::readNumber<quint32>(quint32*, std::FILE*);
template bool VTRLArchive::readNumber<qint32>(qint32*, std::FILE*);
template bool VTRLArchive::readNumber<quint64>(quint64*, std::FILE*);
template bool VTRLArchive::writeNumber<quint16>(quint16, Output*);
template bool VTRLArchive::writeNumber<quint32>(quint32, Output*);
template bool VTRLArchive::writeNumber<qint32>(qint32, Output*);
template bool VTRLArchive::writeNumber<quint64>(quint64, Output*);

qint64 VTRLArchive::sizeOfString(const QString& string)
{
    return string.toUtf8().size() + 1;
}

bool VTRLArchive::writeString(const QByteArray& utf8, Output* output)
{
    // A null array is "no string" and gives an empty block; any other string is
    // stored with its terminating NUL.
    if (utf8.isNull())
        return writeEmptyDataInfoToFile(output);
    return writeCompressedData(utf8.constData(), utf8.size() + 1, output);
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

bool VTRLArchive::compressDataFromFile(const std::function<qint64(char*, qint64)>& read, Output* output,
                                       qint64 expected)
{
    if (!output->beginStream())
        return false;
    // The end shows only as a short read, so an exact multiple of a piece ends with an
    // empty piece, and an empty source gives one. Each piece goes to the workers as it
    // is read; the output writes them in this order.
    //
    // A source shorter than a piece (most files) is read as far as one byte more than
    // expected: the short read that ends it comes the same, and the piece waiting for its
    // turn holds about its own length, not a whole piece's. A small one is read into a
    // buffer of its own, a larger one into blocks.
    qint64 first = expected >= 0 && expected < kPieceLength ? expected + 1 : kPieceLength;
    while (true) {
        qint64 length = -1;
        bool added = false;
        if (first < 2 * VTRLArchivePieces::kBlockLength) {
            Buffer piece = Buffer::ofCapacity(first);
            length = piece.length = read(piece.data.get(), first);
            if (length < 0)
                return false;
            if (length == first && first < kPieceLength) {
                // Longer than expected: the rest of the piece, as if read at once.
                BlockBytes whole;
                whole.append(piece.data.get(), length);
                if (!whole.fill(read, kPieceLength))
                    return false;
                length = whole.length();
                added = output->addPiece(std::move(whole));
            } else {
                added = output->addPiece(std::move(piece));
            }
        } else {
            BlockBytes piece;
            if (!piece.fill(read, first) ||
                (piece.length() == first && first < kPieceLength && !piece.fill(read, kPieceLength)))
                return false;
            length = piece.length();
            added = output->addPiece(std::move(piece));
        }
        if (!added)
            return false;
        first = kPieceLength;
        if (length < kPieceLength || isCancelled())
            break;
    }
    return output->endStream();
}

int VTRLArchive::workerCount() const
{
    return m_workerCount > 0 ? m_workerCount : VTRLArchivePieces::availableCores();
}

bool VTRLArchive::beginStream(StreamRead* stream, std::FILE* file)
{
    stream->begun = true;
    BlockHead head;
    if (stream->offset < 0 || ::fseeko(file, off_t(stream->offset), SEEK_SET) != 0 ||
        !readBlockHead(&head, file) || head.stored > quint64(bytesLeft(file))) {
        stream->broken = true;
        return false;
    }
    stream->uncompressed = head.uncompressed;
    stream->stored = head.stored;
    stream->remaining = head.stored;
    stream->next = stream->offset + kBlockHeadLength;
    return true;
}

bool VTRLArchive::readPiece(StreamRead* stream, std::FILE* file, VTRLArchivePieces::Workers* workers,
                            bool here)
{
    const auto broken = [stream] {
        stream->broken = true;
        return false;
    };
    if (stream->broken || ::fseeko(file, off_t(stream->next), SEEK_SET) != 0)
        return broken();
    // Empty pieces are passed over: the next piece with something in it is the one read.
    while (stream->remaining > 0) {
        if (isCancelled())
            return broken();
        BlockHead piece;
        if (stream->remaining < quint64(kBlockHeadLength) || !readBlockHead(&piece, file))
            return broken();
        stream->remaining -= kBlockHeadLength;
        stream->next += kBlockHeadLength;
        if (piece.stored > stream->remaining ||
            !plausible(piece.uncompressed, piece.stored, quint64(kPieceLength)))
            return broken();
        if (piece.uncompressed == 0 && piece.stored == 0)
            continue; // an empty piece, accepted anywhere
        // A stream that states more than its head does is damaged before anything of it
        // is inflated.
        stream->total += piece.uncompressed;
        if (stream->total > stream->uncompressed)
            return broken();
        Buffer stored = Buffer::ofCapacity(qint64(piece.stored));
        stored.length = qint64(piece.stored);
        if (readData(stored.data.get(), stored.length, file) != stored.length)
            return broken();
        stream->remaining -= piece.stored;
        stream->next += qint64(piece.stored);
        stream->pieces.push_back(std::make_shared<Job>(std::move(stored), qint64(piece.uncompressed)));
        // A stream of one piece (most files) that nobody read ahead is inflated here: it
        // would only be waited for.
        if (here && stream->pieces.size() == 1 && stream->remaining == 0)
            workers->runHere(*stream->pieces.back());
        else
            workers->submit(stream->pieces.back());
        return true;
    }
    return true;
}

void VTRLArchive::readAhead(std::FILE* file, int inFlight, qint64 inFlightBytes)
{
    // With one worker nothing would run beside the writing: nothing is read ahead.
    const int limit = m_workers ? m_workers->limit(VTRLArchivePieces::kReadingPiecesPerWorker) : 1;
    if (!m_readAhead || limit <= 1)
        return;
    while (!isCancelled() && m_readAhead->streamCount() < limit &&
           inFlight + m_readAhead->pieceCount() < limit &&
           inFlightBytes + m_readAhead->pieceBytes() < VTRLArchivePieces::kMaxReadingBytes) {
        StreamRead* stream = m_readAhead->toRead();
        if (!stream)
            return;
        if (!stream->begun)
            beginStream(stream, file);
        else
            readPiece(stream, file, m_workers.get(), false);
    }
}

bool VTRLArchive::uncompressDataFromFile(std::FILE* file,
                                         const std::function<bool(const char*, qint64)>& write,
                                         qint64 maxTotal)
{
    // A file's data may have been read ahead; a resource fork never is.
    const qint64 offset = qint64(::ftello(file));
    StreamRead stream = m_readAhead && maxTotal < 0 ? m_readAhead->take(offset) : StreamRead(offset);
    std::unique_ptr<VTRLArchivePieces::Workers> ownWorkers;
    if (!m_workers)
        ownWorkers = std::make_unique<VTRLArchivePieces::Workers>(1, m_cancel);
    VTRLArchivePieces::Workers& workers = m_workers ? *m_workers : *ownWorkers;

    // Pieces are read in order and inflated on the workers, a bounded number ahead of
    // the one written next. A piece that is damaged fails the stream when its turn
    // comes, whichever worker found it, or when it is read, whoever reads it; the
    // pieces after it are dropped unwritten.
    const auto fail = [&stream] {
        stream.abandon();
        return false;
    };
    const auto writeOldest = [&] {
        const std::shared_ptr<Job> job = stream.pieces.front();
        stream.pieces.pop_front();
        workers.wait(*job);
        return job->ok && write(job->output.data.get(), job->output.length);
    };
    if (!stream.begun && !beginStream(&stream, file))
        return fail();
    if (maxTotal >= 0 && stream.uncompressed > quint64(maxTotal))
        return fail();
    while (!stream.isRead()) {
        if (isCancelled() || !readPiece(&stream, file, &workers, true))
            return fail();
        if ((qsizetype(stream.pieces.size()) >= workers.limit(VTRLArchivePieces::kReadingPiecesPerWorker) ||
             stream.pieceBytes() >= VTRLArchivePieces::kMaxReadingBytes) &&
            !writeOldest())
            return fail();
    }
    if (stream.broken)
        return fail();
    // While the last pieces of this file are inflated and written, those of the files
    // after it are read ahead.
    readAhead(file, int(stream.pieces.size()), stream.pieceBytes());
    while (!stream.pieces.empty()) {
        if (isCancelled() || !writeOldest())
            return fail();
    }
    return stream.total == stream.uncompressed;
}

bool VTRLArchive::writeArchiveHeaderToFile(Output* output)
{
    unsigned char bytes[kHeaderLength];
    std::memcpy(bytes, archiveID, sizeof archiveID);
    qToLittleEndian<quint32>(kVersion, bytes + 4);
    return writeData(bytes, kHeaderLength, output);
}

bool VTRLArchive::writeChunkHeaderOfType(qint32 type, Output* output, quint32* currentChunkID,
                                         quint32* written)
{
    // The last ID is what a new entry carries; an archive never reaches it.
    if (*currentChunkID == VTRLPathEntry::kNoChunkID)
        return false;
    unsigned char bytes[kChunkHeaderLength];
    qToLittleEndian<quint32>(*currentChunkID, bytes);
    qToLittleEndian<qint32>(type, bytes + 4);
    if (!writeData(bytes, kChunkHeaderLength, output))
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
