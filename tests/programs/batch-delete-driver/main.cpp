// Runs one batch of the batch delete in an offscreen application and reports it, for tests
// that run it as another user and for the benchmark:
//   batch-delete-driver [--operation N] [--helper PATH] [--run-timeout MS] [--list FILE] [PATH...]
// The items are file objects of the paths given and of the lines of FILE, in that order;
// the operation is 2 (to the Trash) unless given; "DoNotAskWhenDeletingFiles" is set to true
// first, so no confirmation is asked. --helper names the helper tool to run instead of the
// one beside the core; --run-timeout shortens the time-out of privileged runs. A notice the
// batch shows is recorded and confirmed. Prints one JSON line once the progress dialog has
// closed:
//   {"deletedPaths": [path of each item or URL reported], "info": the progress dialog's
//    last line, "value": its value, "closed": whether it was closed by then, "elapsedMs":
//    from the call to the completion, "workerMs": from the call to the worker's end,
//    "progressUpdates": n, "progressUpdateMs": their cost, "notices": [[title, message]...]}
// Status 0 when the batch completed, 1 when it did not.
#include "app/dialogs/VTRLDialog.h"
#include "app/dialogs/VTRLMessageDialog.h"
#include "app/dialogs/VTRLProgressDialog.h"
#include "app/operations/VTRLPathOperationController.h"
#include "core/files/VTRLFileManager.h"
#include "core/model/VTRLFile.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/UserDefaults.h"
#include "platform/proc/Authorization.h"
#include "platform/proc/RuntimeFolder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::prepareRuntimeFolder();
    QApplication application(argc, argv);
    // The texts it shows are the application's own.
    platform::Bundle::setMainBundlePath(QStringLiteral(VANTREL_APP_BUNDLE));

    int operation = VTRLPathOperationController::kMoveToTrashOperation;
    QStringList paths;
    const QStringList arguments = application.arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--operation") && i + 1 < arguments.size()) {
            operation = arguments[++i].toInt();
        } else if (argument == QLatin1String("--run-timeout") && i + 1 < arguments.size()) {
            platform::Authorization::setRunTimeout(std::chrono::milliseconds(arguments[++i].toLongLong()));
        } else if (argument == QLatin1String("--helper") && i + 1 < arguments.size()) {
            VTRLFileManager::sharedInstance()->setVantrelCoreHelperPath(arguments[++i]);
        } else if (argument == QLatin1String("--list") && i + 1 < arguments.size()) {
            QFile list(arguments[++i]);
            if (!list.open(QIODevice::ReadOnly))
                return 1;
            for (const QByteArray& line : list.readAll().split('\n'))
                if (!line.isEmpty())
                    paths << QFile::decodeName(line);
        } else {
            paths << argument;
        }
    }
    QVariantList items;
    items.reserve(paths.size());
    for (const QString& path : paths) {
        auto file = std::make_shared<VTRLFile>();
        file->setURL(QUrl::fromLocalFile(path));
        items << VTRLModelObject::variant(file);
    }
    platform::UserDefaults::standard().setValue(
        QString::fromLatin1(VTRLPathOperationController::kDoNotAskWhenDeletingFilesKey), true);

    std::shared_ptr<VTRLProgressDialog> progress;
    QJsonArray notices;
    VTRLDialog::setTestResponder([&progress, &notices](VTRLDialog& dialog) {
        if (auto* bar = qobject_cast<VTRLProgressDialog*>(&dialog))
            progress = std::static_pointer_cast<VTRLProgressDialog>(bar->shared_from_this());
        if (auto* notice = qobject_cast<VTRLMessageDialog*>(&dialog)) {
            notices.append(QJsonArray{notice->title(), notice->message()});
            notice->close(notice->confirmButton());
        }
    });

    VTRLPathOperationController controller;
    std::optional<QVariantList> deleted;
    qint64 elapsedMs = -1;
    QString info;
    double value = -1;
    bool closed = false;
    std::weak_ptr<VTRLProgressDialog> fading;
    QTimer waitForFade;
    QObject::connect(&waitForFade, &QTimer::timeout, &application, [&] {
        if (fading.expired())
            application.quit();
    });
    QElapsedTimer clock;
    qint64 workerMs = -1;
    QObject::connect(&controller, &VTRLPathOperationController::workerDidEnd, &application,
                     [&] { workerMs = clock.elapsed(); });
    clock.start();
    controller.performDeleteOperation(operation, items, [&](const QVariantMap& result) {
        elapsedMs = clock.elapsed();
        deleted = result.value(QString::fromLatin1(VTRLPathOperationController::kDeletedPathsKey)).toList();
        if (progress) {
            info = progress->info();
            value = progress->value();
            closed = !progress->isOpen();
        }
        // The dialog was closed before; the program ends once its fade has let it go.
        fading = progress;
        progress.reset();
        waitForFade.start(10);
    });
    application.exec();
    VTRLDialog::setTestResponder({});
    if (!deleted)
        return 1;

    QJsonArray deletedPaths;
    for (const QVariant& item : *deleted)
        deletedPaths.append(VTRLPathOperationController::urlOfItem(item).toLocalFile());
    const VTRLPathOperationController::ProgressStatistics statistics = controller.progressStatistics();
    const QJsonObject report{
        {QStringLiteral("deletedPaths"), deletedPaths},
        {QStringLiteral("info"), info},
        {QStringLiteral("value"), value},
        {QStringLiteral("closed"), closed},
        {QStringLiteral("elapsedMs"), elapsedMs},
        {QStringLiteral("workerMs"), workerMs},
        {QStringLiteral("progressUpdates"), qint64(statistics.updates)},
        {QStringLiteral("progressUpdateMs"), double(statistics.nanoseconds) / 1e6},
        {QStringLiteral("notices"), notices},
    };
    std::fputs(QJsonDocument(report).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    return 0;
}
