/*
 * Writes a shell script that plays systemctl and reads back what it was asked. Script and class
 * share one folder of small files: main-pid and status carry the answers in, count and the run-N
 * files carry the arguments out. The script reads the answer files afresh on each run, so a setter
 * takes effect without rewriting it.
 */
#include "tests/support/SystemctlStandIn.h"

#include "tests/support/RecordedRuns.h"

#include "platform/proc/ToolPaths.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

SystemctlStandIn::SystemctlStandIn(const QString& folder)
    : m_folder(folder + QStringLiteral("/systemctl-stand-in"))
{
    QDir().mkpath(m_folder);
    ::chmod(QFile::encodeName(m_folder).constData(), 0755);
    // With no count file yet, the first run takes n = 0, records into run-0 and leaves 1 in count.
    // Each argument ends in a NUL, so spaces and newlines within one survive.
    QFile script(program());
    script.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // A root process runs a script from the descriptor it checked (/dev/fd/N): the script
    // names its folder itself.
    script.write("#!/bin/sh\n"
                 "dir=" +
                 platform::shellQuote(m_folder).toUtf8() +
                 "\n"
                 "n=$(cat \"$dir/count\" 2>/dev/null || echo 0)\n"
                 "echo $((n + 1)) > \"$dir/count\"\n"
                 "printf '%s\\0' \"$@\" > \"$dir/run-$n\"\n"
                 "[ \"$1\" = show ] && cat \"$dir/main-pid\"\n"
                 "exit \"$(cat \"$dir/status\")\"\n");
    script.close();
    ::chmod(QFile::encodeName(program()).constData(), 0755);
    // Both answer files must exist before the first run, since every run takes its exit status
    // from one of them.
    setMainPid(0);
    setStatus(0);
    m_environment.set("VANTREL_SYSTEMCTL", QFile::encodeName(program()));
}

void SystemctlStandIn::setMainPid(pid_t pid) const
{
    QFile file(m_folder + QStringLiteral("/main-pid"));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(QByteArray::number(pid) + '\n');
}

void SystemctlStandIn::setStatus(int status) const
{
    QFile file(m_folder + QStringLiteral("/status"));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(QByteArray::number(status) + '\n');
}

QList<QStringList> SystemctlStandIn::runs() const
{
    return recordedRuns(m_folder);
}

QList<QStringList> SystemctlStandIn::changes() const
{
    QList<QStringList> all = runs();
    // value(0) is an empty string for a run without arguments, so such a run stays in the list.
    all.removeIf([](const QStringList& run) { return run.value(0) == QLatin1String("show"); });
    return all;
}
