#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcessEnvironment>
#include <QStringList>

// Runs build/bin/vantrel-probe with arguments in the test's environment (VANTREL_ROOT and
// HOME of a FixtureTree carry over) and collects what it printed.
struct ProbeResult
{
    int exitCode = -1;        // -1 when it could not be started or did not end in time
    QList<QJsonObject> lines; // standard output, one JSON object per line
    QByteArray standardError;
};

ProbeResult runProbe(const QStringList& arguments, int timeoutMs = 30000);

// The same, in the given environment in place of the test's own.
ProbeResult runProbe(const QStringList& arguments, const QProcessEnvironment& environment,
                     int timeoutMs = 30000);

// The same, as the unprivileged test user (Unprivileged.h); exitCode -1 also when the
// rights could not be dropped.
ProbeResult runProbeUnprivileged(const QStringList& arguments, int timeoutMs = 30000);

// The "error" texts of the JSON lines a run printed on standard error.
QStringList errorsOf(const ProbeResult& result);
