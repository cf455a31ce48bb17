#pragma once

#include "platform/fs/MountTable.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdio>

// What an adapter that root runs on a user's behalf (vantrel-diskutil, vantrel-mdutil)
// trusts, and how it runs the system's programs: the kernel's mount table, programs
// from the system's own folders started with argv (never through a shell), and their
// output relayed to its own.
namespace platform::AdapterRun {

// The exit statuses the adapters share.
constexpr int kDone = 0;     // done, and nothing is wrong
constexpr int kProblems = 1; // ran and found or left problems, or refused
constexpr int kNotRun = 2;   // the work could not be run
constexpr int kUsage = 64;   // the command line is not one of the adapter's

// The most of a program's output that is relayed; the rest is read and dropped.
constexpr qsizetype kMaximumRelayedOutput = 1024 * 1024;

// The mount table this run trusts: the kernel's, or VANTREL_MOUNTINFO's (tests) when no
// user asked for the run.
QList<MountEntry> mountTable();

// The entry whose mount point is `path` (the later one when several share it: it hides
// the others); null when `path` is no mount point of the table.
const MountEntry* volumeAt(const QList<MountEntry>& table, const QString& path);

// The folders programs are taken from: "/usr/sbin:/usr/bin:/sbin:/bin", with the folders
// of VANTREL_TOOLS_PATH (tests' stand-ins) in front when no user asked for the run.
QStringList programFolders();

// The first executable regular file of that name in programFolders(); empty when none.
QString findProgram(const QString& name);

struct Ending
{
    enum class Kind
    {
        NotStarted,
        Exited,
        Crashed,
    };
    Kind kind = Kind::NotStarted;
    int exitStatus = -1; // when Exited

    bool exited() const { return kind == Kind::Exited; }
};

// Runs the program (a path) with the arguments, its standard input empty, its output and
// error output relayed to `out` as they come (the first kMaximumRelayedOutput bytes),
// then "exit status N" on a line of its own. The program is opened once and checked as
// CheckedProgram says, and started from that descriptor; a refused one is not started
// ("not started: " and the reason, on `out`).
Ending runRelayed(const QString& program, const QStringList& arguments, std::FILE* out = stdout);

// Writes the line to `out` at once (so that it keeps its place among relayed output).
void say(const QString& line, std::FILE* out = stdout);

} // namespace platform::AdapterRun
