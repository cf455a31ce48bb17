/*
 * Writes shell scripts into one folder and points VANTREL_TOOLS_PATH at it. Every script appends
 * its run to a shared runs.log, which runs() parses back.
 */
#include "tests/support/StubTools.h"

#include "platform/proc/ToolPaths.h"

#include <QDir>
#include <QFile>

StubTools::StubTools(const QString& folder) : m_folder(folder)
{
    QDir().mkpath(folder);
    m_environment.set("VANTREL_TOOLS_PATH", QFile::encodeName(folder));
}

void StubTools::add(const QString& name, int status, const QString& then)
{
    const QString log = platform::shellQuote(m_folder + QStringLiteral("/runs.log"));
    // One line per run: the name and each argument, NUL-free and tab-separated.
    QString script =
        QStringLiteral("#!/bin/sh\n{ printf '%s' %1; for a in \"$@\"; do printf '\\t%s' \"$a\"; done; "
                       "printf '\\n'; } >> %2\n")
            .arg(platform::shellQuote(name), log);
    // The run is already logged at this point. With `then`, exec replaces the shell, so the caller
    // gets that program's status and `status` goes unused.
    script += then.isEmpty() ? QStringLiteral("exit %1\n").arg(status)
                             : QStringLiteral("exec %1 \"$@\"\n").arg(platform::shellQuote(then));
    QFile file(m_folder + u'/' + name);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(script.toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                            QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }
}

QList<QStringList> StubTools::runs() const
{
    QList<QStringList> runs;
    QFile file(m_folder + QStringLiteral("/runs.log"));
    if (!file.open(QIODevice::ReadOnly))
        return runs;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // The line "cp, tab, a, tab, b" becomes cp, a, b. Tab and newline are the separators, so
        // arguments must contain neither to come back whole; an empty argument is kept.
        if (!line.isEmpty())
            runs << QString::fromUtf8(line).split(u'\t');
    }
    return runs;
}
