#pragma once

#include <QString>

// The "~" shorthand for the user's home folder (platform::homeFolder()) in paths.
namespace platform {

// "~" and "~/rest" become the home folder and home/rest; any other path is returned
// unchanged ("~other" names another user's home, which is not looked up).
QString expandingTildeInPath(const QString& path);

// A path at or beneath the home folder written with "~" ("~", "~/rest"); any other path
// unchanged. The home folder itself must not be "/" for this to happen.
QString abbreviatingWithTildeInPath(const QString& path);

} // namespace platform
