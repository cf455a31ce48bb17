#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include <sys/types.h>

// The system programs the file manager runs as root, and the one way text is made safe
// for a shell.
namespace platform {

enum class Tool
{
    Chown,     // changes owner and group
    Chmod,     // changes permissions
    Shell,     // runs shell scripts
    Bash,      // runs the helper tool's command texts
    Diskutil,  // verifies and repairs volumes and system permissions (vantrel-diskutil)
    Mdutil,    // rebuilds the file index (vantrel-mdutil)
    True,      // does nothing and succeeds: asks for an administrator and nothing more
    Systemctl, // asks systemd to start, stop and enable units (the launcher, with systemd)
};

// The absolute path of a tool on this machine, or an empty string when the system has
// none. Programs are this machine's own: the system root relocates data, not them.
// The disk tools are this system's adapters: VANTREL_DISKUTIL and VANTREL_MDUTIL when set
// (tests), else the program beside the library that holds this code (the core bundle,
// where they are installed with the privileged helper), else beside the running program.
// systemctl is VANTREL_SYSTEMCTL when set (tests' stand-in; a run a user asked for never
// sees it, platform::Elevation), else the system's own.
QString toolPath(Tool tool);

// The group id for one of the system's group names: "wheel" is the administrators'
// group (gid 0), "staff" the console user's primary group, any other name the group
// database's entry. Empty when the name is unknown.
std::optional<gid_t> groupIdForName(const QString& name);

// The arguments of a chown run with the system's group names translated: the first
// argument that is not an option ("owner", "owner:group" or ":group") gets a numeric
// group id in place of a name that groupIdForName() knows; other arguments pass
// unchanged.
QStringList translatedChownArguments(const QStringList& arguments);

// The text as one shell word: in single quotes, each single quote in it written as
// '\''. Every value spliced into a command text for a shell goes through this.
QString shellQuote(const QString& text);

} // namespace platform
