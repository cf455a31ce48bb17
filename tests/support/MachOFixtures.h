#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

// Mach-O files built from bytes, for tests of architectures.
namespace machofixture {

// A thin executable's header: magic in the file's byte order (big-endian for PowerPC),
// the CPU type and subtype, no load commands, padded with zeros to `size` bytes.
QByteArray thin(int32_t cpuType, int32_t cpuSubtype, int size = 64);

// One slice of a universal file: a thin file of its CPU type, aligned to 2^align.
struct Slice
{
    int32_t cpuType;
    int32_t cpuSubtype;
    uint32_t align = 12;
    int size = 4096;
};

// A universal file with those slices in that order, header big-endian as the format
// has it (or little-endian when asked, the variant the reader also accepts).
QByteArray universal(const QList<Slice>& slices, bool littleEndianHeader = false);

// Writes the bytes to a new file at path (folders made as needed) with mode 0755, so that it
// counts as an executable. Answers the path.
QString writeExecutable(const QString& path, const QByteArray& bytes);

// Common slices.
Slice i386();
Slice x86_64();
Slice arm64();
Slice ppc();
Slice ppc7400();

// The architectures llvm-lipo reports for a file ("x86_64 i386"), or empty when it
// cannot read it as a Mach-O file. Runs llvm-lipo-14.
QString lipoArchitectures(const QString& path);

// True when llvm-lipo-14 is installed.
bool haveLipo();

} // namespace machofixture
