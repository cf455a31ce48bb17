#pragma once

#include "platform/fs/FileDescriptor.h"

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

// SIGTERM as an event of the main thread. The signal is blocked in every thread (block()
// before any thread exists, so each inherits the mask) and read from a descriptor that the
// main thread's event loop watches; the handler then runs there like any other event, not
// inside a signal handler. Programs this process starts must reset their mask (the
// platform's child set-up does).
class TerminationSignal : public QObject
{
    Q_OBJECT

public:
    // Blocks SIGTERM in the calling thread and in the threads it starts from now on.
    static bool block();

    // Calls handler(SIGTERM) on this object's thread for every SIGTERM that arrives.
    explicit TerminationSignal(std::function<void(int)> handler, QObject* parent = nullptr);
    ~TerminationSignal() override;

    // False when the signal cannot be read (it stays blocked and pending).
    bool isValid() const { return m_descriptor.isValid(); }

private:
    void read();

    std::function<void(int)> m_handler;
    platform::FileDescriptor m_descriptor;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
