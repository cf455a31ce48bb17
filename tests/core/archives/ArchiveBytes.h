#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// An independent reader and writer of the vxa byte layout, for tests. It shares no
// code with the archive under test (its own little-endian fields, its own zlib calls),
// so the same fault cannot hide in both.
namespace ArchiveBytes {

constexpr quint64 kPiece = 1048576;

struct Block
{
    quint64 uncompressed = 0;
    quint64 stored = 0;
    QByteArray data; // inflated
    bool inflated = false;
};

struct Stream
{
    quint64 total = 0;
    quint64 stored = 0;
    QList<quint64> pieces; // uncompressed length of each piece
    QByteArray data;       // every piece inflated, in order
    bool inflated = false;
};

struct Chunk
{
    quint32 id = 0;
    qint32 type = 0;
    QList<Block> blocks;
    std::optional<Stream> stream;
};

struct Walk
{
    bool valid = false; // a valid header and every chunk complete
    QList<Chunk> chunks;
    QString error;
};

// Reads a whole file by the layout: header, then chunks, each payload by its type.
Walk walk(const QByteArray& file);

// The 32-bit little-endian values of a block (an ID list).
QList<quint32> ids(const Block& block);
quint64 number(const Block& block);

// Writes archives byte by byte, crafted ones included.
class Builder
{
public:
    struct Item
    {
        QByteArray path;
        quint32 uid = 0;
        QByteArray user = "root";
        quint32 gid = 0;
        QByteArray group = "root";
        quint16 mode = 0100644;
        QByteArray attributes; // the keyed archive, or empty for an empty block
        std::optional<QByteArray> fork;
        // Whole blocks (head and stored bytes) written in place of the path's, the user
        // name's and the group name's own, for fields that claim what they do not hold.
        QByteArray pathBlock, userBlock, groupBlock;
        QByteArray icon; // the image file, or empty for an empty block
    };

    Builder();
    // The header alone, for header tests.
    static QByteArray header(const QByteArray& magic, quint32 version);

    quint32 chunkHeader(qint32 type);
    void dataBlock(const QByteArray& data);
    void rawBlock(quint64 uncompressed, quint64 stored, const QByteArray& bytes);
    // A whole block of `length` copies of a byte ending in a NUL, as a string field holds it.
    static QByteArray stringOfLength(quint64 length, char fill);
    void stringBlock(const QByteArray& text); // null: an empty block
    void number32(quint32 value);
    void number16(quint16 value);
    void number64(quint64 value);
    void streamBlock(const QByteArray& data);
    void raw(const QByteArray& bytes) { m_bytes += bytes; }
    // The chunks every entry carries after its first: path information, fork,
    // attributes, icon.
    void entryInfo(const Item& item);

    quint32 file(const Item& item, const QByteArray& data);
    quint32 directory(const Item& item, const QList<quint32>& children);
    quint32 link(const Item& item, qint32 type, const QByteArray& destination);
    void topLevel(const QList<quint32>& ids);
    void info(const QByteArray& keyedArchive);

    const QByteArray& bytes() const { return m_bytes; }
    quint32 nextID() const { return m_nextID; }
    bool save(const QString& path) const;

private:
    QByteArray m_bytes;
    quint32 m_nextID = 0;
};

// A zlib stream of the bytes at level 9.
QByteArray deflated(const QByteArray& bytes);

} // namespace ArchiveBytes
