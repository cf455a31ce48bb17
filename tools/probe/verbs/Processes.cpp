/*
 * Prints the process table, one JSON line per process, and, as a second verb, the console user
 * with its ids, names and home. Neither verb takes arguments, and both read the state once at the
 * time of the call.
 */
#include "tools/probe/Probe.h"

#include "core/support/VTRLProcess.h"
#include "core/support/VTRLSystemAuxiliaries.h"

#include "platform/proc/ConsoleUser.h"

#include <QJsonObject>

namespace {

// Null and empty strings both become null here, so a process without a local path or a bundle
// shows null and not "".
QJsonValue orNull(const QString& s)
{
    return s.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(s);
}

int runProcesses(const QStringList& args)
{
    if (!args.isEmpty())
        return probe::usage("processes");
    for (const auto& process : VTRLSystemAuxiliaries::processTable()) {
        // User ids are widened to 64 bits, unlike the process ids: an unsigned 32-bit id such as
        // 4294967294 would turn into -2 if forced through an int.
        probe::printJson({{QStringLiteral("pid"), int(process->pid())},
                          {QStringLiteral("ppid"), int(process->info().ppid)},
                          {QStringLiteral("uid"), qint64(process->uid())},
                          {QStringLiteral("name"), orNull(process->name())},
                          {QStringLiteral("path"), orNull(process->url().toLocalFile())},
                          {QStringLiteral("bundle"), orNull(process->bundleURL().toLocalFile())},
                          {QStringLiteral("bundleIdentifier"), orNull(process->bundleIdentifier())}});
    }
    return 0;
}

int runConsoleUser(const QStringList& args)
{
    if (!args.isEmpty())
        return probe::usage("console-user");
    const platform::ConsoleUser user = platform::consoleUser();
    // Only the home folder goes through orNull(); an empty user or group name is printed as an
    // empty string.
    probe::printJson({{QStringLiteral("uid"), qint64(user.uid)},
                      {QStringLiteral("gid"), qint64(user.gid)},
                      {QStringLiteral("name"), user.name},
                      {QStringLiteral("group"), platform::groupNameOfID(user.gid)},
                      {QStringLiteral("home"), orNull(user.home)}});
    return 0;
}

probe::Registration processes{"processes", "processes", &runProcesses};
probe::Registration consoleUser{"console-user", "console-user", &runConsoleUser};

} // namespace
