#pragma once

#include <QEvent>

#include <functional>

class QObject;

namespace platform {

// Work handed to the thread of an object as a posted event: made complete on the posting
// thread, then run and destroyed on the receiver's thread, or dropped unrun when the
// receiver is gone first. The hand-over is one ThreadSanitizer sees (Qt's own queues are
// invisible to it). A receiver's event() passes events to handle() first.
class WorkEvent : public QEvent
{
public:
    static QEvent::Type workType();

    // Posts the work to the receiver's thread. Thread-safe.
    static void post(QObject* receiver, std::function<void()> work);

    // Runs the work of a work event and answers true; false for any other event.
    static bool handle(QEvent* event);

    // Runs on the receiver's thread, or at exit in the application's clean-up when the work
    // never ran: either way the work is destroyed after its hand-over.
    ~WorkEvent() override;

private:
    explicit WorkEvent(std::function<void()> work);

    std::function<void()> m_work;
};

} // namespace platform
