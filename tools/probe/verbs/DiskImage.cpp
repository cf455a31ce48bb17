// dmg info ARCHIVE | dmg restore ARCHIVE DEST
#include "ArchiveJson.h"
#include "Probe.h"

#include "files/VTRLArchive.h"
#include "files/VTRLDiskImage.h"

#include <QFileInfo>
#include <QJsonArray>

namespace {

QJsonObject imageFields(const VTRLDiskImage& image)
{
    QJsonArray files;
    for (const QVariant& item : image.fileList())
        files.append(item.typeId() == QMetaType::QUrl ? item.toUrl().toLocalFile() : item.toString());
    QJsonObject aliases;
    const QMap<QUrl, QUrl> aliasMap = image.aliasMap();
    for (auto it = aliasMap.cbegin(); it != aliasMap.cend(); ++it)
        aliases.insert(it.key().toLocalFile(), it.value().toLocalFile());
    const std::optional<QVariantMap> custom = image.customArchiveInformation();
    return {{QStringLiteral("title"), image.title()},
            {QStringLiteral("version"), qint64(image.version())},
            {QStringLiteral("date"), image.date().isValid() ? QJsonValue(image.date().toUTC().toString(Qt::ISODate))
                                                            : QJsonValue()},
            {QStringLiteral("fileList"), files},
            {QStringLiteral("aliasMap"), aliases},
            {QStringLiteral("customArchiveInformation"), custom ? probe::jsonFromArchiveValue(*custom) : QJsonValue()}};
}

// The header test decides, as it does for the archive converter: a vxa archive is none
// of this verb's business.
bool isVxa(const QUrl& url)
{
    return VTRLArchive::canOpenArchiveAtURL(url);
}

int info(const QString& path)
{
    const QUrl url = probe::fileURL(path);
    if (isVxa(url)) {
        probe::printJson({{QStringLiteral("archive"), url.toLocalFile()}, {QStringLiteral("format"), QStringLiteral("vxa")}});
        return 1;
    }
    VTRLDiskImage image(url);
    const int mounted = image.mount();
    QJsonObject object = imageFields(image);
    object.insert(QStringLiteral("archive"), url.toLocalFile());
    object.insert(QStringLiteral("format"), QStringLiteral("diskImage"));
    object.insert(QStringLiteral("mount"), mounted);
    object.insert(QStringLiteral("mounted"), image.mounted());
    object.insert(QStringLiteral("unmount"), image.unmount());
    probe::printJson(object);
    return mounted == VTRLDiskImageResult::Done && object.value(QStringLiteral("mounted")).toBool() ? 0 : 1;
}

int restore(const QString& path, const QString& destination)
{
    const QUrl url = probe::fileURL(path);
    if (isVxa(url))
        return probe::fail(QStringLiteral("not a disk image but a vxa archive: %1").arg(path));
    if (!QFileInfo(destination).isDir())
        return probe::fail(QStringLiteral("not a folder: %1").arg(destination));
    VTRLDiskImage image(url);
    const int mounted = image.mount();
    const int converted = image.convert(probe::fileURL(destination));
    const int unmounted = image.unmount();
    probe::printJson({{QStringLiteral("archive"), url.toLocalFile()},
                      {QStringLiteral("destination"), QFileInfo(destination).absoluteFilePath()},
                      {QStringLiteral("version"), qint64(image.version())},
                      {QStringLiteral("mount"), mounted},
                      {QStringLiteral("convert"), converted},
                      {QStringLiteral("unmount"), unmounted}});
    return mounted == VTRLDiskImageResult::Done && converted == VTRLDiskImageResult::Done &&
                   unmounted == VTRLDiskImageResult::Done
               ? 0
               : 1;
}

int runDmg(const QStringList& args)
{
    const QString command = args.value(0);
    if (command == QLatin1String("info") && args.size() == 2)
        return info(args[1]);
    if (command == QLatin1String("restore") && args.size() == 3)
        return restore(args[1], args[2]);
    return probe::usage("dmg");
}

probe::Registration dmg{"dmg", "dmg info ARCHIVE | dmg restore ARCHIVE DEST", &runDmg};

} // namespace
