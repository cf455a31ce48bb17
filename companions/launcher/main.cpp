// Vantrel Launcher: the trash window. The logging daemon starts it, as the user at the
// console, when applications were moved to the Trash, and fills it over the bus.
//
//   Vantrel Launcher [--daemon]          the window ("--daemon", which the daemon passes,
//                                        changes nothing)
//   Vantrel Launcher --screenshots DIR   write DIR/Vantrel Launcher.png (three applications,
//                                        one of them deselected) and DIR/Vantrel Launcher
//                                        waiting.png (after the open button); no bus
#include "companions/launcher/VTRLTrashWindowController.h"
#include "platform/widgets/DisplayCheck.h"
#include "platform/widgets/ScreenshotWriter.h"

#include <QApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QTableView>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdio>

namespace {

constexpr char kProgramName[] = "Vantrel Launcher";
// What settles a picture: the window shown and exposed that long, at most the time-out.
constexpr std::chrono::milliseconds kSettleTime{300};
constexpr std::chrono::milliseconds kSettleTimeout{15000};

int usage()
{
    std::fprintf(stderr, "usage: %s [--daemon | --screenshots DIR]\n", kProgramName);
    return 2;
}

bool writePicture(QMainWindow* window, const QString& directory, const QString& name)
{
    platform::ScreenshotWriter::waitUntilSettled(
        [window] {
            return window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed();
        },
        kSettleTime, kSettleTimeout);
    const QString png = QDir(directory).absoluteFilePath(name + QLatin1String(".png"));
    if (!QDir().mkpath(directory) ||
        !platform::ScreenshotWriter::writePicture(window->grab().toImage(), png)) {
        std::fprintf(stderr, "%s: cannot write %s\n", kProgramName, qPrintable(png));
        return false;
    }
    const QJsonObject line{{QStringLiteral("png"), png},
                           {QStringLiteral("width"), window->width()},
                           {QStringLiteral("height"), window->height()}};
    std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    return true;
}

int screenshots(const QString& directory)
{
    VTRLTrashWindowController controller(VTRLTrashWindowController::Mode::Picture);
    controller.awakeFromNib();
    const QString trash = QDir::homePath() + QStringLiteral("/.local/share/Trash/files/");
    for (const char* name : {"Quill Pad.app", "Harbor Maps.app", "Tidy Notes.app"})
        controller.addApplicationWithSourcePath(QStringLiteral("/Applications/") + QLatin1String(name),
                                                trash + QLatin1String(name));
    auto* table = controller.mainWindow()->findChild<QTableView*>(QStringLiteral("applicationsTableView"));
    table->selectionModel()->select(table->model()->index(1, 0),
                                    QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    QMainWindow* window = controller.mainWindow();
    window->show();
    if (!writePicture(window, directory, QLatin1String(kProgramName)))
        return 1;
    controller.openInVantrel();
    return writePicture(window, directory, QLatin1String(kProgramName) + QLatin1String(" waiting")) ? 0 : 1;
}

int run()
{
    VTRLTrashWindowController controller;
    controller.awakeFromNib();
    controller.mainWindow()->show();
    QTimer::singleShot(0, &controller, &VTRLTrashWindowController::applicationDidFinishLaunching);
    // The controller ends with the application (aboutToQuit): its notice is on the bus then.
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const bool pictures = arguments.value(0) == QLatin1String("--screenshots");
    if ((pictures && arguments.size() != 2) ||
        (!pictures && !arguments.isEmpty() && arguments != QStringList{QStringLiteral("--daemon")}))
        return usage();
    if (!platform::DisplayCheck::checkDisplay(kProgramName))
        return 1;
    QApplication application(argc, argv);
    // The window's close ends the application through the controller, which posts first.
    QApplication::setQuitOnLastWindowClosed(false);
    return pictures ? screenshots(arguments.at(1)) : run();
}
