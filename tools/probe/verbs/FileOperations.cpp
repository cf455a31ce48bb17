#include "tools/probe/ErrorRecords.h"
#include "tools/probe/Probe.h"

#include "core/files/VTRLFileManager.h"
#include "core/files/VTRLHelperProgressRelay.h"

#include "platform/bus/NotificationCenter.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <functional>
#include <mutex>

// fileop [--options N] trash|delete|copy|move|mkdir|touch|alias ARGS...
//   Runs one file operation of the file manager inside a transaction with options N
//   (default 2; 0 runs it outside any transaction). Prints each progress report of the
//   helper tool that the file manager passed on ({"progress", "paths"}), then the
//   operation's result and the transaction's error records. Exit status 0 when the
//   result is 1; else 1, with the reasons on standard error.
namespace {

constexpr char kUsage[] =
    "fileop [--options N] trash PATH... | delete PATH... | copy SOURCE DESTINATION | "
    "move SOURCE DESTINATION | mkdir [--parents] PATH | touch PATH | alias ALIAS TARGET";

QList<QUrl> fileURLs(const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(probe::fileURL(path));
    return urls;
}

// The operation named by the arguments, or an empty function when they name none.
std::function<int(VTRLFileManager*)> operation(const QString& verb, const QStringList& args)
{
    if (verb == QLatin1String("trash") && args.size() == 1)
        return [url = probe::fileURL(args[0])](VTRLFileManager* fm) { return fm->moveFileAtURLToTrash(url); };
    if (verb == QLatin1String("trash") && args.size() > 1)
        return [urls = fileURLs(args)](VTRLFileManager* fm) { return fm->moveFilesAtURLsToTrash(urls); };
    if (verb == QLatin1String("delete") && args.size() == 1)
        return [url = probe::fileURL(args[0])](VTRLFileManager* fm) { return fm->deleteItemAtURL(url); };
    if (verb == QLatin1String("delete") && args.size() > 1)
        return [urls = fileURLs(args)](VTRLFileManager* fm) { return fm->deleteItemsAtURLs(urls); };
    if (verb == QLatin1String("copy") && args.size() == 2)
        return [from = probe::fileURL(args[0]), to = probe::fileURL(args[1])](VTRLFileManager* fm) {
            return fm->copyFileAtURL(from, to);
        };
    if (verb == QLatin1String("move") && args.size() == 2)
        return [from = probe::fileURL(args[0]), to = probe::fileURL(args[1])](VTRLFileManager* fm) {
            return fm->moveFileAtURL(from, to);
        };
    if (verb == QLatin1String("mkdir") && args.size() == 1)
        return [url = probe::fileURL(args[0])](VTRLFileManager* fm) { return fm->createDirectoryAtURL(url); };
    if (verb == QLatin1String("mkdir") && args.size() == 2 && args[0] == QLatin1String("--parents"))
        return [url = probe::fileURL(args[1])](VTRLFileManager* fm) {
            return fm->createDirectoryAtURLWithIntermediateDirectories(url);
        };
    if (verb == QLatin1String("touch") && args.size() == 1)
        return [url = probe::fileURL(args[0])](VTRLFileManager* fm) { return fm->touchFileAtURL(url); };
    if (verb == QLatin1String("alias") && args.size() == 2)
        return [alias = probe::fileURL(args[0]), target = probe::fileURL(args[1])](VTRLFileManager* fm) {
            return fm->createAliasAtURL(alias, target);
        };
    return {};
}

// What an operation needs to find: the items it acts on, and the folder of what it
// makes (so that a missing one can be named when the operation fails).
QList<QUrl> operationInputs(const QString& verb, QStringList operands)
{
    operands.removeAll(QStringLiteral("--parents"));
    const auto folderOf = [](const QString& path) { return probe::fileURL(QFileInfo(path).absolutePath()); };
    if (verb == QLatin1String("copy") || verb == QLatin1String("move"))
        return {probe::fileURL(operands.value(0)), folderOf(operands.value(1))};
    if (verb == QLatin1String("alias"))
        return {probe::fileURL(operands.value(1)), folderOf(operands.value(0))};
    if (verb == QLatin1String("mkdir") || verb == QLatin1String("touch"))
        return {folderOf(operands.value(0))};
    return fileURLs(operands);
}

int runFileOperation(const QStringList& arguments)
{
    QStringList args = arguments;
    int options = VTRLFileManagerTransaction::ProceedAlwaysAsk;
    if (args.size() >= 2 && args[0] == QLatin1String("--options")) {
        bool ok = false;
        options = args[1].toInt(&ok);
        if (!ok)
            return probe::usage("fileop");
        args = args.mid(2);
    }
    if (args.isEmpty())
        return probe::usage("fileop");
    const auto run = operation(args[0], args.mid(1));
    if (!run)
        return probe::usage("fileop");

    // The relay reports on its own thread; the reports are printed afterwards.
    std::mutex mutex;
    QList<QJsonObject> reports;
    const platform::NotificationObservation observation(
        QString::fromLatin1(VTRLHelperProgressRelay::kNotificationName), nullptr,
        [&](const platform::Notification& notification) {
            const std::lock_guard lock(mutex);
            reports.append(
                QJsonObject{{QStringLiteral("progress"),
                             qint64(notification.userInfo.value(QStringLiteral("progress")).toULongLong())},
                            {QStringLiteral("paths"),
                             QJsonArray::fromStringList(
                                 notification.userInfo.value(QStringLiteral("paths")).toStringList())}});
        });

    VTRLFileManager* fm = VTRLFileManager::sharedInstance();
    std::shared_ptr<VTRLFileManagerTransaction> transaction;
    if (options != 0)
        transaction = fm->beginTransactionWithAuthorizationOptions(options);
    const int result = run(fm);
    if (transaction)
        fm->endTransaction();

    const QList<VTRLFileManagerError> records =
        transaction ? transaction->errors() : QList<VTRLFileManagerError>();
    {
        const std::lock_guard lock(mutex);
        for (const QJsonObject& report : reports)
            probe::printJson(report);
    }
    probe::printJson({{QStringLiteral("operation"), args[0]},
                      {QStringLiteral("result"), result},
                      {QStringLiteral("errors"), probe::jsonFromErrors(records)}});
    if (result == VTRLFileManagerResult::Done)
        return probe::kDone;
    return probe::failedWithRecords(records, result, operationInputs(args[0], args.mid(1)));
}

probe::Registration fileop{"fileop", kUsage, &runFileOperation};

} // namespace
