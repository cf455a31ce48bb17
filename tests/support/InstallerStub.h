#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// The installer stand-in of tests/programs/installer-stub: where it is and what it
// recorded of each run.
namespace InstallerStub {

// The environment variable naming the folder where the stub records its runs.
inline constexpr char kRecordsVariable[] = "VANTREL_INSTALLER_STUB_RECORDS";

// One run, as the stub saw itself.
struct Run
{
    QStringList arguments; // argv, the program's own name first
    QList<uint> uids;      // real, effective, saved
    QList<uint> gids;
    QList<uint> groups; // supplementary
    QString workingFolder;
    QStringList environment; // "NAME=VALUE", in the order the stub got them
    QList<int> descriptors;  // open when it started
    QString blockedSignals;  // as /proc/self/status shows them (hex)
    QString ignoredSignals;

    // The value of one variable; empty when it is not set.
    QString variable(const QString& name) const;
    // The names of the environment's variables, sorted.
    QStringList variableNames() const;
};

// The built stub.
QString program();

// The runs recorded in the folder so far, in no particular order.
QList<Run> runs(const QString& recordsFolder);

} // namespace InstallerStub
