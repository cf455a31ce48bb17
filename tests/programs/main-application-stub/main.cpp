// main-application-stub: stands in for the main application that the logging daemon
// starts for trashed applications (copied into a fixture's Vantrel.app). It appends JSON
// lines to the file $VANTREL_MAIN_APP_STUB_LOG:
//   {"executable": E, "arguments": [...], "uid": N, "environment": {...}}   when it starts
//   {"registered": true}                                    once connected to the daemon
//   {"trashed": [path...], "by": E}                         for every
//                                                           "VantrelDaemonApplicationWereMovedToTrash"
// With $VANTREL_MAIN_APP_STUB_REGISTER set it registers with the daemon through
// VTRLDaemonManager (its bundle is this program's) once that folder holds a file named as
// this program's executable, and stays until SIGTERM; without, it ends at once.
#include "tests/support/JsonLines.h"

#include "core/daemon/VTRLDaemonManager.h"

#include "platform/bus/NotificationCenter.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTimer>
#include <QUrl>

#include <unistd.h>

namespace {

void record(const QJsonObject& line)
{
    JsonLines::append(qEnvironmentVariable("VANTREL_MAIN_APP_STUB_LOG"), line);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    record(JsonLines::startOfThisProgram());
    if (!qEnvironmentVariableIsSet("VANTREL_MAIN_APP_STUB_REGISTER"))
        return 0;

    const platform::NotificationObservation trashed(
        QString::fromLatin1(VTRLDaemonManager::kApplicationsWereMovedToTrashNotification), nullptr,
        [](const platform::Notification& notification) {
            QJsonArray paths;
            const QVariant urls = notification.userInfo.value(
                QString::fromLatin1(VTRLDaemonManager::kTrashedApplicationURLsKey));
            for (const QUrl& url : urls.value<QList<QUrl>>())
                paths.append(url.toLocalFile());
            record({{"trashed", paths}, {"by", QCoreApplication::applicationFilePath()}});
        });
    // A test program may poll: the test decides when it registers.
    QTimer gate;
    QObject::connect(&gate, &QTimer::timeout, &application, [&gate] {
        if (!QFile::exists(qEnvironmentVariable("VANTREL_MAIN_APP_STUB_REGISTER") + u'/' +
                           QFileInfo(QCoreApplication::applicationFilePath()).fileName()))
            return;
        gate.stop();
        VTRLDaemonManager* manager = VTRLDaemonManager::sharedInstance();
        manager->connect();
        if (manager->isConnected())
            record({{"registered", true}});
    });
    gate.start(20);
    return application.exec();
}
