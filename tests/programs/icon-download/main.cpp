// A program that quits while an icon download is under way, for the icon cache's tests:
//
//   icon-download URL
//       Starts loading the picture at URL through an icon cache (with a load handler, so
//       on the cache's pool), then quits its event loop when its standard input gives a
//       line, and exits 0 once the cache is gone.
#include "core/icons/VTRLIcon.h"
#include "core/icons/VTRLIconCache.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QUrl>

#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 2)
        return 2;
    auto cache = std::make_shared<VTRLIconCache>();
    cache->setLazyLoading(true);
    const auto icon = cache->iconForFileAtURL(QUrl(arguments[1]), [] {});
    icon->load();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, &QCoreApplication::quit);
    return application.exec();
}
