#pragma once

#include "platform/proc/Latch.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>
#include <mutex>
#include <optional>

#include <sys/types.h>

namespace platform {
class DistributedNotificationObserver;
struct DistributedNotification;
} // namespace platform

// Hears the helper tool's progress during one batch run (a move to the Trash or a
// deletion of several paths), which the tool sends to this process alone (receiverName(),
// given to it with "--progress-to"), and passes on what the tool truly reported about this run,
// as the local notification "VantrelCoreHelperProgressDidUpdate" on the default
// notification centre with the same user information: "paths" (the path just handled,
// as it was passed, or nothing when it failed) and "progress" (its position, counted
// from 0).
//
// A notification is passed on only when the bus says its sender is root (or, while an
// elevation command stands in for pkexec, this process's own user, who runs the tool
// then), when it names a position of this run and, if any, the path at that position,
// and when it comes from the same sender as the run's earlier ones; each position is
// passed on once. Anyone on the bus can post such a notification; only these reach the
// rest of the system.
//
// Threads: the relay hears the bus on a thread of its own, so a run is heard whatever the
// thread that started it does meanwhile. The local notifications are posted on the main
// thread (through MainQueue::async), in the order of the tool's reports, so their
// observers run there; finish() called on the main thread posts the remaining ones
// itself before it returns. No observer ever waits for the thread that runs the tool, and
// the main thread never blocks on the relay (its waits serve events).
//
// The tool waits before it exits until the relay's process has identified it on the
// bus (platform/bus/DistributedNotificationCenter.h), so its last reports are believed
// however slowly this process runs.
class VTRLHelperProgressRelay
{
public:
    static constexpr char kNotificationName[] = "VantrelCoreHelperProgressDidUpdate";

    // Starts listening for a run over these paths, in the order passed to the tool.
    explicit VTRLHelperProgressRelay(const QStringList& paths);
    // Calls finish().
    ~VTRLHelperProgressRelay();
    VTRLHelperProgressRelay(const VTRLHelperProgressRelay&) = delete;
    VTRLHelperProgressRelay& operator=(const VTRLHelperProgressRelay&) = delete;

    // Call once the tool has ended: hears everything the tool sent and stops listening.
    // On the main thread the notifications are posted before this returns; elsewhere they
    // are queued for the main thread, ahead of anything the caller queues for it later.
    // Idempotent.
    void finish();

    // The paths reported as handled so far, in the order of their reports.
    QStringList reportedPaths() const;

    // The unique bus name the tool is to send its reports to (they go to nobody else);
    // empty when the relay cannot listen.
    QString receiverName() const;

    // The uids whose notifications are believed.
    static QSet<uint> trustedUids();

private:
    // Notifications heard and not yet posted; shared with the calls queued for the main
    // thread, which may run after the relay is gone.
    struct Outbox;

    void handle(const platform::DistributedNotification& notification);

    // The relay's thread; its end is a gate the caller waits at.
    class Thread : public QThread
    {
    public:
        platform::Latch ended;

    protected:
        void run() override
        {
            exec();
            ended.open();
        }
    };

    const QStringList m_paths;
    const QSet<uint> m_trustedUids;
    Thread m_thread;
    std::unique_ptr<platform::DistributedNotificationObserver> m_observer;
    std::shared_ptr<Outbox> m_outbox;
    mutable std::mutex m_mutex; // guards the members below
    std::optional<QString> m_sender;
    QSet<quint64> m_seen;
    QStringList m_reported;
    bool m_finished = false;
};
