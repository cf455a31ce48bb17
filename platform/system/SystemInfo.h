#pragma once

#include <QString>

// Facts about the machine the system runs on.
namespace platform::SystemInfo {

// The machine's processor type as the architecture table names it ("x86_64", "i686",
// "arm64"): the environment's VANTREL_MACHINE (tests, diagnosis), else the kernel's
// (uname). "aarch64", the kernel's name for 64-bit ARM, reads as "arm64". Empty when it
// cannot be read.
QString machine();

} // namespace platform::SystemInfo
