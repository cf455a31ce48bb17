#pragma once

#include "platform/proc/OperationQueue.h"

#include <QByteArray>
#include <QString>

#include <memory>

class VTRLPathProtectionRevisor;

// The process's shared protection revisor, made here before the search manager makes one,
// with a list of protected system paths of the test's own: `list` is the security file's
// body below its root ("+\nApplications\n+\nProtected.app"), written to `file`. The
// revisor is shared until this object goes.
class ProtectedPaths
{
public:
    ProtectedPaths(const QByteArray& list, const QString& file);
    ~ProtectedPaths();
    ProtectedPaths(const ProtectedPaths&) = delete;
    ProtectedPaths& operator=(const ProtectedPaths&) = delete;

private:
    platform::OperationQueue m_queue;
    std::unique_ptr<VTRLPathProtectionRevisor> m_revisor;
};
