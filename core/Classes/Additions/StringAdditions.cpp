#include "core/Classes/Additions/StringAdditions.h"

#include <QStringDecoder>

namespace StringAdditions {

std::optional<QString> stringWithData(const QByteArray& data)
{
    // QString::fromUtf8 never fails (it substitutes U+FFFD); a decoder reports errors.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QStringList pathComponents(const QString& path)
{
    QStringList components;
    if (path.startsWith(u'/'))
        components << QStringLiteral("/");
    components << path.split(u'/', Qt::SkipEmptyParts);
    return components;
}

bool containsPathComponent(const QString& path, const QString& component)
{
    return pathComponents(path).contains(component);
}

} // namespace StringAdditions
