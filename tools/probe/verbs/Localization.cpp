#include "tools/probe/Probe.h"

#include "core/support/VTRLLanguageAuxiliaries.h"

namespace {

// size-string BYTES: the size text the panes show for a byte count.
int runSizeString(const QStringList& args)
{
    if (args.size() != 1)
        return probe::usage("size-string");
    bool ok = false;
    const quint64 bytes = args.first().toULongLong(&ok);
    if (!ok)
        return probe::fail(QStringLiteral("not a byte count: %1").arg(args.first()));
    probe::printJson({{QStringLiteral("bytes"), args.first()},
                      {QStringLiteral("text"), VTRLLanguageAuxiliaries::localizedSizeString(bytes)}});
    return 0;
}

probe::Registration sizeString{"size-string", "size-string BYTES", &runSizeString};

} // namespace
