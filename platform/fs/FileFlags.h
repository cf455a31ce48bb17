#pragma once

#include <QString>

// The flags a file system keeps for an item beside its mode (chattr's flags).
namespace platform::FileFlags {

// True when the item (a file or a folder; anything else is not asked) is immutable:
// nobody, root included, may change, remove or rename it until the flag is cleared.
bool isImmutable(const QString& path);

} // namespace platform::FileFlags
