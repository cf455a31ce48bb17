// setup pages [--bundle APP]: the first-run assistant's decision and pages for the
// application bundle given (else the running program's), its shipped logging service and
// preference pane.
#include "tools/probe/Probe.h"

#include "app/services/setup/VTRLSetupController.h"

#include "platform/plist/Bundle.h"

#include <QFileInfo>
#include <QJsonArray>

namespace {

int runSetup(const QStringList& args)
{
    if (args.value(0) != QLatin1String("pages") || (args.size() != 1 && args.size() != 3) ||
        (args.size() == 3 && args[1] != QLatin1String("--bundle")))
        return probe::usage("setup");
    if (args.size() == 3) {
        if (!QFileInfo(args[2]).isDir())
            return probe::failed(QStringLiteral("not an application bundle"), args[2]);
        platform::Bundle::setMainBundlePath(QFileInfo(args[2]).absoluteFilePath());
    }
    VTRLSetupController controller;
    controller.decide();
    QJsonArray pages;
    for (const SetupRules::Page page : controller.pages())
        pages.append(SetupRules::pageName(page));
    probe::printJson(
        {{QStringLiteral("initialSetup"), controller.initialSetup()},
         {QStringLiteral("daemonNeedsUpdate"), controller.daemonNeedsUpdate()},
         {QStringLiteral("daemonPreferencePaneNeedsUpdate"), controller.daemonPreferencePaneNeedsUpdate()},
         {QStringLiteral("pages"), pages}});
    return probe::kDone;
}

probe::Registration setup{"setup", "setup pages [--bundle APP]", &runSetup};

} // namespace
