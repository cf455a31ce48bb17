#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class VTRLArchiveDelegate;

// The vxa file format: constants and the in-memory forms of its records.
//
// All integers are little-endian and nothing is padded. A file is an 8-byte header
// followed by chunks; a chunk is an 8-byte header (ID, type) and a payload made of data
// blocks (u64 uncompressed length, u64 stored length, one zlib stream) and stream
// blocks (u64 total length, u64 stored length, pieces of at most kPieceLength bytes,
// each a data block of its own).
namespace VTRLArchiveFormat {

// The magic at offset 0: "vxa" and a NUL.
inline constexpr char archiveID[4] = {'v', 'x', 'a', '\0'};
constexpr quint32 kVersion = 1;
constexpr qint64 kHeaderLength = 8;
constexpr qint64 kChunkHeaderLength = 8;
constexpr qint64 kBlockHeadLength = 16;
// Stream blocks are cut into pieces of this many bytes; a piece never inflates beyond it.
constexpr qint64 kPieceLength = 1048576;
constexpr int kCompressionLevel = 9;

// Limits on what a file may ask of the reader. A data block holds one value (a path,
// a name, an attribute dictionary, an icon, a list of IDs); no block is longer than this.
constexpr qint64 kMaxDataBlockLength = 64 * 1024 * 1024;
// Each field is bounded by what it holds, its NUL included; a longer one is read as a
// block that does not inflate (the field is absent), without being inflated. Paths and
// link targets: PATH_MAX. User and group names: NAME_MAX and a NUL, beyond any name the
// system makes. Attribute dictionaries: 64 attributes of the kernel's largest value
// (64 KiB). Icons are 48 pixels square. The archive information is a small dictionary.
constexpr qint64 kMaxPathLength = 4096;
constexpr qint64 kMaxNameLength = 256;
constexpr qint64 kMaxAttributesLength = 4 * 1024 * 1024;
constexpr qint64 kMaxIconLength = 1024 * 1024;
constexpr qint64 kMaxInformationLength = 1024 * 1024;
// What the entries of one archive keep in all, in inflated bytes of names, link
// targets, attribute dictionaries, icons and ID lists: this much, or this many times the
// archive's own length when that is more. The small blocks of a real archive barely
// compress, so only a crafted one comes near; its reading ends where the budget runs
// out, as at damage.
constexpr qint64 kMaxKeptLength = 64 * 1024 * 1024;
constexpr qint64 kMaxKeptPerArchiveByte = 8;
// deflate cannot expand a stream by more than this factor; a stated length beyond it
// is a lie told to make the reader allocate.
constexpr qint64 kMaxInflationRatio = 1032;
// Folders nested deeper than a path can reach on this platform are left out.
constexpr int kMaxEntryDepth = 2048;
// Resource forks are kept in this extended attribute, which holds at most this many
// bytes (the kernel's limit on one attribute value).
inline constexpr char kResourceForkAttribute[] = "com.apple.ResourceFork";
constexpr qint64 kMaxResourceForkLength = 65536;
// Side of the stored icons, in pixels.
constexpr int kIconSide = 48;

enum ChunkType : qint32
{
    FileEntryChunk = 1,
    DirectoryEntryChunk = 2,
    TopLevelListChunk = 3,
    PathInfoChunk = 4,
    FileInfoChunk = 5,
    DirectoryInfoChunk = 6,
    LinkEntryChunk = 7,
    LinkInfoChunk = 8,
    IconChunk = 9,
    ExtendedAttributesChunk = 10,
    ResourceForkChunk = 11,
    ArchiveInformationChunk = 12,
};

// Progress modes.
constexpr qint32 kWritingMode = 1;
constexpr qint32 kExtractingMode = 2;

} // namespace VTRLArchiveFormat

// The file header.
struct VTRLArchiveHeader
{
    char magic[4] = {};
    quint32 version = 0;
};

struct VTRLChunkHeader
{
    quint32 chunkID = 0;
    qint32 type = 0;
};

// The IDs of the entries given to the writer, in writing order.
struct VTRLTopLevelChunkIDList
{
    quint32 count = 0;
    QList<quint32> IDs;
};

// The archive's path info and file info records (the format's _VTRLPathInfo and
// _VTRLFileInfo), named apart from the duplicate search's VTRLPathInfo and VTRLFileInfo.
struct VTRLPathInfoRecord
{
    QByteArray path; // the file system's bytes
    quint32 userID = 0;
    QString userName; // null when the ID had no name
    quint32 groupID = 0;
    QString groupName;
    quint16 mode = 0;
};

struct VTRLFileInfoRecord
{
    quint64 size = 0;
};

struct VTRLDirectoryInfo
{
    quint32 count = 0;
    QList<quint32> IDs;
};

struct VTRLLinkInfo
{
    qint32 type = 0;
    QByteArray path;
};

// Progress through a write (mode 1) or an extraction (mode 2).
struct VTRLProgressInfo
{
    quint64 processed = 0;
    quint64 total = 0;
    std::shared_ptr<VTRLArchiveDelegate> delegate;
    qint32 mode = 0;
};
