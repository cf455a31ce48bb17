#pragma once

#include <QString>

#include <functional>

// The system log: a few diagnostics the system writes, through syslog.
namespace platform {

void systemLog(const QString& message);

// Replaces where messages go (tests collect them); an empty sink restores syslog. The sink
// is called on the thread that logs, any thread, so it must be thread-safe.
using SystemLogSink = std::function<void(const QString&)>;
void setSystemLogSink(SystemLogSink sink);

} // namespace platform
