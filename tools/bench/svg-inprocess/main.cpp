// vantrel-svg-bench SIZE FILE...: times this renderer against Qt's SVG module in one
// process, on the same kind of image (premultiplied ARGB, SIZE × SIZE, transparent,
// antialiased, the view box fitted in):
//   cold  reading the file and drawing it once (no cache in between), per file;
//   warm  drawing a document that was read before.
// Each file's time is the median of 5 runs after one run to warm up; the lines printed are
// the sums over the files, in milliseconds:
//   {"measure":"cold","renderer":42.1,"qtsvg":50.3,"files":61}
#include "app/svg/SVGData.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kRuns = 5;

// The median of kRuns timed runs after one untimed run, in milliseconds.
double medianMs(const std::function<void()>& run)
{
    run();
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void drawOurs(QImage& image, const SVGData& document)
{
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawSVGInBounds(painter, &document, QRectF(image.rect()), true);
}

void drawQtSvg(QImage& image, QSvgRenderer& renderer)
{
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    bool ok = false;
    const int size = args.value(0).toInt(&ok);
    if (args.size() < 2 || !ok || size < 1 || size > 8192) {
        std::fprintf(stderr, "usage: vantrel-svg-bench SIZE FILE...\n");
        return 2;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    double coldOurs = 0;
    double coldQt = 0;
    double warmOurs = 0;
    double warmQt = 0;
    for (const QString& file : args.mid(1)) {
        coldOurs += medianMs([&] {
            SVGData document(QUrl::fromLocalFile(file));
            document.convertPathesFromXmlDoc();
            drawOurs(image, document);
        });
        coldQt += medianMs([&] {
            QSvgRenderer renderer(file);
            renderer.setAspectRatioMode(Qt::KeepAspectRatio);
            drawQtSvg(image, renderer);
        });

        SVGData document(QUrl::fromLocalFile(file));
        document.convertPathesFromXmlDoc();
        if (!document.svgRootGroup()) {
            std::fprintf(stderr, "not read: %s\n", qPrintable(file));
            return 1;
        }
        QSvgRenderer renderer(file);
        renderer.setAspectRatioMode(Qt::KeepAspectRatio);
        warmOurs += medianMs([&] { drawOurs(image, document); });
        warmQt += medianMs([&] { drawQtSvg(image, renderer); });
    }
    const qsizetype files = args.size() - 1;
    std::printf("{\"measure\":\"cold\",\"renderer\":%.3f,\"qtsvg\":%.3f,\"files\":%lld}\n", coldOurs, coldQt,
                static_cast<long long>(files));
    std::printf("{\"measure\":\"warm\",\"renderer\":%.3f,\"qtsvg\":%.3f,\"files\":%lld}\n", warmOurs, warmQt,
                static_cast<long long>(files));
    return 0;
}
