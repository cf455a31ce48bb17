#pragma once

#include "tests/support/ScopedEnvironment.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// A stand-in for systemctl: while it lives, VANTREL_SYSTEMCTL names a script that records
// each run's arguments, answers "show" with the main pid set here ("0" at first: no
// process), and exits with the status set here (0 at first). Nothing asks the machine's
// systemd anything. A root process runs it only from where nobody else may change it, so
// `folder` must be such a place (a fixture's own folder is).
class SystemctlStandIn
{
public:
    // The script and its records live in <folder>/systemctl-stand-in, which is made.
    explicit SystemctlStandIn(const QString& folder);
    SystemctlStandIn(const SystemctlStandIn&) = delete;
    SystemctlStandIn& operator=(const SystemctlStandIn&) = delete;

    // What "show" prints from now on, as systemd prints a unit's MainPID.
    void setMainPid(pid_t pid) const;
    // The exit status of every run from now on.
    void setStatus(int status) const;

    // The arguments of every run so far, oldest first.
    QList<QStringList> runs() const;
    // The same without the runs that only asked ("show").
    QList<QStringList> changes() const;

    QString program() const { return m_folder + QStringLiteral("/systemctl"); }

private:
    QString m_folder;
    ScopedEnvironment m_environment;
};
