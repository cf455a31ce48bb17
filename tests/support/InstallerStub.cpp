/*
 * Locates the installer stub and turns the record files it leaves into Run values. runs() reads
 * the *.record files of a folder and hands the bytes of each to parse(), which expects lines of a
 * name, a tab and a value.
 */
#include "tests/support/InstallerStub.h"

#include "tests/support/ProgramRun.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace InstallerStub {

namespace {

// "1000 0 0" gives {1000, 0, 0}; a part that is no number counts as 0.
QList<uint> numbers(const QString& text)
{
    QList<uint> values;
    for (const QString& part : text.split(u' ', Qt::SkipEmptyParts))
        values.append(part.toUInt());
    return values;
}

// Lines without a tab or with an unknown name are skipped. Only the first tab separates, so a
// value may hold more. Repeated argv, env and fd lines add up; for the other names the last line
// wins.
Run parse(const QByteArray& bytes)
{
    Run run;
    for (const QByteArray& line : bytes.split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab < 0)
            continue;
        const QByteArray name = line.left(tab);
        const QString value = QString::fromUtf8(line.mid(tab + 1));
        if (name == "argv")
            run.arguments.append(value);
        else if (name == "uid")
            run.uids = numbers(value);
        else if (name == "gid")
            run.gids = numbers(value);
        else if (name == "groups")
            run.groups = numbers(value);
        else if (name == "cwd")
            run.workingFolder = value;
        else if (name == "env")
            run.environment.append(value);
        else if (name == "fd")
            run.descriptors.append(value.toInt());
        else if (name == "sigblk")
            run.blockedSignals = value;
        else if (name == "sigign")
            run.ignoredSignals = value;
    }
    std::sort(run.descriptors.begin(), run.descriptors.end());
    return run;
}

} // namespace

// The "=" in the prefix keeps "HOME" from matching "HOMEPAGE=x". Of repeated entries the first
// counts.
QString Run::variable(const QString& name) const
{
    const QString prefix = name + u'=';
    for (const QString& entry : environment) {
        if (entry.startsWith(prefix))
            return entry.mid(prefix.size());
    }
    return {};
}

QStringList Run::variableNames() const
{
    QStringList names;
    for (const QString& entry : environment)
        names.append(entry.section(u'=', 0, 0));
    names.sort();
    return names;
}

QString program()
{
    return testProgram(QStringLiteral("installer-stub"));
}

QList<Run> runs(const QString& recordsFolder)
{
    QList<Run> found;
    const QDir folder(recordsFolder);
    for (const QString& name : folder.entryList({QStringLiteral("*.record")}, QDir::Files)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            found.append(parse(file.readAll()));
    }
    return found;
}

} // namespace InstallerStub
