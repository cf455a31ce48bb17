// The PNG files the probe's drawing verbs write, read back with Qt's own PNG reader.
#include "tools/probe/PngFile.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each pixel its own colour from its place; alpha too when the format has it.
QImage gradient(int width, int height, QImage::Format format)
{
    // A new QImage holds undefined pixels, so the loops have to set every one of them.
    QImage image(width, height, format);
    // The remainders make the channels rise and then drop at different places: red is 222 at x =
    // 6, and at x = 7 it is 259 % 256 = 3.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y,
                                QColor((x * 37) % 256, (y * 53) % 256, (x * y) % 256, (x + 3 * y) % 256));
    return image;
}

// Bytes the compressor cannot shrink: more than one IDAT chunk's worth.
QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // The fixed seed gives the same pixels on every run, so a failure can be repeated.
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        // An ARGB32 pixel is one 32-bit word, so each random number fills a whole pixel, alpha
        // included.
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = random.generate();
    }
    return image;
}

// The image is made only when its case runs, and the name goes into the trace of a failure.
struct Case
{
    const char* name;
    std::function<QImage()> make;
};

} // namespace

TEST(PngFile, WhatItWritesReadsBackPixelForPixel)
{
    const Case cases[] = {
        {"opaque, rows darker and lighter than the row above",
         [] { return gradient(37, 9, QImage::Format_RGB32); }},
        {"premultiplied, alpha from clear to opaque",
         [] { return gradient(40, 20, QImage::Format_ARGB32_Premultiplied); }},
        {"not premultiplied", [] { return gradient(17, 33, QImage::Format_ARGB32); }},
        {"fully transparent",
         [] {
             QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
             // The fill is needed because the constructor leaves the pixels undefined.
             image.fill(Qt::transparent);
             return image;
         }},
        {"one pixel", [] { return gradient(1, 1, QImage::Format_ARGB32); }},
        {"grey",
         [] { return gradient(19, 7, QImage::Format_RGB32).convertToFormat(QImage::Format_Grayscale8); }},
        {"several compressed chunks", [] { return noise(400, 300); }},
    };
    FixtureTree fx;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = c.make();
        // All cases write to the same path, so each file after the first also replaces the one
        // before it.
        const QString path = fx.base() + "/out.png";
        // An empty string means success; otherwise the string returned is the reason.
        ASSERT_EQ(probe::writePngFile(image, path), QString());
        QImageReader reader(path, "png");
        const QImage read = reader.read();
        ASSERT_FALSE(read.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(read.size(), image.size());
        // The reader chooses its own pixel format, so both images go to RGBA8888 first and the
        // comparison is about pixels, not about how they are stored.
        EXPECT_TRUE(read.convertToFormat(QImage::Format_RGBA8888) ==
                    image.convertToFormat(QImage::Format_RGBA8888));
    }
}

TEST(PngFile, ReplacesTheFileAndSaysWhyItCouldNot)
{
    FixtureTree fx;
    // A larger file first: what is left of it would spoil the smaller one.
    const QString path = fx.base() + "/out.png";
    // The noise takes 200 * 200 * 4 = 160000 bytes that hardly shrink, against 8 * 8 * 4 = 256 for
    // the image that follows.
    ASSERT_EQ(probe::writePngFile(noise(200, 200), path), QString());
    const QImage small = gradient(8, 8, QImage::Format_ARGB32);
    ASSERT_EQ(probe::writePngFile(small, path), QString());
    const QImage read(path);
    EXPECT_TRUE(read.convertToFormat(QImage::Format_RGBA8888) ==
                small.convertToFormat(QImage::Format_RGBA8888));

    const QString inMissingFolder = fx.base() + "/no/such/folder/out.png";
    // The reason is the system's own text for ENOENT. The writer does not make the folders that
    // are missing on the way.
    EXPECT_EQ(probe::writePngFile(small, inMissingFolder), "No such file or directory");
    EXPECT_FALSE(QFileInfo::exists(inMissingFolder));

    // A null image has nothing to write: it must give some reason, whatever its words, and leave
    // no empty file behind.
    const QString forNull = fx.base() + "/null.png";
    EXPECT_FALSE(probe::writePngFile(QImage(), forNull).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(forNull));
}
