/*
 * Answers lookups on one constant table that ties architecture names to CPU type and subtype
 * pairs. Each lookup is a linear scan in row order, so that order is part of the behaviour: it
 * decides which row stands for a whole CPU type and how aliases are listed. Nothing is modified
 * after compilation, so calls need no locking or set order, and the row pointers and the span
 * handed out stay valid for the whole run.
 */
#include "platform/binaries/MachOArchitectures.h"

#include <array>

namespace platform::MachO {

namespace {

// Generic entries first, so that the first row of a CPU type names its family.
constexpr std::array kArchitectures = {
    ArchitectureInfo{"hppa", kCpuTypeHppa, 0, "HP-PA"},
    ArchitectureInfo{"i386", kCpuTypeX86, 3, "Intel 80x86"},
    ArchitectureInfo{"x86_64", kCpuTypeX86_64, 3, "Intel x86-64"},
    ArchitectureInfo{"i860", kCpuTypeI860, 0, "Intel 860"},
    ArchitectureInfo{"m68k", kCpuTypeMC680x0, 1, "Motorola 68K"},
    ArchitectureInfo{"m88k", kCpuTypeMC88000, 0, "Motorola 88K"},
    ArchitectureInfo{"ppc", kCpuTypePowerPC, 0, "PowerPC"},
    ArchitectureInfo{"ppc64", kCpuTypePowerPC64, 0, "PowerPC 64-bit"},
    ArchitectureInfo{"sparc", kCpuTypeSparc, 0, "SPARC"},
    ArchitectureInfo{"arm", kCpuTypeArm, 0, "ARM"},
    ArchitectureInfo{"arm64", kCpuTypeArm64, 0, "ARM64"},
    ArchitectureInfo{"arm64_32", kCpuTypeArm64_32, 1, "ARM64 with 32-bit pointers"},

    ArchitectureInfo{"hppa7100LC", kCpuTypeHppa, 1, "HP-PA 7100LC"},
    ArchitectureInfo{"m68030", kCpuTypeMC680x0, 3, "Motorola 68030"},
    ArchitectureInfo{"m68040", kCpuTypeMC680x0, 2, "Motorola 68040"},
    ArchitectureInfo{"i486", kCpuTypeX86, 4, "Intel 80486"},
    ArchitectureInfo{"i486SX", kCpuTypeX86, 132, "Intel 80486SX"},
    ArchitectureInfo{"pentium", kCpuTypeX86, 5, "Intel Pentium"},
    ArchitectureInfo{"i586", kCpuTypeX86, 5, "Intel 80586"},
    ArchitectureInfo{"pentpro", kCpuTypeX86, 22, "Intel Pentium Pro"},
    ArchitectureInfo{"i686", kCpuTypeX86, 22, "Intel Pentium Pro"},
    ArchitectureInfo{"pentIIm3", kCpuTypeX86, 54, "Intel Pentium II Model 3"},
    ArchitectureInfo{"pentIIm5", kCpuTypeX86, 86, "Intel Pentium II Model 5"},
    ArchitectureInfo{"pentium4", kCpuTypeX86, 10, "Intel Pentium 4"},
    ArchitectureInfo{"x86_64h", kCpuTypeX86_64, 8, "Intel x86-64h Haswell"},
    ArchitectureInfo{"ppc601", kCpuTypePowerPC, 1, "PowerPC 601"},
    ArchitectureInfo{"ppc603", kCpuTypePowerPC, 3, "PowerPC 603"},
    ArchitectureInfo{"ppc603e", kCpuTypePowerPC, 4, "PowerPC 603e"},
    ArchitectureInfo{"ppc603ev", kCpuTypePowerPC, 5, "PowerPC 603ev"},
    ArchitectureInfo{"ppc604", kCpuTypePowerPC, 6, "PowerPC 604"},
    ArchitectureInfo{"ppc604e", kCpuTypePowerPC, 7, "PowerPC 604e"},
    ArchitectureInfo{"ppc750", kCpuTypePowerPC, 9, "PowerPC 750"},
    ArchitectureInfo{"ppc7400", kCpuTypePowerPC, 10, "PowerPC 7400"},
    ArchitectureInfo{"ppc7450", kCpuTypePowerPC, 11, "PowerPC 7450"},
    ArchitectureInfo{"ppc970", kCpuTypePowerPC, 100, "PowerPC 970"},
    ArchitectureInfo{"ppc970-64", kCpuTypePowerPC64, 100, "PowerPC 970 64-bit"},
    ArchitectureInfo{"armv4t", kCpuTypeArm, 5, "ARM v4T"},
    ArchitectureInfo{"armv6", kCpuTypeArm, 6, "ARM v6"},
    ArchitectureInfo{"armv5", kCpuTypeArm, 7, "ARM v5TEJ"},
    ArchitectureInfo{"xscale", kCpuTypeArm, 8, "ARM XScale"},
    ArchitectureInfo{"armv7", kCpuTypeArm, 9, "ARM v7"},
    ArchitectureInfo{"armv7f", kCpuTypeArm, 10, "ARM v7F"},
    ArchitectureInfo{"armv7s", kCpuTypeArm, 11, "ARM v7S"},
    ArchitectureInfo{"armv7k", kCpuTypeArm, 12, "ARM v7K"},
    ArchitectureInfo{"armv8", kCpuTypeArm, 13, "ARM v8"},
    ArchitectureInfo{"armv6m", kCpuTypeArm, 14, "ARM v6M"},
    ArchitectureInfo{"armv7m", kCpuTypeArm, 15, "ARM v7M"},
    ArchitectureInfo{"armv7em", kCpuTypeArm, 16, "ARM v7EM"},
    ArchitectureInfo{"arm64v8", kCpuTypeArm64, 1, "ARM64 v8"},
    ArchitectureInfo{"arm64e", kCpuTypeArm64, 2, "ARM64E"},
};

// Lets architectureNames() decide whether the ABI byte of a type may be dropped; the comparison is
// on the full value, ABI byte included.
bool tableHasCpuType(int32_t cpuType)
{
    for (const ArchitectureInfo& info : kArchitectures) {
        if (info.cpuType == cpuType)
            return true;
    }
    return false;
}

} // namespace

std::span<const ArchitectureInfo> allArchitectureInfos()
{
    return kArchitectures;
}

// Stops at the first row of the type, so a specific row placed above its family's generic one
// would be returned instead. The type is compared unmasked: 0x0100000e, a 64-bit variant of SPARC
// (14), gives null here although architectureNames() can still name it.
const ArchitectureInfo* genericArchitectureInfo(int32_t cpuType)
{
    for (const ArchitectureInfo& info : kArchitectures) {
        if (info.cpuType == cpuType)
            return &info;
    }
    return nullptr;
}

// The match is exact and case-sensitive. An alias yields its own row: "i586" and "pentium" are
// separate rows with equal numbers.
const ArchitectureInfo* architectureInfoFromName(QStringView name)
{
    for (const ArchitectureInfo& info : kArchitectures) {
        if (name == QLatin1String(info.name))
            return &info;
    }
    return nullptr;
}

QStringList architectureNames(int32_t cpuType, int32_t cpuSubtype)
{
    // Clearing the ABI byte of a known type would confuse families: x86_64 (0x01000007) with
    // subtype 3 would turn into 7 and be named i386. An unknown 0x0100000e becomes 14 and matches
    // sparc.
    const int32_t type = tableHasCpuType(cpuType) ? cpuType : int32_t(uint32_t(cpuType) & ~kCpuTypeAbiMask);
    // An arm64 subtype of 0x80000002 becomes 2 and so still matches arm64e.
    const int32_t subtype = int32_t(uint32_t(cpuSubtype) & ~kCpuSubtypeCapabilityMask);
    QStringList names;
    // The scan goes on after a match because rows can share their numbers: x86 with subtype 5
    // gives both pentium and i586, and removeArchitectures() accepts either.
    for (const ArchitectureInfo& info : kArchitectures) {
        if (info.cpuType == type && info.cpuSubtype == subtype)
            names << QLatin1String(info.name);
    }
    // Empty when no row has this pair, even if the CPU type is known; there is no fallback to the
    // generic name.
    return names;
}

} // namespace platform::MachO
