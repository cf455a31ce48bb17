// vantrel-svg-hostile-bench [RUNS]: draws each shape of the reader's hostile-input test
// (tests/app/svg/HostileShapes.h) ten times onto 512 × 512 pixels, the shape that runs a million
// pixels beyond the view and the ordinary one beside it, and prints one line per shape with the
// median of RUNS drawings (default 9, after one to warm up) in milliseconds, on the wall clock
// and in the thread's processor time, and their ratios (huge / ordinary):
//   {"shape":"lines","hugeMs":1.2,"ordinaryMs":1.1,"wallRatio":1.09,"hugeCpuMs":1.2,"ordinaryCpuMs":1.1,"cpuRatio":1.09}
// The test bounds the processor-time ratio (at most 3); the wall-clock one says what a person
// waits on this machine, as loaded as it is.
#include "tests/app/svg/HostileShapes.h"

#include "app/svg/SVGData.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <time.h>

namespace {

double threadCpuMs()
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return double(time.tv_sec) * 1e3 + double(time.tv_nsec) / 1e6;
}

std::unique_ptr<SVGData> document(const QTemporaryDir& dir, const char* shape, const char* name)
{
    const QString path = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".svg"));
    QFile file(path);
    const QByteArray text = hostileShapesDocument(shape);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return nullptr;
    file.close();
    auto data = std::make_unique<SVGData>(QUrl::fromLocalFile(path));
    data->convertPathesFromXmlDoc();
    return data;
}

struct Medians
{
    double wallMs;
    double cpuMs;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

Medians draw(const SVGData& data, int runs)
{
    QImage image(512, 512, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> walls;
    std::vector<double> cpus;
    for (int run = 0; run <= runs; ++run) {
        image.fill(Qt::transparent);
        QElapsedTimer wall;
        wall.start();
        const double cpu = threadCpuMs();
        {
            QPainter painter(&image);
            data.drawInCGContext(painter);
        }
        if (run == 0)
            continue; // the warm-up
        cpus.push_back(threadCpuMs() - cpu);
        walls.push_back(double(wall.nsecsElapsed()) / 1e6);
    }
    return {median(walls), median(cpus)};
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    bool ok = true;
    const int runs = app.arguments().size() > 1 ? app.arguments().at(1).toInt(&ok) : 9;
    if (!ok || runs < 1 || runs > 1000) {
        std::fprintf(stderr, "usage: vantrel-svg-hostile-bench [RUNS]\n");
        return 2;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    for (const HostileShape& shape : kHostileShapes) {
        const auto huge = document(dir, shape.huge, "huge");
        const auto ordinary = document(dir, shape.ordinary, "ordinary");
        if (!huge || !ordinary) {
            std::fprintf(stderr, "%s: cannot write the documents\n", shape.name);
            return 1;
        }
        const Medians h = draw(*huge, runs);
        const Medians o = draw(*ordinary, runs);
        std::printf("{\"shape\":\"%s\",\"hugeMs\":%.3f,\"ordinaryMs\":%.3f,\"wallRatio\":%.3f,"
                    "\"hugeCpuMs\":%.3f,\"ordinaryCpuMs\":%.3f,\"cpuRatio\":%.3f}\n",
                    shape.name, h.wallMs, o.wallMs, h.wallMs / o.wallMs, h.cpuMs, o.cpuMs, h.cpuMs / o.cpuMs);
        std::fflush(stdout);
    }
    return 0;
}
