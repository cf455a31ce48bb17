#pragma once

#include <QString>

#include <optional>

// Facts about the machine the system runs on.
namespace platform::SystemInfo {

// The machine's processor type as the architecture table names it ("x86_64", "i686",
// "arm64"): the environment's VANTREL_MACHINE (tests, diagnosis), else the kernel's
// (uname). "aarch64", the kernel's name for 64-bit ARM, reads as "arm64". Empty when it
// cannot be read.
QString machine();

// The operating system's version.
struct SystemVersion
{
    QString productVersion; // "12", "14.2.1"
    QString build;          // the build, or the kernel release
    // The first three numeric fields of productVersion; missing ones are 0.
    int major = 0;
    int minor = 0;
    int fix = 0;

    // "Version <productVersion> (Build <build>)".
    QString versionText() const;
};

// ProductVersion and ProductBuildVersion of <root>/System/Library/CoreServices/
// SystemVersion.plist when that file exists (fixtures), else VERSION_ID of /etc/os-release
// and the kernel release.
SystemVersion systemVersion();

// The machine's model: <sysfs>/devices/virtual/dmi/id/product_name (the sysfs root is
// VANTREL_SYSFS, else /sys), trimmed; nullopt when it cannot be read or is empty.
std::optional<QString> hardwareModel();

// Physical memory in bytes, and the processors configured (sysconf); 0 when unknown.
quint64 physicalMemory();
unsigned long processorCount();

} // namespace platform::SystemInfo
