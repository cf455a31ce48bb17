/*
 * Carries a function to another thread as a posted Qt event: post() wraps and queues it, and
 * handle() recognises it by its registered type and runs it on the receiving side.
 */
#include "platform/proc/WorkEvent.h"

#include "platform/proc/ThreadSanitizer.h"

#include <QCoreApplication>

namespace platform {

namespace {
const char kChannel = 0; // stands for the receivers' event queues
} // namespace

WorkEvent::WorkEvent(std::function<void()> work) : QEvent(workType()), m_work(std::move(work)) {}

WorkEvent::~WorkEvent()
{
    // Needed here too, since an event dropped unrun never reached handle(); this body runs before
    // m_work is destroyed.
    ThreadSanitizer::takeOver(&kChannel);
}

QEvent::Type WorkEvent::workType()
{
    static const int registered = QEvent::registerEventType();
    return QEvent::Type(registered);
}

void WorkEvent::post(QObject* receiver, std::function<void()> work)
{
    // Made whole before the hand-over is marked.
    auto* event = new WorkEvent(std::move(work));
    ThreadSanitizer::handOver(&kChannel);
    QCoreApplication::postEvent(receiver, event);
}

bool WorkEvent::handle(QEvent* event)
{
    if (event->type() != workType())
        return false;
    ThreadSanitizer::takeOver(&kChannel);
    static_cast<WorkEvent*>(event)->m_work();
    return true;
}

} // namespace platform
