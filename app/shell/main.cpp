// Vantrel, the main application.
#include "app/panes/PaneControllerClasses.h"
#include "app/shell/ApplicationHandOver.h"
#include "app/shell/MainNib.h"
#include "app/shell/ScreenshotRun.h"
#include "platform/widgets/DisplayCheck.h"

#include <QApplication>
#include <QDBusConnection>

int main(int argc, char** argv)
{
    // Before any Qt object: without a display Qt would abort with a message that does not
    // say how to run the application anyway.
    if (!platform::DisplayCheck::checkDisplay("Vantrel"))
        return 1;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    QApplication::setOrganizationDomain(QStringLiteral("orbecksoftware.com"));
    const QStringList arguments = QCoreApplication::arguments();
    // A start that finds the application running hands its request over and ends; without
    // a session bus every start runs on its own.
    const bool screenshots = arguments.contains(QLatin1String(ApplicationHandOver::kScreenshotsArgument));
    if (const std::optional<int> status =
            ApplicationHandOver::handOverIfRunningElsewhere(arguments, QDBusConnection::sessionBus()))
        return *status;
    registerPaneControllerClasses();
    if (ScreenshotRun::isRequested(arguments))
        return ScreenshotRun::main(arguments);
    MainNib nib;
    if (!screenshots)
        nib.serveOnSessionBus(QDBusConnection::sessionBus());
    const ApplicationHandOver::Decision request = ApplicationHandOver::requestOfArguments(arguments);
    nib.launch(request.request == ApplicationHandOver::Request::Open ? request.paths : QStringList());
    return QApplication::exec();
}
