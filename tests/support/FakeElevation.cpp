/*
 * Writes a shell script into a folder and names it in VANTREL_ELEVATE, so that whatever starts
 * that program gets its command line recorded and a chosen answer. Object and script share state
 * only through files beside the script: saved command lines, the answers, and two counters. The
 * query methods read the saved runs anew each time.
 */
#include "tests/support/FakeElevation.h"

#include "tests/support/RecordedRuns.h"

#include <QDir>
#include <QFile>

#include <algorithm>

FakeElevation::FakeElevation(const QString& folder) : m_folder(folder + QStringLiteral("/fake-elevation"))
{
    QDir().mkpath(m_folder);
    QFile script(scriptPath());
    script.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // "count" numbers the saved runs, and "answered" picks the line of "answers". With the answers
    // 126 and run, the first run exits with 126, the second executes its program, and the third
    // finds no third line and repeats the last, run. Missing or empty answers also mean run.
    script.write("#!/bin/sh\n"
                 "dir=$(dirname \"$0\")\n"
                 "n=$(cat \"$dir/count\" 2>/dev/null || echo 0)\n"
                 "echo $((n + 1)) > \"$dir/count\"\n"
                 "printf '%s\\0' \"$@\" > \"$dir/run-$n\"\n"
                 "a=$(cat \"$dir/answered\" 2>/dev/null || echo 0)\n"
                 "echo $((a + 1)) > \"$dir/answered\"\n"
                 "answer=$(sed -n \"$((a + 1))p\" \"$dir/answers\" 2>/dev/null)\n"
                 "[ -n \"$answer\" ] || answer=$(tail -n 1 \"$dir/answers\" 2>/dev/null)\n"
                 "[ -n \"$answer\" ] || answer=run\n"
                 "[ \"$answer\" = run ] && exec \"$@\"\n"
                 "exit \"$answer\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    m_environment.set("VANTREL_ELEVATE", QFile::encodeName(scriptPath()));
}

void FakeElevation::setAnswers(const QList<int>& answers)
{
    QFile file(m_folder + QStringLiteral("/answers"));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    for (int answer : answers)
        file.write(answer == kRunProgram ? QByteArray("run\n") : QByteArray::number(answer) + '\n');
    // Restarts at the first new answer; "count" stays, so earlier records are not overwritten.
    QFile::remove(m_folder + QStringLiteral("/answered"));
}

QList<QStringList> FakeElevation::runs() const
{
    return recordedRuns(m_folder);
}

QList<QStringList> FakeElevation::runsWithoutProgressReceiver() const
{
    QList<QStringList> all = runs();
    for (QStringList& run : all) {
        const qsizetype at = run.indexOf(QStringLiteral("--progress-to"));
        // Removes the option and its value, or the option alone when it comes last.
        if (at >= 0)
            run.remove(at, std::min<qsizetype>(2, run.size() - at));
    }
    return all;
}

QStringList FakeElevation::progressReceivers() const
{
    QStringList receivers;
    for (const QStringList& run : runs()) {
        const qsizetype at = run.indexOf(QStringLiteral("--progress-to"));
        receivers << (at >= 0 ? run.value(at + 1) : QString());
    }
    return receivers;
}
