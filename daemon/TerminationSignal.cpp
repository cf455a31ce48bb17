/*
 * Turns SIGTERM into a handler call from the Qt event loop: block() keeps the signal pending, a
 * signalfd makes it readable, and the notifier calls read(), which needs block() to have run
 * first, as an unblocked SIGTERM ends the process by default.
 */
#include "daemon/TerminationSignal.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

sigset_t terminationSignals()
{
    sigset_t mask;
    ::sigemptyset(&mask);
    ::sigaddset(&mask, SIGTERM);
    return mask;
}

} // namespace

bool TerminationSignal::block()
{
    const sigset_t mask = terminationSignals();
    return ::pthread_sigmask(SIG_BLOCK, &mask, nullptr) == 0;
}

TerminationSignal::TerminationSignal(std::function<void(int)> handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler))
{
    const sigset_t mask = terminationSignals();
    m_descriptor.reset(::signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!m_descriptor)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(m_descriptor.get(), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignal::read);
}

TerminationSignal::~TerminationSignal() = default;

void TerminationSignal::read()
{
    signalfd_siginfo information;
    for (;;) {
        const ssize_t n = ::read(m_descriptor.get(), &information, sizeof information);
        if (n < 0 && errno == EINTR)
            continue;
        // The descriptor is non-blocking, so once nothing is pending the call gives -1 with EAGAIN
        // and the loop ends; a blocking one would hang the event loop here.
        if (n != ssize_t(sizeof information))
            return;
        if (m_handler)
            m_handler(int(information.ssi_signo));
    }
}
