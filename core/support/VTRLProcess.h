#pragma once

#include "platform/proc/ProcessTable.h"

#include <QString>
#include <QUrl>

#include <memory>

// One process as the kernel describes it: a snapshot that is never refreshed. The lazy
// parent lookup takes no lock, so a record belongs to the thread that made it.
class VTRLProcess
{
public:
    // A record of no process: pid -1, uid 4294967295, everything else empty.
    VTRLProcess();
    // A record of the kernel's description: the executable's URL and name, and the
    // innermost application bundle on the executable's path with its identifier.
    explicit VTRLProcess(const platform::ProcessInfo& info);

    static std::shared_ptr<VTRLProcess> processWithInfo(const platform::ProcessInfo& info);
    // Null when the kernel knows no such process.
    static std::shared_ptr<VTRLProcess> processWithID(pid_t pid);
    static std::shared_ptr<VTRLProcess> currentProcess();

    // The parent's record, looked up once and kept; null when the lookup failed (it is
    // not repeated).
    std::shared_ptr<VTRLProcess> parentProcess();

    // "Process <name>: pid = …, uid = …, path = …, bundle path = …, bundle identifier = …"
    QString description() const;

    const platform::ProcessInfo& info() const { return m_info; }
    pid_t pid() const { return m_pid; }
    uid_t uid() const { return m_uid; }
    QUrl url() const { return m_url; }                              // empty when unknown
    QString name() const { return m_name; }                         // null when unknown
    QUrl bundleURL() const { return m_bundleURL; }                  // empty outside an application
    QString bundleIdentifier() const { return m_bundleIdentifier; } // null without one

private:
    platform::ProcessInfo m_info;
    pid_t m_pid = -1;
    uid_t m_uid = uid_t(-1);
    QUrl m_url;
    QString m_name;
    QUrl m_bundleURL;
    QString m_bundleIdentifier;
    bool m_parentProcessSearchPerformed = false;
    std::shared_ptr<VTRLProcess> m_parentProcess;
};
