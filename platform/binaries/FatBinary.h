#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// Reading the architectures of Mach-O files, thin and universal ("fat"), and removing
// architectures from a universal file.
namespace platform::MachO {

// First words of the files, as read in little-endian order.
constexpr uint32_t kMachHeaderMagic = 0xfeedface;   // thin, 32-bit, host order
constexpr uint32_t kMachHeaderMagic64 = 0xfeedfacf; // thin, 64-bit, host order
constexpr uint32_t kMachHeaderCigam = 0xcefaedfe;   // thin, 32-bit, other order
constexpr uint32_t kMachHeaderCigam64 = 0xcffaedfe; // thin, 64-bit, other order
constexpr uint32_t kFatCigam = 0xbebafeca;          // universal, header stored big-endian (the norm)
constexpr uint32_t kFatMagic = 0xcafebabe;          // universal, header stored little-endian

// A header is judged from at most this many bytes, and needs at least the smaller.
constexpr qsizetype kHeaderReadSize = 512;
constexpr qsizetype kMinimumHeaderSize = 32;
constexpr qsizetype kFatHeaderSize = 8;
constexpr qsizetype kFatArchSize = 20;
// Limits for files we rewrite: slices in one file, and the largest slice alignment
// (a power of two) the format's tools accept.
constexpr uint32_t kMaxFatArchitectures = 64;
constexpr uint32_t kMaxSliceAlignment = 15;

// One architecture of a file. A thin file's single slice has offset, size and
// alignment 0.
struct Slice
{
    int32_t cpuType = 0;
    int32_t cpuSubtype = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t align = 0;
};

// Reverses, in place, the byte order of every whole 32-bit word in the bytes; bytes
// after the last whole word are left as they are.
void swapHeader(std::span<std::byte> bytes);

// The slices that the first bytes of a file describe (at most kHeaderReadSize bytes
// are looked at): one for a thin Mach-O file, the entries of a universal header
// otherwise, as many as the bytes given hold. Empty when fewer than
// kMinimumHeaderSize bytes are given or the bytes are not a Mach-O header.
std::optional<QList<Slice>> slicesFromHeader(QByteArrayView firstBytes);

// The sorted architecture names of the slices (see architectureNames()).
QStringList architectureNamesOfSlices(const QList<Slice>& slices);

// Why removeArchitectures() did not change a file.
enum class RemoveError
{
    None,
    Missing,             // no file at the path
    Unreachable,         // a link on the way (or at the end) not followed, or a folder not opened
    NotUniversal,        // not a readable universal file (a thin file included)
    Malformed,           // a header that does not describe its file
    UnknownArchitecture, // a name no slice of the file carries
    WouldRemoveAll,      // nothing would be left
    WriteFailed,         // the new file could not be written or put in place
    AttributesNotKept,   // mode, owner, group or an extended attribute could not be carried over
};

// Removes the slices named by any of the names from the universal file at path
// (through a final symbolic link, so the link stays). The remaining slices keep their
// order and alignment in a new universal file, written beside the original and renamed
// over it, with the original's mode, owner, group and extended attributes. On any
// failure the original is untouched and nothing is left behind.
//
// The file's folder is opened through PathResolver, and a final link is followed under
// the same rule: a root process never acts through a link another user owns (such a
// path answers Unreachable). The file is read, its copy written and renamed over it
// through that folder's descriptor, never by path again.
RemoveError removeArchitectures(const QString& path, const QStringList& names);

// A short English text for an error, for diagnostics.
QString removeErrorText(RemoveError error);

} // namespace platform::MachO
