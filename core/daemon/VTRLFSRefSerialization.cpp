#include "core/daemon/VTRLFSRefSerialization.h"

#include "core/Classes/Additions/StringAdditions.h"

QByteArray VTRLFSRefSerialization::dataFromFSRef(const QString& path)
{
    if (!path.startsWith(u'/') || path.contains(QChar(0)))
        return {};
    return path.toUtf8();
}

std::optional<QString> VTRLFSRefSerialization::FSRefFromData(const QByteArray& data)
{
    if (!data.startsWith('/') || data.contains('\0'))
        return std::nullopt;
    // Strictly: a lenient decoding would turn stray bytes into another path.
    return StringAdditions::stringWithData(data);
}
