#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>

// A second start of the application hands its request to the running one over the
// session bus: "--files" paths as the "files" action (made absolute first), "--open"
// paths as open requests, a bare start as an activation.
class ApplicationHandOver
{
public:
    enum class Request
    {
        Activate,
        Open,
        Files,
    };

    // Whether another process serves the application on the bus.
    static bool isRunningElsewhere(QDBusConnection bus);
    // Sends the request; false with the reason when the call failed.
    static bool handOver(QDBusConnection bus, Request request, const QStringList& paths, QString* error);
};
