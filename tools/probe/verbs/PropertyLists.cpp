// plist FILE [--stats]: reads a property list as the system reads every one (an
// application's Info.plist, user defaults).
#include "tools/probe/Probe.h"

#include "platform/plist/PropertyList.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

namespace {

// Every value in the tree, containers included.
qint64 countValues(const QVariant& value)
{
    qint64 count = 1;
    if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant& item : value.toList())
            count += countValues(item);
    } else if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            count += countValues(it.value());
    }
    return count;
}

// {"path", "format": "xml" | "binary", "values": N}; with --stats also "milliseconds",
// the read's own time (the file read and parsed, without the program's start).
int runPlist(const QStringList& args)
{
    const bool stats = args.size() == 2 && args[1] == QLatin1String("--stats");
    if ((args.size() != 1 && !stats) || args[0].isEmpty())
        return probe::usage("plist");
    const QString path = QFileInfo(args[0]).absoluteFilePath();
    QElapsedTimer timer;
    timer.start();
    bool ok = false;
    const QVariant value = platform::PropertyList::readFile(path, &ok);
    const double milliseconds = timer.nsecsElapsed() / 1e6;
    if (!ok) {
        const QString unreadable = probe::unreadableReason(path);
        return probe::failed(unreadable.isEmpty() ? QStringLiteral("not a property list") : unreadable, path);
    }
    QFile file(path);
    const bool binary = file.open(QIODevice::ReadOnly) && platform::PropertyList::isBinary(file.read(8));
    QJsonObject line{
        {QStringLiteral("path"), path},
        {QStringLiteral("format"), binary ? QStringLiteral("binary") : QStringLiteral("xml")},
        {QStringLiteral("values"), countValues(value)},
    };
    if (stats)
        line.insert(QStringLiteral("milliseconds"), milliseconds);
    probe::printJson(line);
    return probe::kDone;
}

probe::Registration plist{"plist", "plist FILE [--stats]", &runPlist};

} // namespace
