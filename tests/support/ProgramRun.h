#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "tests/support/Unprivileged.h"

// Runs programs the tests drive (the helper, small bus clients) to their end.

struct ProgramResult
{
    int status = -1;   // the exit status; -1 when it did not start, crashed or timed out
    QByteArray output; // its standard output
};

// Runs the program with this process's environment, changed by `environment` (entries
// with an empty value are removed). Serves events while it runs, so bus notifications
// reach observers in this thread meanwhile.
ProgramResult runProgram(const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& environment = {}, int timeoutMs = 60000);

// Runs the program as runProgram() does, but with `realUid` as its real uid while its
// effective uid stays this process's: a set-user-id start's ids (needs root).
ProgramResult runProgramWithRealUid(const QString& program, const QStringList& arguments, uid_t realUid,
                                    const QProcessEnvironment& environment = {}, int timeoutMs = 60000);

// Runs the program as the unprivileged test user (Unprivileged.h), or as another uid and
// gid, with this process's environment, serving events meanwhile. The status is -1 as
// above, and when the rights could not be dropped.
ProgramResult runProgramUnprivileged(const QString& program, const QStringList& arguments,
                                     int timeoutMs = 60000, uid_t uid = kUnprivilegedUid,
                                     gid_t gid = kUnprivilegedGid);

// Starts the program as the user (dropping to it when that is not this process's) and
// returns at once: the child's pid, -1 when it could not be forked. Nobody waits for it;
// whoever started it ends it (fixtures kill what runs from their folder).
pid_t startProgramAs(const QString& program, const QStringList& arguments, uid_t uid, gid_t gid);

// The path of a program of tests/programs.
QString testProgram(const QString& name);

// Copies a program of tests/programs to `executable` (making its folder), executable by
// everyone, where it finds the core as a bundled program does: a link to the built core
// bundle at <executable's folder>/../Frameworks/VantrelCore.framework. Answers whether the
// copy is there.
bool installTestProgram(const QString& name, const QString& executable);

// The privileged helper tool as built, beside the core library.
QString coreHelperProgram();
