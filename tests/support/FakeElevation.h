#pragma once

#include "tests/support/ScopedEnvironment.h"

#include <QList>
#include <QString>
#include <QStringList>

// A stand-in for pkexec: while it lives, VANTREL_ELEVATE names a script that records
// each command line it is given and answers as told, so the privileged road runs
// without a password and without root. Restores VANTREL_ELEVATE afterwards.
class FakeElevation
{
public:
    // What a run does: run the program it was given (and answer with its status), or
    // exit with a status of its own (126 dismissed, 127 refused, anything else).
    static constexpr int kRunProgram = -1;

    // The script and its records live in `folder`, which must exist.
    explicit FakeElevation(const QString& folder);
    FakeElevation(const FakeElevation&) = delete;
    FakeElevation& operator=(const FakeElevation&) = delete;

    // The answers of the runs from now on, in order; the last one repeats. Default:
    // kRunProgram.
    void setAnswers(const QList<int>& answers);

    // Every command line so far (the program first, then its arguments), oldest first.
    QList<QStringList> runs() const;
    // The same without the receiver of the helper's progress ("--progress-to" and the bus
    // name after it), which the caller names when it can listen on a bus.
    QList<QStringList> runsWithoutProgressReceiver() const;
    // The receivers named in the runs so far, oldest first (empty for a run naming none).
    QStringList progressReceivers() const;

    QString scriptPath() const { return m_folder + QStringLiteral("/elevate.sh"); }

private:
    QString m_folder;
    ScopedEnvironment m_environment;
};
