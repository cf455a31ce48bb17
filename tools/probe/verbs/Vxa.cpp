// vxa info ARCHIVE | vxa create [--workers N] ARCHIVE PATH... | vxa restore [--workers N] ARCHIVE DEST
// --workers fixes how many workers deflate and inflate pieces (1: all on one thread);
// without it, one per core the process may use.
#include "tools/probe/Probe.h"

#include "core/archives/VTRLArchive.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <cerrno>

namespace {

// Converts a variant to JSON, calling itself for the values of a map. Invalid and nullptr variants
// become null, byte arrays become base64 text, and other types go through Qt's own conversion.
QJsonValue jsonValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::Nullptr || !value.isValid())
        return QJsonValue::Null;
    // A JSON string holds text, not raw bytes, so they are encoded: the bytes 01 02 print as
    // "AQI=".
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(value.toByteArray().toBase64());
    // Maps are walked here rather than handed to fromVariant so that byte arrays and nulls nested
    // inside them get the same treatment as at the top.
    if (value.typeId() == QMetaType::QVariantMap) {
        QJsonObject object;
        // toMap() returns a new map on each call. The local copy lets both iterators belong to the
        // same map.
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), jsonValue(it.value()));
        return object;
    }
    return QJsonValue::fromVariant(value);
}

// Prints the entry on its own line, then its children recursively, so a folder comes before its
// contents. A reader can rebuild the tree from the order and the depth: the top level is 0, a file
// in a top-level folder is 1.
void printEntry(const std::shared_ptr<VTRLPathEntry>& entry, int depth)
{
    // The mode is printed as octal text, so 420 appears as "644". A null user or group name prints
    // as null while the numeric id is still given. The icon is reduced to its size, such as
    // "32x32".
    QJsonObject object{
        {QStringLiteral("id"), qint64(entry->chunkID())},
        {QStringLiteral("depth"), depth},
        {QStringLiteral("path"), entry->url().toLocalFile()},
        {QStringLiteral("size"), qint64(entry->size())},
        {QStringLiteral("mode"), QString::number(entry->mode(), 8)},
        {QStringLiteral("uid"), qint64(entry->userID())},
        {QStringLiteral("user"), entry->userName().isNull() ? QJsonValue() : QJsonValue(entry->userName())},
        {QStringLiteral("gid"), qint64(entry->groupID())},
        {QStringLiteral("group"),
         entry->groupName().isNull() ? QJsonValue() : QJsonValue(entry->groupName())},
        {QStringLiteral("icon"),
         entry->icon().isNull()
             ? QJsonValue()
             : QJsonValue(QStringLiteral("%1x%2").arg(entry->icon().width()).arg(entry->icon().height()))},
        {QStringLiteral("attributes"),
         entry->extendedAttributes() ? jsonValue(*entry->extendedAttributes()) : QJsonValue()},
    };
    // The cast gives null for anything but a directory. The result is kept outside the if chain
    // because the recursion after printing needs it again.
    const auto directory = std::dynamic_pointer_cast<VTRLDirectoryEntry>(entry);
    if (directory) {
        object.insert(QStringLiteral("type"), QStringLiteral("directory"));
        // Counts direct children only, not what lies deeper.
        object.insert(QStringLiteral("children"), directory->children().size());
    } else if (const auto link = std::dynamic_pointer_cast<VTRLLinkEntry>(entry)) {
        object.insert(QStringLiteral("type"), QStringLiteral("link"));
        object.insert(QStringLiteral("linkType"), link->type());
        object.insert(QStringLiteral("destination"), link->destinationURL().toLocalFile());
    } else {
        // Any entry that is neither a directory nor a link is reported as a file.
        object.insert(QStringLiteral("type"), QStringLiteral("file"));
    }
    probe::printJson(object);
    if (directory) {
        for (const auto& child : directory->children())
            printEntry(child, depth + 1);
    }
}

// Why the file is no vxa archive: it cannot be read, or its header is not one.
QString notAnArchiveReason(const QString& path)
{
    // An empty reason means the path could be read, which leaves the contents as the cause.
    const QString unreadable = probe::unreadableReason(path);
    return unreadable.isEmpty() ? QStringLiteral("not a vxa archive") : unreadable;
}

// Why the destination is no folder to restore into; empty when it is one.
QString notAFolderReason(const QString& path)
{
    const QString unreadable = probe::unreadableReason(path);
    if (!unreadable.isEmpty())
        return unreadable;
    // ENOTDIR is left for a path that passed the check above but is not a folder. isDir() follows
    // symbolic links, so a link to a folder is accepted.
    return QFileInfo(path).isDir() ? QString() : probe::errorText(ENOTDIR);
}

// Prints a summary line and then the entry tree, even when the file is not recognised as an
// archive. The recognition result only fills the isArchive field and decides the return value, so
// the failure is reported after the output.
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
    return isArchive ? probe::kDone : probe::failed(notAnArchiveReason(path), url.toLocalFile());
}

