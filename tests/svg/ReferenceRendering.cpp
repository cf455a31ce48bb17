/*
 * Draws an SVG file by one of three routes into a picture of the requested size, then measures how
 * far two such pictures lie apart. A null picture is how a drawing function reports failure.
 * expectWithinBudget ties the parts together: it refuses a null reference, compares, and writes
 * pictures to the review folder only when the budget is exceeded.
 */
#include "tests/svg/ReferenceRendering.h"

#include "app/svg/SVGData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

QImage transparentImage(QSize size)
{
    // A new QImage starts with uninitialised memory, so it is cleared before anything is blended
    // onto it.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

QImage drawnByRenderer(const QString& path, QSize size, const std::optional<QColor>& mainColor)
{
    SVGData document(QUrl::fromLocalFile(path));
    document.convertPathesFromXmlDoc();
    if (!document.svgRootGroup())
        return {};
    if (mainColor)
        document.setMainColor(mainColor);
    QImage image = transparentImage(size);
    QPainter painter(&image);
    drawSVGInBounds(painter, &document, QRectF(QPointF(0, 0), size), true);
    return image;
}

QImage drawnByQtSvg(const QString& path, QSize size)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    // By default the renderer stretches the view box over the whole target, which would distort
    // any document of other proportions.
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    QImage image = transparentImage(size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    return image;
}

QImage drawnByRsvg(const QString& path, QSize size, QString* error)
{
    // The folder is deleted when this function returns; by then the picture has been loaded into
    // memory.
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.png"));
    QProcess rsvg;
    rsvg.start(QStringLiteral("rsvg-convert"),
               {QStringLiteral("-w"), QString::number(size.width()), QStringLiteral("-h"),
                QString::number(size.height()), QStringLiteral("-a"), QStringLiteral("-o"), out, path});
    // The wait also fails when the program cannot be started, so a machine without rsvg-convert
    // ends up here with the reason in the error. The limit is two minutes.
    if (!rsvg.waitForFinished(120000) || rsvg.exitStatus() != QProcess::NormalExit || rsvg.exitCode() != 0) {
        *error = QStringLiteral("rsvg-convert failed: %1 %2")
                     .arg(rsvg.errorString(), QString::fromLocal8Bit(rsvg.readAllStandardError()));
        return {};
    }
    QImage image(out);
    if (image.isNull()) {
        *error = QStringLiteral("rsvg-convert wrote no picture");
        return {};
    }
    // Fitted into the size keeping the aspect ratio: placed at the top-left of a picture of
    // the full size, as the others are for square view boxes.
    QImage full = transparentImage(size);
    // A 2:1 view box asked for at 256 × 256 arrives as 256 × 128, and the rows below it stay
    // transparent.
    QPainter painter(&full);
    painter.drawImage(0, 0, image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    return full;
}

ImageDifference compareImages(const QImage& actual, const QImage& expected, int tolerance)
{
    ImageDifference result;
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    result.total = qsizetype(e.width()) * e.height();
    result.picture = transparentImage(e.size());
    {
        // The white is laid down at full opacity and only the picture is faded: a black pixel ends
        // near 191 of 255. The block ends the painter before setPixel writes to the same image.
        QPainter painter(&result.picture);
        painter.fillRect(result.picture.rect(), Qt::white);
        painter.setOpacity(0.25);
        painter.drawImage(0, 0, e);
    }
    for (int y = 0; y < e.height(); ++y) {
        for (int x = 0; x < e.width(); ++x) {
            // The expected picture sets the area compared. Where the actual one is smaller, or
            // null, its pixels count as transparent instead of being read out of range.
            const QRgb p = a.valid(x, y) ? a.pixel(x, y) : 0;
            const QRgb q = e.pixel(x, y);
            // The largest channel difference decides, not the sum: at a tolerance of 16, a pixel
            // off by 16 in all four channels passes, and one off by 17 in a single channel counts.
            const int channel = std::max({std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                                          std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
            if (channel > tolerance) {
                ++result.differing;
                result.picture.setPixel(x, y, qRgba(255, 0, 0, 255));
            }
        }
    }
    return result;
}

QString reviewFolder(const QString& name)
{
    const QString folder = QStringLiteral(VANTREL_BUILD_DIR "/Testing/Temporary/") + name;
    QDir().mkpath(folder);
    return folder;
}

void expectWithinBudget(const QString& file, const QImage& actual, const QImage& expected,
                        const QString& reference, double budget, const QString& folderName)
{
    // A failed assertion returns from this function only; the calling test goes on with its next
    // file.
    ASSERT_FALSE(expected.isNull()) << file.toStdString() << ": " << reference.toStdString()
                                    << " drew nothing";
    const ImageDifference difference = compareImages(actual, expected);
    if (difference.percent() <= budget)
        return;
    // Magnet.svg against qtsvg gives names that start with Magnet-qtsvg, so several references can
    // share one folder.
    const QString stem =
        reviewFolder(folderName) + u'/' + QFileInfo(file).completeBaseName() + u'-' + reference;
    actual.save(stem + QStringLiteral("-actual.png"));
    expected.save(stem + QStringLiteral("-expected.png"));
    difference.picture.save(stem + QStringLiteral("-difference.png"));
    ADD_FAILURE() << file.toStdString() << " against " << reference.toStdString() << ": "
                  << difference.percent() << " % of the pixels differ (budget " << budget << " %); see "
                  << stem.toStdString() << "-*.png";
}
