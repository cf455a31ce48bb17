// vxa info ARCHIVE | vxa create ARCHIVE PATH... | vxa restore ARCHIVE DEST
#include "Probe.h"

#include "files/VTRLArchive.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

namespace {

QJsonValue jsonValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::Nullptr || !value.isValid())
        return QJsonValue::Null;
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(value.toByteArray().toBase64());
    if (value.typeId() == QMetaType::QVariantMap) {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), jsonValue(it.value()));
        return object;
    }
    return QJsonValue::fromVariant(value);
}

void printEntry(const std::shared_ptr<VTRLPathEntry>& entry, int depth)
{
    QJsonObject object{
        {QStringLiteral("id"), qint64(entry->chunkID())},
        {QStringLiteral("depth"), depth},
        {QStringLiteral("path"), entry->url().toLocalFile()},
        {QStringLiteral("size"), qint64(entry->size())},
        {QStringLiteral("mode"), QString::number(entry->mode(), 8)},
        {QStringLiteral("uid"), qint64(entry->userID())},
        {QStringLiteral("user"), entry->userName().isNull() ? QJsonValue() : QJsonValue(entry->userName())},
        {QStringLiteral("gid"), qint64(entry->groupID())},
        {QStringLiteral("group"), entry->groupName().isNull() ? QJsonValue() : QJsonValue(entry->groupName())},
        {QStringLiteral("icon"), entry->icon().isNull() ? QJsonValue()
                                                        : QJsonValue(QStringLiteral("%1x%2")
                                                                         .arg(entry->icon().width())
                                                                         .arg(entry->icon().height()))},
        {QStringLiteral("attributes"),
         entry->extendedAttributes() ? jsonValue(*entry->extendedAttributes()) : QJsonValue()},
    };
    const auto directory = std::dynamic_pointer_cast<VTRLDirectoryEntry>(entry);
    if (directory) {
        object.insert(QStringLiteral("type"), QStringLiteral("directory"));
        object.insert(QStringLiteral("children"), directory->children().size());
    } else if (const auto link = std::dynamic_pointer_cast<VTRLLinkEntry>(entry)) {
        object.insert(QStringLiteral("type"), QStringLiteral("link"));
        object.insert(QStringLiteral("linkType"), link->type());
        object.insert(QStringLiteral("destination"), link->destinationURL().toLocalFile());
    } else {
        object.insert(QStringLiteral("type"), QStringLiteral("file"));
    }
    probe::printJson(object);
    if (directory) {
        for (const auto& child : directory->children())
            printEntry(child, depth + 1);
    }
}

int info(const QString& path)
{
    const QUrl url = probe::fileURL(path);
    const bool isArchive = VTRLArchive::canOpenArchiveAtURL(url);
    VTRLArchive archive(url);
    archive.load();
    probe::printJson({{QStringLiteral("archive"), url.toLocalFile()},
                      {QStringLiteral("isArchive"), isArchive},
                      {QStringLiteral("entries"), archive.entries().size()},
                      {QStringLiteral("files"), qint64(VTRLArchive::countEntries(archive.entries()))},
                      {QStringLiteral("info"), jsonValue(archive.archiveInfo())}});
    for (const auto& entry : archive.entries())
        printEntry(entry, 0);
    return isArchive ? 0 : 1;
}

int create(const QString& path, const QStringList& items)
{
    VTRLArchive archive(probe::fileURL(path));
    QList<QUrl> urls;
    for (const QString& item : items)
        urls.append(QUrl::fromLocalFile(QDir::cleanPath(QFileInfo(item).absoluteFilePath())));
    archive.addURLs(urls);
    const bool written = archive.writeFilesAndInfo(std::nullopt, nullptr);
    probe::printJson({{QStringLiteral("archive"), archive.archiveURL().toLocalFile()},
                      {QStringLiteral("items"), urls.size()},
                      {QStringLiteral("written"), written}});
    return written ? 0 : 1;
}

int restore(const QString& path, const QString& destination)
{
    const QUrl url = probe::fileURL(path);
    if (!VTRLArchive::canOpenArchiveAtURL(url))
        return probe::fail(QStringLiteral("not a vxa archive: %1").arg(path));
    if (!QFileInfo(destination).isDir())
        return probe::fail(QStringLiteral("not a folder: %1").arg(destination));
    VTRLArchive archive(url);
    archive.load();
    archive.convert(probe::fileURL(destination));
    probe::printJson({{QStringLiteral("archive"), url.toLocalFile()},
                      {QStringLiteral("destination"), QFileInfo(destination).absoluteFilePath()},
                      {QStringLiteral("entries"), archive.entries().size()},
                      {QStringLiteral("files"), qint64(VTRLArchive::countEntries(archive.entries()))}});
    return 0;
}

int runVxa(const QStringList& args)
{
    const QString command = args.value(0);
    if (command == QLatin1String("info") && args.size() == 2)
        return info(args[1]);
    if (command == QLatin1String("create") && args.size() >= 3)
        return create(args[1], args.mid(2));
    if (command == QLatin1String("restore") && args.size() == 3)
        return restore(args[1], args[2]);
    return probe::usage("vxa");
}

probe::Registration vxa{"vxa", "vxa info ARCHIVE | vxa create ARCHIVE PATH... | vxa restore ARCHIVE DEST", &runVxa};

} // namespace
