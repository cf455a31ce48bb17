// Vantrel Logging Service Installer: installs or updates the logging service with one
// button, then opens the service's preference pane. The daemon application carries it and
// starts it, as the user at the console, when it finds itself not installed.
//
//   Vantrel Logging Service Installer                    the installer's window
//   Vantrel Logging Service Installer --screenshots DIR  write DIR/<program name>.png of the
//                                                        window; no bus, no installation
#include "companions/installer/VTRLInstallerWindowController.h"
#include "platform/bus/DistributedNotificationCenter.h"
#include "platform/widgets/DisplayCheck.h"
#include "platform/widgets/ScreenshotWriter.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QWindow>

#include <chrono>
#include <cstdio>

namespace {

constexpr char kProgramName[] = "Vantrel Logging Service Installer";
// What settles a picture: the window shown and exposed that long, at most the time-out.
constexpr std::chrono::milliseconds kSettleTime{300};
constexpr std::chrono::milliseconds kSettleTimeout{15000};

int usage()
{
    std::fprintf(stderr, "usage: %s [--screenshots DIR]\n", kProgramName);
    return 2;
}

int screenshots(const QString& directory)
{
    VTRLInstallerWindowController controller(VTRLInstallerWindowController::Mode::Picture);
    controller.awakeFromNib();
    QMainWindow* window = controller.mainWindow();
    window->show();
    platform::ScreenshotWriter::waitUntilSettled(
        [window] {
            return window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed();
        },
        kSettleTime, kSettleTimeout);
    const QString png = QDir(directory).absoluteFilePath(QLatin1String(kProgramName) + QLatin1String(".png"));
    if (!QDir().mkpath(directory) ||
        !platform::ScreenshotWriter::writePicture(window->grab().toImage(), png)) {
        std::fprintf(stderr, "%s: cannot write %s\n", kProgramName, qPrintable(png));
        return 1;
    }
    const QJsonObject line{{QStringLiteral("png"), png},
                           {QStringLiteral("width"), window->width()},
                           {QStringLiteral("height"), window->height()}};
    std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    return 0;
}

int run()
{
    int status = 0;
    {
        VTRLInstallerWindowController controller;
        controller.awakeFromNib();
        controller.mainWindow()->show();
        status = QApplication::exec();
    }
    platform::DistributedNotificationCenter::flushBeforeExit();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const bool pictures = arguments.value(0) == QLatin1String("--screenshots");
    if ((pictures && arguments.size() != 2) || (!pictures && !arguments.isEmpty()))
        return usage();
    if (!platform::DisplayCheck::checkDisplay(kProgramName))
        return 1;
    QApplication application(argc, argv);
    return pictures ? screenshots(arguments.at(1)) : run();
}
