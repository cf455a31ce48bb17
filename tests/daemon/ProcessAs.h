#pragma once

#include "tests/support/WaitUntil.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <grp.h>
#include <unistd.h>

// A program run as a user with its standard input and output at hand. Its input stays open
// until finish(): a file-actor stays until then, so the daemon can still tell whose process
// wrote.
class ProcessAs
{
public:
    ProcessAs(const QString& program, const QStringList& arguments, uid_t uid, gid_t gid)
    {
        m_process.setChildProcessModifier([uid, gid] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(255);
        });
        m_process.start(program, arguments);
    }
    ~ProcessAs()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    ProcessAs(const ProcessAs&) = delete;
    ProcessAs& operator=(const ProcessAs&) = delete;

    // What it wrote so far.
    const QByteArray& output()
    {
        m_output += m_process.readAllStandardOutput();
        return m_output;
    }
    bool waitForOutput(const QByteArray& text, int timeoutMs = 30000)
    {
        return waitUntil([&] { return output().contains(text); }, timeoutMs);
    }
    void write(const QByteArray& bytes) { m_process.write(bytes); }
    // Ends its input and waits for its end: its exit status, -1 when it did not end well.
    int finish()
    {
        m_process.closeWriteChannel();
        if (!waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, 600000))
            return -1;
        output();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

private:
    QProcess m_process;
    QByteArray m_output;
};
