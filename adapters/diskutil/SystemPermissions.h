#pragma once

#include <QString>

// The permissions of a Debian-family system's own files on a volume. There is no record
// of every package file's mode to check against, so the check covers a fixed table of
// the files whose owner and mode matter for the system's security, and dpkg's own
// overrides (var/lib/dpkg/statoverride), which win for their paths. User and group names
// resolve in the volume's own etc/passwd and etc/group. Every item is opened beneath the
// volume without following a link anywhere; a link, or an item of another kind than
// expected, is reported and left alone; a missing item is skipped, never created.
class SystemPermissions
{
public:
    enum class Action
    {
        Verify, // lists every difference
        Repair, // lists them and puts them right
    };

    // Checks the volume mounted at `mountPoint`, writing one line per difference (and,
    // repairing, per repaired item) to standard output. Answers the adapter's exit
    // status: 0 when nothing is (left) different, 1 otherwise or when the volume is not
    // a Debian-family system, 2 when the volume cannot be opened.
    static int check(const QString& mountPoint, Action action);
};
