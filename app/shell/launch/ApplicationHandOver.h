#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <optional>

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

    // The switches of the command line: "--files PATH..." (items to route), "--open PATH..."
    // (the desktop's open-file requests); "--screenshots" never uses the bus.
    static constexpr char kFilesArgument[] = "--files";
    static constexpr char kOpenArgument[] = "--open";
    static constexpr char kScreenshotsArgument[] = "--screenshots";

    // What a start's command line asks of the running application: the paths after
    // "--files" or "--open" as the program's first argument, else an activation.
    struct Decision
    {
        Request request = Request::Activate;
        QStringList paths;
    };
    static Decision requestOfArguments(const QStringList& arguments);

    // For a start that finds the application running in another process: hands the
    // request over and answers the exit status (0; 1 with a message on standard error when
    // the call failed). Nothing when this start runs on its own: no session bus, the name
    // not owned, or screenshots asked for.
    static std::optional<int> handOverIfRunningElsewhere(const QStringList& arguments, QDBusConnection bus);

    // Whether another process serves the application on the bus.
    static bool isRunningElsewhere(QDBusConnection bus);
    // Sends the request; false with the reason when the call failed.
    static bool handOver(QDBusConnection bus, Request request, const QStringList& paths, QString* error);
};
