#include "ProbeRunner.h"

#include <QJsonDocument>
#include <QProcess>

ProbeResult runProbe(const QStringList& arguments, int timeoutMs)
{
    return runProbe(arguments, QProcessEnvironment::systemEnvironment(), timeoutMs);
}

ProbeResult runProbe(const QStringList& arguments, const QProcessEnvironment& environment, int timeoutMs)
{
    ProbeResult result;
    QProcess probe;
    probe.setProgram(QStringLiteral(VANTREL_BIN_DIR "/vantrel-probe"));
    probe.setArguments(arguments);
    probe.setProcessEnvironment(environment);
    probe.start();
    if (!probe.waitForFinished(timeoutMs)) {
        probe.kill();
        probe.waitForFinished();
        return result;
    }
    result.exitCode = probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
    result.standardError = probe.readAllStandardError();
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            result.lines << QJsonDocument::fromJson(line).object();
    return result;
}
