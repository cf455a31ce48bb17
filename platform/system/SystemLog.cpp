/*
 * Sends each message to the installed sink, or to syslog when there is none.
 */
#include "platform/system/SystemLog.h"

#include <mutex>

#include <syslog.h>

namespace platform {

namespace {
std::mutex& sinkMutex()
{
    static std::mutex m;
    return m;
}
SystemLogSink& sink()
{
    static SystemLogSink s;
    return s;
}
} // namespace

void systemLog(const QString& message)
{
    SystemLogSink current;
    {
        // The copy lets the sink run unlocked, so it may itself log or replace the sink without
        // deadlock.
        std::lock_guard lock(sinkMutex());
        current = sink();
    }
    if (current) {
        current(message);
        return;
    }
    syslog(LOG_NOTICE, "%s", message.toUtf8().constData());
}

void setSystemLogSink(SystemLogSink s)
{
    std::lock_guard lock(sinkMutex());
    sink() = std::move(s);
}

} // namespace platform
