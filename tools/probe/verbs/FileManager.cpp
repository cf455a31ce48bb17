/*
 * Three command-line verbs that ask the shared VTRLFileManager about one path and print the answer
 * as a single JSON object. Each handler checks its argument count, turns the first argument into a
 * URL, calls the manager, prints, and then returns the exit status, so a failing arch or
 * strip-arch still shows what it found. Only strip-arch changes the file, and it does so inside a
 * transaction whose error records feed both the JSON and the failure message.
 */
#include "tools/probe/ErrorRecords.h"
#include "tools/probe/Probe.h"

#include "core/files/VTRLFileManager.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

QJsonValue listOrNull(const std::optional<QStringList>& list)
{
    // Null means there was no list at all; a list that is present but empty prints as [].
    return list ? QJsonValue(QJsonArray::fromStringList(*list)) : QJsonValue(QJsonValue::Null);
}

QJsonValue dateOrNull(const std::optional<QDateTime>& date)
{
    // Printed in UTC with milliseconds.
    return date ? QJsonValue(date->toUTC().toString(Qt::ISODateWithMs)) : QJsonValue(QJsonValue::Null);
}

// Why a file has no architectures: it cannot be read, or it is no Mach-O file.
QString noArchitecturesReason(const QString& path)
{
    const QString unreadable = probe::unreadableReason(path);
    return unreadable.isEmpty() ? QStringLiteral("not a Mach-O file") : unreadable;
}

int runArch(const QStringList& args)
{
    if (args.size() != 1)
        return probe::usage("arch");
    VTRLFileManager* fm = VTRLFileManager::sharedInstance();
    const QUrl url = probe::fileURL(args[0]);
    const std::optional<QStringList> architectures = fm->architecturesOfApplicationAtURL(url);
    probe::printJson({{QStringLiteral("path"), url.toLocalFile()},
                      {QStringLiteral("architectures"), listOrNull(architectures)},
                      {QStringLiteral("deletable"),
                       QJsonArray::fromStringList(fm->deletableArchitecturesOfApplicationAtURL(url))}});
    // Success hangs on the optional alone, so an empty list of architectures still counts as done.
    // The deletable list has no say in it.
    return architectures ? probe::kDone
                         : probe::failed(noArchitecturesReason(url.toLocalFile()), url.toLocalFile());
}

int runStripArch(const QStringList& args)
{
    // Needs the path and at least one architecture.
    if (args.size() < 2)
        return probe::usage("strip-arch");
    VTRLFileManager* fm = VTRLFileManager::sharedInstance();
    const QUrl url = probe::fileURL(args[0]);
    // The handle is kept because the error records are read from it after endTransaction.
    const auto transaction = fm->beginTransactionWithAuthorizationOptions(1);
    // Everything after the path is an architecture: PATH x86_64 arm64 passes the list x86_64,
    // arm64.
    const int result = fm->removeArchitectures(args.mid(1), url);
    fm->endTransaction();
    // The architectures are asked for again after the removal, so the output shows what the file
    // holds now.
    probe::printJson({{QStringLiteral("path"), url.toLocalFile()},
                      {QStringLiteral("result"), result},
                      {QStringLiteral("architectures"), listOrNull(fm->architecturesOfApplicationAtURL(url))},
                      {QStringLiteral("errors"), probe::jsonFromErrors(transaction->errors())}});
    // The result code alone decides; records printed beside a Done result do not make the run
    // fail.
    return result == VTRLFileManagerResult::Done
               ? probe::kDone
               : probe::failedWithRecords(transaction->errors(), result, {url});
}

int runFileInfo(const QStringList& args)
{
    if (args.size() != 1)
        return probe::usage("fileinfo");
    VTRLFileManager* fm = VTRLFileManager::sharedInstance();
    const QUrl url = probe::fileURL(args[0]);
    // Starts as false so that the field has a defined value even if the call does not write to it.
    bool iOS = false;
    const bool application = fm->isApplicationAtURL(url, &iOS);
    // Kept because it is both printed and used to decide whether directorySize is computed;
    // anything but a directory gets null there.
    const bool directory = fm->isDirectoryAtURL(url);
    const QUrl target = fm->targetOfLinkAtURL(url);
    probe::printJson({
        {QStringLiteral("path"), url.toLocalFile()},
        {QStringLiteral("exists"), fm->fileExistsAtURL(url)},
        {QStringLiteral("directory"), directory},
        {QStringLiteral("bundle"), fm->isBundleAtURL(url)},
        {QStringLiteral("symlink"), fm->isSymlinkAtURL(url)},
        {QStringLiteral("alias"), fm->isAliasAtURL(url)},
        {QStringLiteral("hidden"), fm->isHiddenFileAtURL(url)},
        {QStringLiteral("locked"), fm->isLockedFileAtURL(url)},
        {QStringLiteral("application"), application},
        {QStringLiteral("iOSApplication"), iOS},
        {QStringLiteral("size"), qint64(fm->sizeOfFileAtURL(url))},
        {QStringLiteral("directorySize"),
         directory ? QJsonValue(qint64(fm->sizeOfDirectoryAtURL(url))) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("modificationDate"), dateOrNull(fm->modificationDateOfFileAtURL(url))},
        {QStringLiteral("creationDate"), dateOrNull(fm->creationDateOfFileAtURL(url))},
        {QStringLiteral("accessDate"), dateOrNull(fm->accessDateOfFileAtURL(url))},
        {QStringLiteral("linkTarget"),
         target.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(target.path())},
        {QStringLiteral("architectures"), listOrNull(fm->architecturesOfApplicationAtURL(url))},
    });
    // A path that does not exist is no failure here: the exists field reports it and the status
    // stays 0.
    return 0;
}

// Each verb's name is repeated in its handler's probe::usage call, so a rename has to change both.
probe::Registration arch{"arch", "arch PATH", &runArch};
probe::Registration stripArch{"strip-arch", "strip-arch PATH ARCH...", &runStripArch};
probe::Registration fileinfo{"fileinfo", "fileinfo PATH", &runFileInfo};

} // namespace
