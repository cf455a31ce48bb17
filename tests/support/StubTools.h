#pragma once

#include "tests/support/ScopedEnvironment.h"

#include <QList>
#include <QString>
#include <QStringList>

// Stand-ins for the system programs an adapter runs: while it lives, VANTREL_TOOLS_PATH
// names a folder of shell scripts, each of which records its run (its name, then its
// arguments) and exits with the status it was given.
class StubTools
{
public:
    // The scripts and their records live in `folder`, which is made.
    explicit StubTools(const QString& folder);
    StubTools(const StubTools&) = delete;
    StubTools& operator=(const StubTools&) = delete;

    // A program `name` that exits with `status`; with `then`, a program (an absolute path)
    // that it hands its arguments to afterwards, answering with that program's status.
    void add(const QString& name, int status, const QString& then = {});

    // Every run so far, oldest first: the program's name, then its arguments.
    QList<QStringList> runs() const;

    QString folder() const { return m_folder; }

private:
    QString m_folder;
    ScopedEnvironment m_environment;
};
