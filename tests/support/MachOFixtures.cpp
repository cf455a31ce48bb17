/*
 * Builds Mach-O headers byte by byte and writes them out as executables. universal() lays out its
 * slices by calling thin() for each, and the named slices such as arm64() supply CPU types and
 * alignment. The files hold headers and zeros only, no code; lipoArchitectures() has llvm-lipo
 * read such a file back.
 */
#include "tests/support/MachOFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace machofixture {

namespace {

constexpr int32_t kAbi64 = 0x01000000;
constexpr int32_t kPowerPC = 18;
constexpr uint32_t kMhExecute = 2;

// Shifts run 24, 16, 8, 0 for big-endian and the other way round for little-endian: 0xfeedface
// becomes fe ed fa ce or ce fa ed fe.
void append(QByteArray& bytes, uint32_t word, bool bigEndian)
{
    for (int i = 0; i < 4; ++i)
        bytes.append(char((word >> (bigEndian ? 24 - 8 * i : 8 * i)) & 0xff));
}

} // namespace

QByteArray thin(int32_t cpuType, int32_t cpuSubtype, int size)
{
    const bool is64 = (cpuType & kAbi64) != 0;
    const bool bigEndian = (cpuType & ~kAbi64) == kPowerPC;
    QByteArray bytes;
    append(bytes, is64 ? 0xfeedfacf : 0xfeedface, bigEndian);
    append(bytes, uint32_t(cpuType), bigEndian);
    append(bytes, uint32_t(cpuSubtype), bigEndian);
    append(bytes, kMhExecute, bigEndian);
    append(bytes, 0, bigEndian); // ncmds
    append(bytes, 0, bigEndian); // sizeofcmds
    append(bytes, 0, bigEndian); // flags
    if (is64)
        append(bytes, 0, bigEndian); // reserved
    // Only pads: a size below the header's 28 bytes (32 for 64-bit) leaves the header whole.
    if (bytes.size() < size)
        bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

QByteArray universal(const QList<Slice>& slices, bool littleEndianHeader)
{
    const bool bigEndian = !littleEndianHeader;
    QByteArray header;
    append(header, 0xcafebabe, bigEndian);
    append(header, uint32_t(slices.size()), bigEndian);
    QByteArray body;
    // The header takes 8 bytes plus five words for each slice. For i386 and x86_64 it ends at 48,
    // so the first slice is padded to 4096 and the second follows at 8192 without padding. Each
    // size must cover its thin header, or the offsets no longer match the body.
    uint32_t end = uint32_t(8 + 20 * slices.size());
    for (const Slice& s : slices) {
        const uint32_t unit = 1u << s.align;
        const uint32_t offset = (end + unit - 1) & ~(unit - 1);
        append(header, uint32_t(s.cpuType), bigEndian);
        append(header, uint32_t(s.cpuSubtype), bigEndian);
        append(header, offset, bigEndian);
        append(header, uint32_t(s.size), bigEndian);
        append(header, s.align, bigEndian);
        body.append(QByteArray(int(offset - end), '\0'));
        body.append(thin(s.cpuType, s.cpuSubtype, s.size));
        end = offset + uint32_t(s.size);
    }
    return header + body;
}

QString writeExecutable(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                        QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    return path;
}

Slice i386()
{
    return {7, 3};
}
Slice x86_64()
{
    return {7 | kAbi64, 3};
}
Slice arm64()
{
    return {12 | kAbi64, 0, 14, 16384};
}
Slice ppc()
{
    return {kPowerPC, 0};
}
Slice ppc7400()
{
    return {kPowerPC, 10};
}

bool haveLipo()
{
    return QFileInfo(QStringLiteral("/usr/bin/llvm-lipo-14")).isExecutable();
}

QString lipoArchitectures(const QString& path)
{
    QProcess lipo;
    lipo.start(QStringLiteral("/usr/bin/llvm-lipo-14"), {QStringLiteral("-archs"), path});
    // A missing tool, a timeout and an unreadable file all give an empty string; haveLipo() tells
    // the first case apart.
    if (!lipo.waitForFinished(30000) || lipo.exitStatus() != QProcess::NormalExit || lipo.exitCode() != 0)
        return {};
    return QString::fromUtf8(lipo.readAllStandardOutput()).trimmed();
}

} // namespace machofixture
