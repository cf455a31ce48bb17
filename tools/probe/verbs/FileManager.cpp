#include "Probe.h"

#include "core/files/VTRLFileManager.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

QJsonValue listOrNull(const std::optional<QStringList>& list)
{
    return list ? QJsonValue(QJsonArray::fromStringList(*list)) : QJsonValue(QJsonValue::Null);
}

QJsonValue dateOrNull(const std::optional<QDateTime>& date)
{
    return date ? QJsonValue(date->toUTC().toString(Qt::ISODateWithMs)) : QJsonValue(QJsonValue::Null);
}

int runArch(const QStringList& args)
{
    if (args.size() != 1)
        return probe::usage("arch");
    VTRLFileManager* fm = VTRLFileManager::sharedInstance();
    const QUrl url = probe::fileURL(args[0]);
    probe::printJson({{QStringLiteral("path"), url.toLocalFile()},
                      {QStringLiteral("architectures"), listOrNull(fm->architecturesOfApplicationAtURL(url))},
                      {QStringLiteral("deletable"),
                       QJsonArray::fromStringList(fm->deletableArchitecturesOfApplicationAtURL(url))}});
    return 0;
}

int runStripArch(const QStringList& args)
{
    if (args.size() < 2)
        return probe::usage("strip-arch");
    VTRLFileManager* fm = VTRLFileManager::sharedInstance();
    const QUrl url = probe::fileURL(args[0]);
    const auto transaction = fm->beginTransactionWithAuthorizationOptions(1);
    const int result = fm->removeArchitectures(args.mid(1), url);
    fm->endTransaction();
    QJsonArray errors;
    for (const VTRLFileManagerError& error : transaction->errors())
        errors.append(QJsonObject{{QStringLiteral("description"), error.description()},
                                  {QStringLiteral("code"), error.code()},
                                  {QStringLiteral("file"), error.file()}});
    probe::printJson({{QStringLiteral("path"), url.toLocalFile()},
                      {QStringLiteral("result"), result},
                      {QStringLiteral("architectures"), listOrNull(fm->architecturesOfApplicationAtURL(url))},
                      {QStringLiteral("errors"), errors}});
    return result == VTRLFileManagerResult::Done ? 0 : 1;
}

int runFileInfo(const QStringList& args)
{
    if (args.size() != 1)
        return probe::usage("fileinfo");
    VTRLFileManager* fm = VTRLFileManager::sharedInstance();
    const QUrl url = probe::fileURL(args[0]);
    bool iOS = false;
    const bool application = fm->isApplicationAtURL(url, &iOS);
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
        {QStringLiteral("linkTarget"), target.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(target.path())},
        {QStringLiteral("architectures"), listOrNull(fm->architecturesOfApplicationAtURL(url))},
    });
    return 0;
}

probe::Registration arch{"arch", "arch PATH", &runArch};
probe::Registration stripArch{"strip-arch", "strip-arch PATH ARCH...", &runStripArch};
probe::Registration fileinfo{"fileinfo", "fileinfo PATH", &runFileInfo};

} // namespace
