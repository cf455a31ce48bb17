/*
 * Writes and reads archive bytes for tests. A Builder appends numbered chunks after an 8-byte
 * header; a chunk is an id and a type, then its blocks, if it has any, each led by an uncompressed
 * and a stored length, all little-endian. walk goes the other way: it looks up the payload of a
 * chunk's type in schema, splits the file into chunks and unpacks their blocks. Trees are built
 * from the leaves up, because a directory or the top level lists ids that earlier calls returned.
 */
#include "tests/core/archives/ArchiveBytes.h"

#include <QFile>

#include <zlib.h>

namespace ArchiveBytes {

namespace {

// Reads from the highest byte down, so the bytes 01 02 give 0x0201. The caller has to make sure
// that at + width lies within bytes.
quint64 le(const QByteArray& bytes, qsizetype at, int width)
{
    quint64 value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

QByteArray leBytes(quint64 value, int width)
{
    QByteArray bytes;
    for (int i = 0; i < width; ++i)
        bytes += char((value >> (8 * i)) & 0xff);
    return bytes;
}

// Returns the data only when it unpacks to exactly the declared length. That length comes from the
// file, so it is capped at 256 MiB before the buffer is allocated.
std::optional<QByteArray> inflated(const QByteArray& stored, quint64 length)
{
    if (length > 256u * 1024 * 1024)
        return std::nullopt;
    QByteArray out(qsizetype(length ? length : 1), '\0');
    uLongf outLength = uLongf(length);
    const int r = uncompress(reinterpret_cast<Bytef*>(out.data()), &outLength,
                             reinterpret_cast<const Bytef*>(stored.constData()), uLong(stored.size()));
    if (r != Z_OK || outLength != length)
        return std::nullopt;
    out.truncate(qsizetype(length));
    return out;
}

// The payload of each chunk type: B a data block, S a stream block.
const char* schema(qint32 type)
{
    // An empty string means a chunk without payload; nullptr means an unknown type, whose size
    // cannot be told, so walk stops there.
    switch (type) {
    case 1:
        return "S";
    case 2:
        return "";
    case 3:
        return "BB";
    case 4:
        return "BBBBBB";
    case 5:
        return "B";
    case 6:
        return "BB";
    case 7:
        return "";
    case 8:
        return "BB";
    case 9:
        return "B";
    case 10:
        return "B";
    case 11:
        return "S";
    case 12:
        return "B";
    default:
        return nullptr;
    }
}

} // namespace

QByteArray deflated(const QByteArray& bytes)
{
    // One compressor for all calls: setting one up per block makes large crafted
    // archives slow to build. deflateReset gives the same stream compress2 would.
    struct Deflater
    {
        z_stream stream{};
        Deflater() { deflateInit(&stream, 9); }
        ~Deflater() { deflateEnd(&stream); }
    };
    static thread_local Deflater deflater;
    // Besides clearing the previous stream, this sets total_out back to 0, which the truncation
    // below relies on.
    deflateReset(&deflater.stream);
    // compressBound is the largest size the result can have, so a single deflate call with
    // Z_FINISH has room to finish.
    QByteArray out(qsizetype(compressBound(uLong(bytes.size()))), '\0');
    deflater.stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    deflater.stream.avail_in = uInt(bytes.size());
    deflater.stream.next_out = reinterpret_cast<Bytef*>(out.data());
    deflater.stream.avail_out = uInt(out.size());
    deflate(&deflater.stream, Z_FINISH);
    out.truncate(qsizetype(deflater.stream.total_out));
    return out;
}

// valid tells that the framing fits the file to its last byte. A block that is framed correctly
// but does not unpack only ends with inflated false, and the walk goes on. After a framing error
// the chunks completed so far stay in the result.
Walk walk(const QByteArray& file)
{
    Walk result;
    if (file.size() < 8 || file.left(4) != QByteArray("vxa\0", 4) || le(file, 4, 4) != 1) {
        result.error = "header";
        return result;
    }
    qsizetype at = 8;
    const auto need = [&](qsizetype n) { return n >= 0 && file.size() - at >= n; };
    while (at < file.size()) {
        if (!need(8)) {
            result.error = "chunk header";
            return result;
        }
        Chunk chunk;
        chunk.id = quint32(le(file, at, 4));
        chunk.type = qint32(le(file, at + 4, 4));
        at += 8;
        const char* payload = schema(chunk.type);
        if (!payload) {
            result.error = QString("type %1").arg(chunk.type);
            return result;
        }
        for (const char* p = payload; *p; ++p) {
            if (!need(16)) {
                result.error = "block head";
                return result;
            }
            const quint64 first = le(file, at, 8);
            const quint64 second = le(file, at + 8, 8);
            at += 16;
            // Checked against the bytes left before the length is cast: a stored length of 2^64 -
            // 1 fails here and is not turned into a negative size.
            if (second > quint64(file.size() - at)) {
                result.error = "block body";
                return result;
            }
            if (*p == 'B') {
                Block block{first, second, {}, false};
                if (first == 0 && second == 0) {
                    block.inflated = true;
                } else if (const auto data = inflated(file.mid(at, qsizetype(second)), first)) {
                    block.data = *data;
                    block.inflated = true;
                }
                chunk.blocks.append(block);
            } else {
                Stream stream{first, second, {}, {}, true};
                qsizetype piece = at;
                const qsizetype end = at + qsizetype(second);
                while (piece < end) {
                    if (end - piece < 16) {
                        stream.inflated = false;
                        break;
                    }
                    const quint64 u = le(file, piece, 8);
                    const quint64 c = le(file, piece + 8, 8);
                    piece += 16;
                    if (c > quint64(end - piece)) {
                        stream.inflated = false;
                        break;
                    }
                    stream.pieces.append(u);
                    const auto data = inflated(file.mid(piece, qsizetype(c)), u);
                    if (data)
                        stream.data += *data;
                    else
                        stream.inflated = false;
                    piece += qsizetype(c);
                }
                chunk.stream = stream;
            }
            // Moves by the block's stored length, not by how far the pieces were read, so a
            // damaged stream does not shift the blocks after it.
            at += qsizetype(second);
        }
        result.chunks.append(chunk);
    }
    result.valid = true;
    return result;
}

QList<quint32> ids(const Block& block)
{
    QList<quint32> list;
    for (qsizetype i = 0; i + 4 <= block.data.size(); i += 4)
        list.append(quint32(le(block.data, i, 4)));
    return list;
}

quint64 number(const Block& block)
{
    // Uses the block's own size, at most 8 bytes, so it reads what number16, number32 and number64
    // write.
    return block.data.isEmpty() ? 0 : le(block.data, 0, int(std::min<qsizetype>(8, block.data.size())));
}

Builder::Builder()
{
    // The literal is cut at its NUL when it becomes a QByteArray; header pads it back to four
    // bytes.
    m_bytes = header("vxa\0", 1);
}

QByteArray Builder::header(const QByteArray& magic, quint32 version)
{
    return magic.left(4).leftJustified(4, '\0') + leBytes(version, 4);
}

quint32 Builder::chunkHeader(qint32 type)
{
    // A chunk takes an id even when the caller drops it: a file, a directory or a link uses six,
    // so the next entry's id is six higher.
    const quint32 id = m_nextID++;
    m_bytes += leBytes(id, 4) + leBytes(quint32(type), 4);
    return id;
}

void Builder::dataBlock(const QByteArray& data)
{
    if (data.isEmpty()) {
        m_bytes += QByteArray(16, '\0');
        return;
    }
    const QByteArray stored = deflated(data);
    rawBlock(quint64(data.size()), quint64(stored.size()), stored);
}

void Builder::rawBlock(quint64 uncompressed, quint64 stored, const QByteArray& bytes)
{
    // Neither length is checked against bytes, so a caller can write a head that does not match
    // its body.
    m_bytes += leBytes(uncompressed, 8) + leBytes(stored, 8) + bytes;
}

QByteArray Builder::stringOfLength(quint64 length, char fill)
{
    // length counts the closing NUL and has to be at least 1, because the last byte is
    // overwritten. The finished block is returned, not appended, so it can serve as one of an
    // Item's ready-made blocks.
    QByteArray text(qsizetype(length), fill);
    text[text.size() - 1] = '\0';
    const QByteArray stored = deflated(text);
    return leBytes(length, 8) + leBytes(quint64(stored.size()), 8) + stored;
}

void Builder::stringBlock(const QByteArray& text)
{
    // A null array and an empty one differ: null gives a block of two zero lengths, while an empty
    // string is stored as its single NUL byte.
    if (text.isNull())
        dataBlock({});
    else
        dataBlock(text + QByteArray(1, '\0'));
}

void Builder::number32(quint32 value)
{
    dataBlock(leBytes(value, 4));
}

void Builder::number16(quint16 value)
{
    dataBlock(leBytes(value, 2));
}

void Builder::number64(quint64 value)
{
    dataBlock(leBytes(value, 8));
}

void Builder::streamBlock(const QByteArray& data)
{
    QByteArray pieces;
    qsizetype at = 0;
    while (true) {
        const QByteArray piece = data.mid(at, qsizetype(kPiece));
        const QByteArray stored = deflated(piece);
        pieces += leBytes(quint64(piece.size()), 8) + leBytes(quint64(stored.size()), 8) + stored;
        at += piece.size();
        // Only a piece shorter than kPiece ends the stream, so data of exactly 2 * kPiece bytes
        // becomes two full pieces and an empty one, and empty data becomes one empty piece.
        if (piece.size() < qsizetype(kPiece))
            break;
    }
    m_bytes += leBytes(quint64(data.size()), 8) + leBytes(quint64(pieces.size()), 8) + pieces;
}

void Builder::entryInfo(const Item& item)
{
    chunkHeader(4);
    auto field = [this](const QByteArray& block, const QByteArray& text) {
        if (block.isEmpty())
            stringBlock(text);
        else
            m_bytes += block;
    };
    field(item.pathBlock, item.path);
    number32(item.uid);
    field(item.userBlock, item.user);
    number32(item.gid);
    field(item.groupBlock, item.group);
    number16(item.mode);
    chunkHeader(11);
    // No fork gives a stream without pieces; an empty fork that is present gives one empty piece.
    if (item.fork)
        streamBlock(*item.fork);
    else
        m_bytes += QByteArray(16, '\0');
    chunkHeader(10);
    dataBlock(item.attributes);
    chunkHeader(9);
    dataBlock(item.icon);
}

quint32 Builder::file(const Item& item, const QByteArray& data)
{
    const quint32 id = chunkHeader(1);
    streamBlock(data);
    entryInfo(item);
    chunkHeader(5);
    number64(quint64(data.size()));
    return id;
}

quint32 Builder::directory(const Item& item, const QList<quint32>& children)
{
    const quint32 id = chunkHeader(2);
    entryInfo(item);
    chunkHeader(6);
    // The count goes first and the ids follow in a block of their own; without children that
    // second block is two zero lengths.
    number32(quint32(children.size()));
    QByteArray list;
    for (quint32 c : children)
        list += leBytes(c, 4);
    dataBlock(list);
    return id;
}

quint32 Builder::link(const Item& item, qint32 type, const QByteArray& destination)
{
    const quint32 id = chunkHeader(7);
    entryInfo(item);
    chunkHeader(8);
    number32(quint32(type));
    stringBlock(destination);
    return id;
}

void Builder::topLevel(const QList<quint32>& list)
{
    chunkHeader(3);
    number32(quint32(list.size()));
    QByteArray bytes;
    for (quint32 c : list)
        bytes += leBytes(c, 4);
    dataBlock(bytes);
}

void Builder::info(const QByteArray& keyedArchive)
{
    chunkHeader(12);
    dataBlock(keyedArchive);
}

bool Builder::save(const QString& path) const
{
    // Also false when fewer bytes were accepted than the archive holds.
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(m_bytes) == m_bytes.size();
}

} // namespace ArchiveBytes
