#include "SVGTestDocuments.h"

#include "platform/system/SystemLog.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

CapturedLog::CapturedLog()
{
    platform::setSystemLogSink([this](const QString& line) {
        std::lock_guard lock(m_mutex);
        m_lines.append(line);
    });
}

CapturedLog::~CapturedLog()
{
    platform::setSystemLogSink({});
}

QStringList CapturedLog::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

std::shared_ptr<SVGData> documentFromText(const QByteArray& svg)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("icon.svg"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(svg) != svg.size())
        return nullptr;
    file.close();
    auto document = std::make_shared<SVGData>(QUrl::fromLocalFile(path));
    document->convertPathesFromXmlDoc();
    return document;
}

std::shared_ptr<SVGData> documentWithBody(const QByteArray& body)
{
    return documentFromText(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "viewBox=\"0 0 24 24\">" +
        body + "</svg>");
}

QString components(const std::optional<QColor>& color)
{
    if (!color)
        return QStringLiteral("none");
    const QRgba64 c = color->rgba64();
    return QStringLiteral("%1 %2 %3 %4").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QString components(double red, double green, double blue, double alpha)
{
    return components(QColor::fromRgbF(float(red), float(green), float(blue), float(alpha)));
}
