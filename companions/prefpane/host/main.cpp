// vantrel-preferences: shows a preference pane bundle in a window of its own, as the
// desktop's preferences application would, installing it for the user when it is opened
// from elsewhere.
//
//   vantrel-preferences PANE                    install when needed, then show the pane
//   vantrel-preferences --install PANE          install when needed; print the pane's path
//   vantrel-preferences --list                  one JSON line per installed pane
//   vantrel-preferences --screenshots DIR PANE  write DIR/<name>.png of the pane, not installed
#include "companions/prefpane/host/PaneBundle.h"
#include "companions/prefpane/host/PaneInstaller.h"
#include "companions/prefpane/host/PaneWindow.h"
#include "platform/widgets/DisplayCheck.h"
#include "platform/widgets/ScreenshotWriter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWindow>

#include <chrono>
#include <cstdio>

namespace {

constexpr char kProgramName[] = "vantrel-preferences";
// What settles a picture: the window shown and exposed that long, at most the time-out.
constexpr std::chrono::milliseconds kSettleTime{300};
constexpr std::chrono::milliseconds kSettleTimeout{15000};

int usage()
{
    std::fprintf(stderr,
                 "usage: %s PANE\n"
                 "       %s --install PANE\n"
                 "       %s --list\n"
                 "       %s --screenshots DIR PANE\n",
                 kProgramName, kProgramName, kProgramName, kProgramName);
    return 2;
}

int failure(const QString& message)
{
    std::fprintf(stderr, "%s: %s\n", kProgramName, qPrintable(message));
    return 1;
}

void printLine(const QJsonObject& line)
{
    std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

int list()
{
    for (const PaneBundle::Installed& found : PaneBundle::installed()) {
        printLine({{QStringLiteral("identifier"), found.pane.identifier},
                   {QStringLiteral("version"), found.pane.version},
                   {QStringLiteral("path"), found.pane.path},
                   {QStringLiteral("domain"), PaneBundle::domainName(found.domain)}});
    }
    return 0;
}

std::optional<PaneBundle> installed(const QString& path, QString* error)
{
    const std::optional<PaneBundle> pane = PaneBundle::read(path, error);
    if (!pane)
        return std::nullopt;
    const std::optional<PaneInstaller::Result> result =
        PaneInstaller::install(*pane, QCoreApplication::applicationFilePath(), error);
    if (!result)
        return std::nullopt;
    return result->path == pane->path ? pane : PaneBundle::read(result->path, error);
}

int install(const QString& path)
{
    QString error;
    const std::optional<PaneBundle> pane = installed(path, &error);
    if (!pane)
        return failure(error);
    std::printf("%s\n", qPrintable(pane->path));
    return 0;
}

int open(const QString& path)
{
    QString error;
    const std::optional<PaneBundle> pane = installed(path, &error);
    if (!pane)
        return failure(error);
    std::unique_ptr<PaneWindow> window = PaneWindow::load(*pane, &error);
    if (!window)
        return failure(error);
    window->present();
    return QApplication::exec();
}

int screenshots(const QString& directory, const QString& path)
{
    QString error;
    const std::optional<PaneBundle> pane = PaneBundle::read(path, &error);
    if (!pane)
        return failure(error);
    // The bundle's name names the picture's file: no folders, nothing hidden.
    if (pane->name.contains(u'/') || pane->name.startsWith(u'.'))
        return failure(QStringLiteral("not a picture name: %1").arg(pane->name));
    std::unique_ptr<PaneWindow> window = PaneWindow::load(*pane, &error);
    if (!window)
        return failure(error);
    window->present();
    PaneWindow* shown = window.get();
    platform::ScreenshotWriter::waitUntilSettled(
        [shown] { return shown->isVisible() && shown->windowHandle() && shown->windowHandle()->isExposed(); },
        kSettleTime, kSettleTimeout);
    const QString png = QDir(directory).absoluteFilePath(pane->name + QLatin1String(".png"));
    if (!QDir().mkpath(directory) || !platform::ScreenshotWriter::writePicture(shown->grab().toImage(), png))
        return failure(QStringLiteral("cannot write %1").arg(png));
    printLine({{QStringLiteral("png"), png},
               {QStringLiteral("width"), shown->width()},
               {QStringLiteral("height"), shown->height()},
               {QStringLiteral("pane"), pane->principalClass}});
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const QString mode = arguments.value(0);

    // Listing and installing show nothing and need no display.
    if (mode == QLatin1String("--list") || mode == QLatin1String("--install")) {
        if ((mode == QLatin1String("--list") && arguments.size() != 1) ||
            (mode == QLatin1String("--install") && arguments.size() != 2))
            return usage();
        QCoreApplication application(argc, argv);
        return mode == QLatin1String("--list") ? list() : install(arguments.at(1));
    }
    const bool pictures = mode == QLatin1String("--screenshots");
    if ((pictures && arguments.size() != 3) ||
        (!pictures && (arguments.size() != 1 || mode.startsWith(u'-'))))
        return usage();
    if (!platform::DisplayCheck::checkDisplay(kProgramName))
        return 1;
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    return pictures ? screenshots(arguments.at(1), arguments.at(2)) : open(arguments.at(0));
}
