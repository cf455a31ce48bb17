// Vantrel, the main application.
#include "app/kit/views/VTRLApplicationStyle.h"
#include "app/panes/PaneControllerClasses.h"
#include "app/preferences/PreferencePaneClasses.h"
#include "app/services/ads/OBAds.h"
#include "app/services/ads/widgets/OBAdsMacViewer.h"
#include "app/services/newsletter/OBNewsletterSubscription.h"
#include "app/services/newsletter/widgets/OBNewsletterGuiObject.h"
#include "app/services/setup/widgets/VTRLSetupWizard.h"
#include "app/services/update/widgets/OBAutoUpdatePrefPane.h"
#include "app/shell/launch/ApplicationHandOver.h"
#include "app/shell/launch/MainNib.h"
#include "app/shell/launch/ScreenshotRun.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "platform/system/OwnFolders.h"
#include "platform/widgets/DisplayCheck.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QFontDatabase>

#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr char kUsage[] =
    "Usage: Vantrel [--files PATH... | --open PATH...]\n"
    "       Vantrel --help | --version\n"
    "\n"
    "  --files PATH...  inspect these items (in the running application, if there is one)\n"
    "  --open PATH...   open these files\n"
    "  --help           print this help and exit\n"
    "  --version        print the version and exit\n";

// What the command line asks before anything else runs: an exit status when the start
// ends here (help, version, a usage error, "--files" with nothing left), else nothing.
// Paths after "--files" that do not exist are dropped from `arguments` and named on
// standard error.
std::optional<int> checkArguments(std::vector<std::string>& arguments)
{
    if (arguments.size() < 2)
        return std::nullopt;
    for (const std::string& argument : arguments)
        if (argument == ApplicationHandOver::kScreenshotsArgument)
            return std::nullopt; // the developer option checks its own arguments
    const std::string& first = arguments[1];
    if (first == "--help" || first == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (first == "--version") {
        std::printf("Vantrel %s\n", VANTREL_VERSION);
        return 0;
    }
    if (first == ApplicationHandOver::kOpenArgument)
        return std::nullopt;
    if (first != ApplicationHandOver::kFilesArgument) {
        std::fprintf(stderr, "Vantrel: unknown option \"%s\"\n%s", first.c_str(), kUsage);
        return 2;
    }
    if (arguments.size() == 2) {
        std::fputs("Vantrel: --files names no file or folder; nothing to inspect\n", stderr);
        return 1;
    }
    std::vector<std::string> kept(arguments.begin(), arguments.begin() + 2);
    for (size_t i = 2; i < arguments.size(); ++i) {
        // A dangling link is an item too.
        const QFileInfo item(QString::fromLocal8Bit(arguments[i].c_str()));
        if (item.exists() || item.isSymLink())
            kept.push_back(arguments[i]);
        else
            std::fprintf(stderr, "Vantrel: ignored \"%s\": no such file or folder\n", arguments[i].c_str());
    }
    if (kept.size() == 2) {
        std::fputs("Vantrel: none of the items given with --files exists; nothing to inspect\n", stderr);
        return 1;
    }
    arguments = std::move(kept);
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    // The arguments are checked before the display and before a running instance is asked,
    // so that help, version and usage errors answer the same everywhere.
    std::vector<std::string> arguments(argv, argv + argc);
    if (const std::optional<int> status = checkArguments(arguments))
        return *status;
    std::vector<char*> kept;
    for (std::string& argument : arguments)
        kept.push_back(argument.data());
    kept.push_back(nullptr);
    int keptCount = static_cast<int>(arguments.size());
    // Before any Qt object: without a display, or with one that does not open, Qt would
    // abort with a message that does not say how to run the application anyway.
    if (!platform::DisplayCheck::checkDisplay("Vantrel"))
        return 1;
    QApplication application(keptCount, kept.data());
    // The searches' threads (a live query may be walking whole volumes) end before the
    // application and the process's statics go, however the run below ends.
    struct SearchesEnd
    {
        ~SearchesEnd() { VTRLPathSearchControllerManager::destroy(); }
    } searchesEnd;
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    QApplication::setOrganizationDomain(QStringLiteral("orbecksoftware.com"));
    VTRLApplicationStyle::install();
    // The font database (the font configuration and the list of installed fonts, the longest
    // single piece of the start) loads on a thread of its own while the application sets
    // itself up; the first text measured waits for it instead of loading it. A start that
    // ends early (handing over, taking pictures) waits for it at its end.
    std::jthread fonts([] { QFontDatabase::families(); });
    const QStringList qtArguments = QCoreApplication::arguments();
    // A start that finds the application running hands its request over and ends; without
    // a session bus every start runs on its own.
    const bool screenshots = qtArguments.contains(QLatin1String(ApplicationHandOver::kScreenshotsArgument));
    if (const std::optional<int> status =
            ApplicationHandOver::handOverIfRunningElsewhere(qtArguments, QDBusConnection::sessionBus()))
        return *status;
    // Settings and configuration files that earlier versions kept in "~/Library" move to
    // the program's own folders before anything reads them.
    platform::moveOwnFilesOutOfLibrary();
    registerPaneControllerClasses();
    registerPreferencePaneClasses();
    // The first-run assistant's window, which the shell reaches through its controller.
    VTRLSetupWizard::registerAssistant();
    OBAutoUpdatePrefPane::registerClass();
    OBNewsletterSubscription::setSheetOpener(&OBNewsletterGuiObject::openForSubscription);
    // The campaign checker shows its campaigns in this window.
    OBAds::setCampaignPresenter(&OBAdsMacViewer::showCampaign);
    if (ScreenshotRun::isRequested(qtArguments))
        return ScreenshotRun::main(qtArguments);
    MainNib nib;
    if (!screenshots)
        nib.serveOnSessionBus(QDBusConnection::sessionBus());
    const ApplicationHandOver::Decision request = ApplicationHandOver::requestOfArguments(qtArguments);
    nib.launch(request.request == ApplicationHandOver::Request::Open ? request.paths : QStringList());
    // The window has measured its text: the font database has loaded.
    fonts.join();
    const int status = QApplication::exec();
    // What is still posted (a dialog closed as the application quit lets go of itself from a
    // posted call) runs while the application is whole: destroyed unrun, under Qt's lock of
    // posted events, it would free a window whose destruction waits on that lock.
    QCoreApplication::sendPostedEvents();
    return status;
}
