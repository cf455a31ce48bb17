#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>

// The processor architectures a Mach-O file can be built for: names ("i386", "x86_64",
// "ppc7400", ...) with their CPU type and subtype, as the Mach-O format numbers them.
namespace platform::MachO {

// The bit of a CPU type that marks the 64-bit variant of a processor family, and the
// byte of a CPU type or subtype that holds such ABI and capability bits.
constexpr int32_t kCpuArchAbi64 = 0x01000000;
constexpr uint32_t kCpuTypeAbiMask = 0xff000000u;
constexpr uint32_t kCpuSubtypeCapabilityMask = 0xff000000u;

// CPU types of the format.
constexpr int32_t kCpuTypeMC680x0 = 6;
constexpr int32_t kCpuTypeX86 = 7;
constexpr int32_t kCpuTypeX86_64 = kCpuTypeX86 | kCpuArchAbi64;
constexpr int32_t kCpuTypeHppa = 11;
constexpr int32_t kCpuTypeArm = 12;
constexpr int32_t kCpuTypeArm64 = kCpuTypeArm | kCpuArchAbi64;
constexpr int32_t kCpuTypeArm64_32 = kCpuTypeArm | 0x02000000;
constexpr int32_t kCpuTypeMC88000 = 13;
constexpr int32_t kCpuTypeSparc = 14;
constexpr int32_t kCpuTypeI860 = 15;
constexpr int32_t kCpuTypePowerPC = 18;
constexpr int32_t kCpuTypePowerPC64 = kCpuTypePowerPC | kCpuArchAbi64;

// One row of the architecture table.
struct ArchitectureInfo
{
    const char* name;
    int32_t cpuType;
    int32_t cpuSubtype;
    const char* description;
};

// Every architecture the system knows. The first row of each CPU type is that
// family's generic entry.
std::span<const ArchitectureInfo> allArchitectureInfos();

// The generic entry of a CPU type (what the table offers for "any subtype"), or null.
const ArchitectureInfo* genericArchitectureInfo(int32_t cpuType);

// The row of a name, or null.
const ArchitectureInfo* architectureInfoFromName(QStringView name);

// The names of the table that describe a slice of this CPU type and subtype, in table
// order. The subtype's capability byte is ignored. A CPU type the table knows is
// matched exactly; one it does not know is matched with its ABI byte cleared, so an
// unknown 64-bit variant still shows its family's names.
QStringList architectureNames(int32_t cpuType, int32_t cpuSubtype);

} // namespace platform::MachO
