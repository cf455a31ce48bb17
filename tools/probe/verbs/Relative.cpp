#include "tools/probe/Probe.h"

#include "core/Classes/Additions/URLAdditions.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonValue>
#include <QUrl>

namespace {

// relative FROM TO: the relative URL leading from the folder FROM to TO; null when
// there is none (FROM is the root).
int runRelative(const QStringList& args)
{
    if (args.size() != 2 || args.at(0).isEmpty() || args.at(1).isEmpty())
        return probe::usage("relative");
    const QString from = QFileInfo(args.at(0)).absoluteFilePath();
    const QString to = QFileInfo(args.at(1)).absoluteFilePath();
    const auto relative = URLAdditions::URLRelativeToURL(QUrl::fromLocalFile(to), QUrl::fromLocalFile(from));
    probe::printJson({{QStringLiteral("from"), from},
                      {QStringLiteral("to"), to},
                      {QStringLiteral("relative"), relative ? QJsonValue(relative->path(QUrl::FullyDecoded))
                                                            : QJsonValue(QJsonValue::Null)}});
    return 0;
}

probe::Registration relative{"relative", "relative FROM TO", &runRelative};

} // namespace
