// update: the application's update check, run headless: the request it sends, the reply
// it got, the result and what the window would do. The service is the one the application
// would ask (VANTREL_UPDATE_URL or the user default "OBAutoUpdateServerURL").
// update verify: the verdict on a downloaded update and its "<file>.sig" against the
// configured keyring (VANTREL_UPDATE_KEYRING or the user default "OBAutoUpdateKeyringPath"),
// with the checker's status lines. update install: the installer's steps, one JSON line
// each, then what it answered ({"answer": 11}). update download: see runDownload.
#include "tools/probe/Probe.h"

#include "app/services/update/OBAutoUpdate.h"
#include "app/services/update/OBAutoUpdateInstaller.h"
#include "platform/plist/Bundle.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

QJsonValue replyJson(const QVariant& reply)
{
    if (!reply.isValid())
        return QJsonValue::Null;
    QVariant plain = reply;
    if (reply.typeId() == QMetaType::QVariantMap) {
        QVariantMap map = reply.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            if (it->typeId() == QMetaType::QByteArray)
                *it = QString::fromLatin1(it->toByteArray().toBase64());
        plain = map;
    }
    return QJsonValue::fromVariant(plain);
}

int runVerify(const QStringList& args)
{
    if (args.size() != 1)
        return probe::usage("update");
    const QString file = probe::fileURL(args.first()).toLocalFile();
    const OBAutoUpdateInstaller::Verification verdict = OBAutoUpdateInstaller::verify(file);
    QJsonObject out;
    out.insert(QStringLiteral("file"), file);
    out.insert(QStringLiteral("verdict"),
               verdict.accepted ? QStringLiteral("accepted") : QStringLiteral("refused"));
    out.insert(QStringLiteral("keyring"),
               verdict.keyring.isEmpty() ? QJsonValue::Null : QJsonValue(verdict.keyring));
    if (!verdict.accepted)
        out.insert(QStringLiteral("reason"), verdict.reason);
    QJsonArray lines;
    for (const QByteArray& line : verdict.statusLines.split('\n'))
        if (!line.isEmpty())
            lines << QString::fromUtf8(line);
    out.insert(QStringLiteral("status"), lines);
    probe::printJson(out);
    return verdict.accepted ? probe::kDone : probe::kFailed;
}

int runInstall(QStringList args)
{
    if (args.isEmpty())
        return probe::usage("update");
    OBAutoUpdateInstaller installer(probe::fileURL(args.takeFirst()).toLocalFile());
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--bundle") && !args.isEmpty())
            installer.setApplicationPath(probe::fileURL(args.takeFirst()).toLocalFile());
        else
            return probe::usage("update");
    }
    const int answer = installer.run();
    for (const QVariantMap& step : installer.steps())
        probe::printJson(QJsonObject::fromVariantMap(step));
    probe::printJson({{QStringLiteral("answer"), answer}});
    return probe::kDone;
}

// Downloads an update and its signature into a private folder as the update window would:
// the progress lines as the window shows them, then the signature's path and, last, the
// update's path; on failure the error's domain and code.
int runDownload(const QStringList& args)
{
    if (args.size() != 1)
        return probe::usage("update");
    OBAutoUpdate update;
    QObject::connect(&update, &OBAutoUpdate::progressShown, [](double fraction, const QString& text) {
        probe::printJson({{QStringLiteral("progress"), fraction}, {QStringLiteral("text"), text}});
    });
    std::optional<bool> done;
    QObject::connect(&update, &OBAutoUpdate::downloadEnded, [&done](bool ok) { done = ok; });
    update.downloadUpdateFrom(args[0]);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!*done) {
        const OBAutoUpdateDownloadError error =
            update.lastDownloadError().value_or(OBAutoUpdateDownloadError());
        probe::printJson({{QStringLiteral("domain"), error.domain}, {QStringLiteral("code"), error.code}});
        return probe::failed(error.localizedDescription);
    }
    const QString path = update.updateImagePath();
    probe::printJson(
        {{QStringLiteral("signature"), path + QLatin1String(OBAutoUpdateDownloader::kSignatureSuffix)}});
    probe::printJson({{QStringLiteral("path"), path}});
    return probe::kDone;
}

int runUpdate(const QStringList& arguments)
{
    if (arguments.value(0) == QLatin1String("verify"))
        return runVerify(arguments.mid(1));
    if (arguments.value(0) == QLatin1String("install"))
        return runInstall(arguments.mid(1));
    QStringList args = arguments;
    if (args.value(0) == QLatin1String("download"))
        return runDownload(args.mid(1));
    if (args.value(0) != QLatin1String("check"))
        return probe::usage("update");
    args.removeFirst();
    bool manual = false;
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--manual")) {
            manual = true;
        } else if (option == QLatin1String("--bundle") && !args.isEmpty()) {
            platform::Bundle::setMainBundlePath(args.takeFirst());
        } else {
            return probe::usage("update");
        }
    }

    QObject client; // answers none of the messages: it only lets the check run
    OBAutoUpdate update;
    update.setClientDelegate(&client);
    const bool configured = !OBAutoUpdate::serverURL().isEmpty();
    update.checkForUpdateWithDialog(manual);
    while (!update.isIdle() && update.lastOutcome() != OBAutoUpdate::Outcome::Offer)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    QJsonObject out;
    out.insert(QStringLiteral("request"), update.lastRequestBody().isEmpty()
                                              ? QJsonValue::Null
                                              : QJsonValue(QString::fromUtf8(update.lastRequestBody())));
    out.insert(QStringLiteral("reply"), replyJson(update.lastReply()));
    if (const std::optional<int> result = update.lastResult())
        out.insert(QStringLiteral("result"), *result);
    else if (!configured)
        out.insert(QStringLiteral("result"), QStringLiteral("none configured"));
    else if (update.lastRequestBody().isEmpty())
        out.insert(QStringLiteral("result"), QStringLiteral("not asked"));
    else
        out.insert(QStringLiteral("result"), QStringLiteral("failed"));
    QString window = QStringLiteral("nothing");
    if (update.lastOutcome() == OBAutoUpdate::Outcome::Offer)
        window = QStringLiteral("offer");
    else if (update.lastOutcome() == OBAutoUpdate::Outcome::Skipped)
        window = QStringLiteral("skipped");
    out.insert(QStringLiteral("window"), window);
    if (!update.lastAlertMessage().isEmpty())
        out.insert(QStringLiteral("alert"),
                   QJsonArray{update.lastAlertMessage(), update.lastAlertInformative()});
    // The offer ends here, as Cancel would end it.
    if (!update.isIdle())
        update.cancelAutoUpdate();
    probe::printJson(out);
    return probe::kDone;
}

probe::Registration update{"update",
                           "update check [--manual] [--bundle APP] | update download URL | "
                           "update verify FILE | update install FILE [--bundle APP]",
                           &runUpdate};

} // namespace
