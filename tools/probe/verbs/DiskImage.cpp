// dmg info ARCHIVE | dmg restore ARCHIVE DEST
#include "tools/probe/ArchiveJson.h"
#include "tools/probe/Probe.h"

#include "core/archives/VTRLArchive.h"
#include "core/archives/VTRLDiskImage.h"

#include <QFileInfo>
#include <QJsonArray>

#include <cerrno>

namespace {

// Turns an image's getters into the JSON fields that info prints. It does not attach the image
// itself, so info calls it between mount and unmount. An invalid date and absent custom
// information become null, while an empty file list or alias map stays an empty array or object.
QJsonObject imageFields(const VTRLDiskImage& image)
{
    QJsonArray files;
    // An entry may be a URL or something else: a URL is written as its local path, the rest as
    // their string form.
    for (const QVariant& item : image.fileList())
        files.append(item.typeId() == QMetaType::QUrl ? item.toUrl().toLocalFile() : item.toString());
    QJsonObject aliases;
    // Held in a local so that both iterators of the loop belong to the same map.
    const QMap<QUrl, QUrl> aliasMap = image.aliasMap();
    for (auto it = aliasMap.cbegin(); it != aliasMap.cend(); ++it)
        aliases.insert(it.key().toLocalFile(), it.value().toLocalFile());
    const std::optional<QVariantMap> custom = image.customArchiveInformation();
    // The date is converted to UTC first, so 14:30 at two hours ahead of UTC is printed as 12:30
    // with a Z.
    return {{QStringLiteral("title"), image.title()},
            {QStringLiteral("version"), qint64(image.version())},
            {QStringLiteral("date"),
             image.date().isValid() ? QJsonValue(image.date().toUTC().toString(Qt::ISODate)) : QJsonValue()},
            {QStringLiteral("fileList"), files},
            {QStringLiteral("aliasMap"), aliases},
            {QStringLiteral("customArchiveInformation"),
             custom ? probe::jsonFromArchiveValue(*custom) : QJsonValue()}};
}

// The header test decides, as it does for the archive converter: a vxa archive is none
// of this verb's business.
bool isVxa(const QUrl& url)
{
    return VTRLArchive::canOpenArchiveAtURL(url);
}

// What a result code of the disk image says went wrong.
QString resultText(int code)
{
    // Both copy codes share one text, and a code without a case falls to the default, which gives
    // only its number.
    switch (code) {
    case VTRLDiskImageResult::SparseImageNotCreated:
        return QStringLiteral("no image could be made");
    case VTRLDiskImageResult::CopyFailed:
    case VTRLDiskImageResult::Version1CopyFailed:
        return QStringLiteral("an item could not be copied");
    case VTRLDiskImageResult::MountFailed:
        return QStringLiteral("the image could not be attached");
    case VTRLDiskImageResult::StillMounted:
        return QStringLiteral("the image is still attached");
    case VTRLDiskImageResult::MountedWhileCompressing:
        return QStringLiteral("the image is attached");
    case VTRLDiskImageResult::TrashFailed:
        return QStringLiteral("the image could not go to the Trash");
    default:
        return QStringLiteral("result %1").arg(code);
    }
}

// Why a step answered `code`: the image file's own state first (missing, unreadable),
// else what the code says, with the code itself.
int failedStep(const char* step, int code, const QString& path)
{
    const QString unreadable = probe::unreadableReason(path);
    const QString why = unreadable.isEmpty() ? resultText(code) : unreadable;
    // The arg call with two strings fills %1 and %2 in one pass, which leaves %3 for the code. An
    // unreadable file replaces the wording, but the code is still printed.
    return probe::failed(QStringLiteral("%1: %2 (%3)").arg(QLatin1String(step), why).arg(code), path);
}

// Attaches the image, reads it, detaches it, prints the object and only then judges the mount, so
// a failed mount still leaves its codes in the output.
int info(const QString& path)
{
    const QUrl url = probe::fileURL(path);
    if (isVxa(url)) {
        // A vxa archive gets its format printed and still ends as a failure.
        probe::printJson({{QStringLiteral("archive"), url.toLocalFile()},
                          {QStringLiteral("format"), QStringLiteral("vxa")}});
        return probe::failed(QStringLiteral("a vxa archive, not a disk image"), url.toLocalFile());
    }
    VTRLDiskImage image(url);
    const int mounted = image.mount();
    QJsonObject object = imageFields(image);
    // Taken before the unmount below, after which it would no longer tell whether the mount had
    // attached anything.
    const bool attached = image.mounted();
    object.insert(QStringLiteral("archive"), url.toLocalFile());
    object.insert(QStringLiteral("format"), QStringLiteral("diskImage"));
    object.insert(QStringLiteral("mount"), mounted);
    object.insert(QStringLiteral("mounted"), attached);
    // Runs whatever the mount answered. Its code is only printed here and does not change the exit
    // status, unlike in restore.
    object.insert(QStringLiteral("unmount"), image.unmount());
    probe::printJson(object);
    if (mounted != VTRLDiskImageResult::Done)
        return failedStep("mount", mounted, url.toLocalFile());
    // A mount that answers Done without leaving the image attached counts as MountFailed.
    if (!attached)
        return failedStep("mount", VTRLDiskImageResult::MountFailed, url.toLocalFile());
    return probe::kDone;
}

// Checks the archive's format and the destination before attaching, so a bad argument ends the run
// with no image to detach.
int restore(const QString& path, const QString& destination)
{
    const QUrl url = probe::fileURL(path);
    if (isVxa(url))
        return probe::failed(QStringLiteral("a vxa archive, not a disk image"), url.toLocalFile());
    const QString target = QFileInfo(destination).absoluteFilePath();
    // Asked before the folder test, so that a destination with a reason of its own is reported
    // with that instead of as not a directory.
    if (const QString unreadable = probe::unreadableReason(destination); !unreadable.isEmpty())
        return probe::failed(unreadable, target);
    if (!QFileInfo(destination).isDir())
        return probe::failed(probe::errorText(ENOTDIR), target);
    VTRLDiskImage image(url);
    const int mounted = image.mount();
    const bool attached = image.mounted();
    // Convert and unmount run even after a failed mount; their codes are collected here and judged
    // together below.
    const int converted = image.convert(probe::fileURL(destination));
    const int unmounted = image.unmount();
    probe::printJson({{QStringLiteral("archive"), url.toLocalFile()},
                      {QStringLiteral("destination"), target},
                      {QStringLiteral("version"), qint64(image.version())},
                      {QStringLiteral("mount"), mounted},
                      {QStringLiteral("convert"), converted},
                      {QStringLiteral("unmount"), unmounted}});
    // The first failing step in running order names the failure. If convert answers CopyFailed and
    // unmount StillMounted, the message is about convert, and the unmount code appears only in the
    // JSON.
    if (mounted != VTRLDiskImageResult::Done)
        return failedStep("mount", mounted, url.toLocalFile());
    if (!attached)
        return failedStep("mount", VTRLDiskImageResult::MountFailed, url.toLocalFile());
    if (converted != VTRLDiskImageResult::Done)
        return failedStep("convert", converted, url.toLocalFile());
    if (unmounted != VTRLDiskImageResult::Done)
        return failedStep("unmount", unmounted, url.toLocalFile());
    return probe::kDone;
}

int runDmg(const QStringList& args)
{
    // value(0) gives an empty string when there are no arguments, so a bare dmg ends at the usage
    // text. The sizes count the subcommand: info with its archive makes 2.
    const QString command = args.value(0);
    if (command == QLatin1String("info") && args.size() == 2)
        return info(args[1]);
    if (command == QLatin1String("restore") && args.size() == 3)
        return restore(args[1], args[2]);
    return probe::usage("dmg");
}

probe::Registration dmg{"dmg", "dmg info ARCHIVE | dmg restore ARCHIVE DEST", &runDmg};

} // namespace