// Packs the given paths into a new archive and prints one JSON line with the outcome. Failure
// messages follow only when writing did not succeed.
int create(const QString& path, const QStringList& items, int workers)
{
    VTRLArchive archive(probe::fileURL(path));
    archive.setWorkerCount(workers);
    QList<QUrl> urls;
    // Paths are made absolute and tidied as text: with /tmp as the working directory, "a/../b/"
    // becomes "/tmp/b". Symbolic links are not resolved.
    for (const QString& item : items)
        urls.append(QUrl::fromLocalFile(QDir::cleanPath(QFileInfo(item).absoluteFilePath())));
    archive.addURLs(urls);
    const bool written = archive.writeFilesAndInfo(std::nullopt, nullptr);
    // Read after the write call, so that items dropped while writing are included.
    QJsonArray leftOut;
    for (const VTRLArchive::LeftOutItem& item : archive.leftOutItems())
        leftOut.append(QJsonObject{{QStringLiteral("path"), item.url.toLocalFile()},
                                   {QStringLiteral("reason"), probe::errorText(item.error)}});
    // "items" counts the paths from the command line, not the files found beneath them. "workers"
    // is read back from the archive rather than echoed from the argument.
    probe::printJson({{QStringLiteral("archive"), archive.archiveURL().toLocalFile()},
                      {QStringLiteral("items"), urls.size()},
                      {QStringLiteral("workers"), archive.workerCount()},
                      {QStringLiteral("written"), written},
                      {QStringLiteral("leftOut"), leftOut}});
    // On success any left-out items show up only in the JSON line above.
    if (written)
        return probe::kDone;
    // Each left-out item gets its own failure message, so the return values of failed() are
    // dropped and kFailed is returned once at the end.
    for (const VTRLArchive::LeftOutItem& item : archive.leftOutItems())
        probe::failed(QStringLiteral("left out: %1").arg(probe::errorText(item.error)),
                      item.url.toLocalFile());
    // A write error of 0 means there is no error on the archive itself to report; the left-out
    // items then stand alone.
    if (archive.writeError() != 0)
        probe::failed(QStringLiteral("no archive written: %1").arg(probe::errorText(archive.writeError())),
                      archive.archiveURL().toLocalFile());
    return probe::kFailed;
}

// Checks the archive first and the destination second, so if both are wrong only the archive is
// reported. Nothing is loaded or converted until both checks pass.
int restore(const QString& path, const QString& destination, int workers)
{
    const QUrl url = probe::fileURL(path);
    if (!VTRLArchive::canOpenArchiveAtURL(url))
        return probe::failed(notAnArchiveReason(path), url.toLocalFile());
    // An empty reason means the destination is an existing folder; it is not created here.
    if (const QString reason = notAFolderReason(destination); !reason.isEmpty())
        return probe::failed(reason, QFileInfo(destination).absoluteFilePath());
    VTRLArchive archive(url);
    archive.setWorkerCount(workers);
    archive.load();
    archive.convert(probe::fileURL(destination));
    probe::printJson({{QStringLiteral("archive"), url.toLocalFile()},
                      {QStringLiteral("destination"), QFileInfo(destination).absoluteFilePath()},
                      {QStringLiteral("workers"), archive.workerCount()},
                      {QStringLiteral("entries"), archive.entries().size()},
                      {QStringLiteral("files"), qint64(VTRLArchive::countEntries(archive.entries()))}});
    return probe::kDone;
}

int runVxa(const QStringList& arguments)
{
    // A copy, because the option is cut out below. "create --workers 4 a.vxa x" becomes "create
    // a.vxa x", and the size checks and indexes then work the same with or without the option.
    QStringList args = arguments;
    // value() gives an empty string when there is no argument, so a bare call falls through to the
    // usage message.
    const QString command = args.value(0);
    // 0: as many as the cores the process may use.
    int workers = 0;
    // The option counts only directly after the command. For info it is not looked for, so the
    // word would be taken as the archive path.
    if (command != QLatin1String("info") && args.value(1) == QLatin1String("--workers")) {
        bool number = false;
        // A missing or non-numeric count fails the conversion. Zero is refused as well, which
        // keeps 0 free to mean the default.
        workers = args.value(2).toInt(&number);
        if (!number || workers < 1)
            return probe::usage("vxa");
        args.remove(1, 2);
    }
    if (command == QLatin1String("info") && args.size() == 2)
        return info(args[1]);
    // Needs the command, the archive and at least one path; everything after the archive is an
    // item to pack.
    if (command == QLatin1String("create") && args.size() >= 3)
        return create(args[1], args.mid(2), workers);
    if (command == QLatin1String("restore") && args.size() == 3)
        return restore(args[1], args[2], workers);
    // Reached by an unknown command or a wrong number of arguments.
    return probe::usage("vxa");
}

// Constructing this static object at program start hands the verb's name, usage text and handler
// to the probe.
probe::Registration vxa{"vxa",
                        "vxa info ARCHIVE | vxa create [--workers N] ARCHIVE PATH... | "
                        "vxa restore [--workers N] ARCHIVE DEST",
                        &runVxa};

} // namespace
