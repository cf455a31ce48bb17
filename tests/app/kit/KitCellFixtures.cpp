/*
 * Helpers for the cell tests: they supply icons, blank images and filled paths to draw with, and
 * compare or describe the pixels that come out. A usual course is to draw onto a transparent image
 * and then ask whether an area received ink or a pixel is near a colour.
 */
#include "KitCellFixtures.h"

#include "core/icons/VTRLIconCache.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdlib>

namespace KitCellFixtures {

// Creates the folder if needed; mkpath also succeeds when it is already there.
QString reviewFolder()
{
    const QString folder = QStringLiteral(VANTREL_BUILD_DIR "/Testing/Temporary/kit");
    QDir().mkpath(folder);
    return folder;
}

// Writes the file on the first call and reuses it later, as the static folder lasts until the
// program ends. The square fills its view box and takes its magenta from the main_color entry by
// reference.
std::shared_ptr<SVGData> solidIcon()
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("solid.svg"));
    QFile file(path);
    if (!file.exists() && file.open(QIODevice::WriteOnly)) {
        file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><defs>"
                   "<solidColor id=\"main_color\" xml:id=\"main_color\" solid-color=\"#ff00ff\"/></defs>"
                   "<rect x=\"0\" y=\"0\" width=\"24\" height=\"24\" fill=\"url(#main_color)\"/></svg>");
        file.close();
    }
    return SVGData::svgAtURL(QUrl::fromLocalFile(path));
}

std::shared_ptr<SVGData> resourceIcon(const QString& name)
{
    return SVGData::svgAtURL(
        QUrl::fromLocalFile(QStringLiteral(VANTREL_SOURCE_DIR "/app/Resources/icons/") + name));
}

QImage transparentImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Any pixel that is not fully transparent counts, white ones too. Fractional areas are widened to
// whole pixels, so 1.5 to 3.5 covers pixels 1 to 3. An area outside the image leaves nothing to
// scan and gives false.
bool anyInk(const QImage& image, const QRectF& area)
{
    const QRect pixels = area.toAlignedRect().intersected(image.rect());
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
    return false;
}

// Each channel, alpha included, may differ by up to the tolerance itself: with a tolerance of 5,
// 250 matches 255 but 249 does not.
bool nearColor(const QColor& actual, const QColor& expected, int tolerance)
{
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance &&
           std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

// Uses one URL for the plain and the localized location, and passes an absent size on as absent.
void fillPath(VTRLPath& path, const QString& name, std::optional<quint64> size, const QImage& icon)
{
    // The icon keeps its cache, and the cache goes with the last of its icons.
    const auto cache = std::make_shared<VTRLIconCache>();
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/home/anna/") + name);
    path.setURL(url);
    path.setLocalizedURL(url);
    path.setFilesize(size);
    path.setIcon(cache->iconWithImage(icon, url));
}

// The alpha comes first, so opaque red reads "#ffff0000".
std::string colorText(const QColor& color)
{
    return color.name(QColor::HexArgb).toStdString();
}

} // namespace KitCellFixtures
