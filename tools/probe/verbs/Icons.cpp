#include "tools/probe/PngFile.h"
#include "tools/probe/Probe.h"

#include "core/icons/VTRLIcon.h"
#include "core/icons/VTRLIconCache.h"

#include <QFileInfo>

namespace {

// icon PATH OUT.png [SIZE]: the icon the cache makes for an item, written as a PNG.
int runIcon(const QStringList& args)
{
    if (args.size() < 2 || args.size() > 3)
        return probe::usage("icon");
    int size = VTRLIconCache::kDefaultIconSize;
    if (args.size() == 3) {
        bool ok = false;
        size = args[2].toInt(&ok);
        if (!ok || size <= 0 || size > 4096)
            return probe::fail(QStringLiteral("SIZE must be a whole number from 1 to 4096"));
    }
    const QString path = QFileInfo(args[0]).absoluteFilePath();
    auto cache = std::make_shared<VTRLIconCache>();
    cache->setLazyLoading(true);
    const std::shared_ptr<VTRLIcon> icon = cache->iconForFileAtURL(QUrl::fromLocalFile(path), size, size, {});
    const QImage image = icon->image();
    if (image.isNull())
        return probe::failed(QStringLiteral("no icon"), path);
    const QString notWritten = probe::writePngFile(image, args[1]);
    if (!notWritten.isEmpty())
        return probe::failed(notWritten, QFileInfo(args[1]).absoluteFilePath());
    probe::printJson({{QStringLiteral("path"), path},
                      {QStringLiteral("identifier"), icon->identifier()},
                      {QStringLiteral("out"), QFileInfo(args[1]).absoluteFilePath()},
                      {QStringLiteral("width"), image.width()},
                      {QStringLiteral("height"), image.height()}});
    return 0;
}

// The cache, and its threads with it, are gone by the time the verb answers.
probe::Registration icon{"icon", "icon PATH OUT.png [SIZE]", &runIcon, probe::Ending::Immediate};

} // namespace
