/*
 * Runs vantrel-probe to its end and turns what it prints into JSON objects. The public functions
 * choose the environment and the user and meet in one run(), which starts the process, waits for
 * it and fills a ProbeResult. errorsOf() works on such a result afterwards, reading its standard
 * error.
 */
#include "tests/support/ProbeRunner.h"

#include "tests/support/Unprivileged.h"

#include <QJsonDocument>
#include <QProcess>

#include <grp.h>
#include <unistd.h>

ProbeResult runProbe(const QStringList& arguments, int timeoutMs)
{
    return runProbe(arguments, QProcessEnvironment::systemEnvironment(), timeoutMs);
}

namespace {

ProbeResult run(const QStringList& arguments, const QProcessEnvironment& environment, int timeoutMs,
                bool unprivileged)
{
    ProbeResult result;
    QProcess probe;
    probe.setProgram(QStringLiteral(VANTREL_BIN_DIR "/vantrel-probe"));
    probe.setArguments(arguments);
    probe.setProcessEnvironment(environment);
    if (unprivileged) {
        // Groups go first and the uid last: once the uid is no longer root's, setgroups() and
        // setgid() would be refused. The 255 is how the child reports a failed drop, which becomes
        // -1 below.
        probe.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedGid) != 0 ||
                ::setuid(kUnprivilegedUid) != 0)
                ::_exit(255);
        });
    }
    probe.start();
    // Also false when the probe never started; exitCode then keeps its -1 and lines stays empty.
    if (!probe.waitForFinished(timeoutMs)) {
        probe.kill();
        probe.waitForFinished();
        return result;
    }
    result.exitCode =
        probe.exitStatus() == QProcess::NormalExit && probe.exitCode() != 255 ? probe.exitCode() : -1;
    result.standardError = probe.readAllStandardError();
    // The piece after the last newline is empty and skipped; a line that is no JSON object still
    // counts, as an empty object.
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            result.lines << QJsonDocument::fromJson(line).object();
    return result;
}

} // namespace

ProbeResult runProbe(const QStringList& arguments, const QProcessEnvironment& environment, int timeoutMs)
{
    return run(arguments, environment, timeoutMs, false);
}

ProbeResult runProbeUnprivileged(const QStringList& arguments, int timeoutMs)
{
    return run(arguments, QProcessEnvironment::systemEnvironment(), timeoutMs, true);
}

QStringList errorsOf(const ProbeResult& result)
{
    QStringList errors;
    for (const QByteArray& line : result.standardError.split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.contains(QStringLiteral("error")))
            errors << object.value(QStringLiteral("error")).toString();
    }
    return errors;
}
