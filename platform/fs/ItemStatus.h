#pragma once

#include <QString>

#include <optional>

#include <sys/stat.h>

namespace platform {

// The status of the item at a path as the system gives it to any program: links on the
// way are followed, a link at the end only when followLinks is set. Nullopt when the
// path is empty or nothing is there, errno telling why. For what a root process acts on,
// FileOperations::itemExists() applies the rule of PathResolver.h instead.
std::optional<struct stat> itemStatus(const QString& path, bool followLinks = false);

} // namespace platform
