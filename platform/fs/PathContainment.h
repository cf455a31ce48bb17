#pragma once

#include <QString>

namespace platform {

// True when `path` is `folder` or lies beneath it; both absolute and clean (no trailing
// "/" but for the root itself, which holds every absolute path). A plain prefix test
// would take "/a/bc" to lie in "/a/b".
inline bool isPathAtOrInside(const QString& path, const QString& folder)
{
    if (folder == QLatin1String("/"))
        return path.startsWith(u'/');
    return path == folder ||
           (path.startsWith(folder) && path.size() > folder.size() && path[folder.size()] == u'/');
}

} // namespace platform
