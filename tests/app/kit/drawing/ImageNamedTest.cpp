// Named images of the application: its icon, raster resources before drawn ones, and
// nothing for a name without a resource.
#include "tests/app/fixtures/ImagePlugins.h"

#include "app/kit/drawing/KitImages.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Each test gets a small application bundle in a temporary directory, made the main bundle while
// the test runs. Image lookups then find these files and not the resources of the real
// application.
class ImageNamedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure directly in SetUp, or in the helpers it calls, keeps the test body from
        // running on a half-built bundle.
        ASSERT_TRUE(m_dir.isValid());
        const QString contents = m_dir.filePath("Named.app/Contents");
        m_resources = contents + "/Resources";
        QDir().mkpath(m_resources);
        // The icon is named here without an ending, so the lookup has to find NamedTestIcon.png
        // from the bare name.
        ASSERT_TRUE(platform::PropertyList::writeFile(
            contents + "/Info.plist",
            QVariantMap{{"CFBundleIdentifier", "test.named"}, {"CFBundleIconFile", "NamedTestIcon"}},
            platform::PropertyList::Format::Xml));
        writePng("NamedTestIcon", Qt::red);
        // The same name exists as a green raster and as a blue drawing, so the colour of the
        // result tells which file was used.
        writePng("NamedTestBoth", Qt::green);
        writeSvg("NamedTestBoth", "#0000ff");
        writeSvg("NamedTestDrawn", "#0000ff");
        // The bundle becomes current once its files are in place, so nothing looks into it while
        // it is still being filled.
        platform::Bundle::setMainBundlePath(m_dir.filePath("Named.app"));
    }
    // The path is static state that outlasts the fixture. It is cleared here, before m_dir is
    // destroyed and takes the directory with it, so later tests do not inherit a path to a deleted
    // bundle.
    void TearDown() override { platform::Bundle::setMainBundlePath({}); }

    void writePng(const QString& name, Qt::GlobalColor color)
    {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(color);
        ASSERT_TRUE(image.save(m_resources + "/" + name + ".png"));
    }
    void writeSvg(const QString& name, const char* fill)
    {
        QFile file(m_resources + "/" + name + ".svg");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The rectangle covers the whole view box, so the centre pixel has the fill colour at
        // whatever size the drawing is rendered.
        file.write(QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\">"
                              "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"") +
                   fill + "\"/></svg>");
    }

    QTemporaryDir m_dir;
    QString m_resources;
};

} // namespace

TEST_F(ImageNamedTest, NamesResolveToTheIconARasterOrADrawing)
{
    struct Case
    {
        const char* name;
        QColor centre; // invalid: no image
    };
    // A bare name prefers the raster, and an ending picks one file: NamedTestBoth gives green,
    // NamedTestBoth.svg blue. A drawing is used for a bare name when there is no raster.
    const Case cases[] = {
        {"NSApplicationIcon", Qt::red},
        {"NamedTestBoth", Qt::green},
        {"NamedTestBoth.png", Qt::green},
        {"NamedTestBoth.svg", Qt::blue},
        {"NamedTestDrawn", Qt::blue},
        {"NamedTestMissing", QColor()},
        {"", QColor()},
    };
    for (const Case& c : cases) {
        const QImage image = KitImages::imageNamed(c.name, QSize(40, 40));
        if (!c.centre.isValid()) {
            EXPECT_TRUE(image.isNull()) << c.name;
            continue;
        }
        ASSERT_FALSE(image.isNull()) << c.name;
        // The sources are 16 x 16 pixels and a 10 x 10 view box, so both kinds have to be scaled
        // to the size asked for.
        EXPECT_EQ(image.size(), QSize(40, 40)) << c.name;
        EXPECT_EQ(image.pixelColor(20, 20).rgb(), c.centre.rgb()) << c.name;
    }
    // A default QSize is invalid, with both sides at -1, and gives no image even though the
    // drawing exists.
    EXPECT_TRUE(KitImages::imageNamed("NamedTestDrawn", QSize()).isNull());
}

// In a process of its own, with its picture written as bytes: Qt's image writer, like a
// reader left to guess, loads every image plug-in.
TEST(ImageNamed, ARasterIsReadWithoutLoadingAnImagePlugin)
{
    // A 16 x 16 PNG, opaque green.
    static const char kGreenPng[] =
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x10\x00\x00"
        "\x00\x10\x08\x06\x00\x00\x00\x1f\xf3\xff\x61\x00\x00\x00\x16\x49\x44\x41\x54\x78\xda"
        "\x63\x60\xf8\x4f\x21\x1c\x35\x60\xd4\x80\x51\x03\x86\x8b\x01\x00\x31\xb5\xfe\x10\x32\x08"
        "\xc0\x5d\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
    // In this style the child process starts the test program anew and runs up to this test, so
    // plug-ins loaded by earlier tests in the parent are not present in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code tells which step failed: 4 the picture could not be written, 2 a plug-in was
    // loaded before the lookup, 3 the image is missing or has the wrong colour, 1 the lookup
    // loaded a plug-in, 0 success. The count is taken before as well as after, so that a 1 can be
    // blamed on the lookup. The size written is one less than the array because the literal ends
    // in an extra zero byte.
    EXPECT_EXIT(
        {
            QTemporaryDir dir;
            const QString resources = dir.filePath("Raw.app/Contents/Resources");
            QDir().mkpath(resources);
            QFile png(resources + "/RawGreen.png");
            if (!png.open(QIODevice::WriteOnly) ||
                png.write(kGreenPng, sizeof kGreenPng - 1) != sizeof kGreenPng - 1)
                std::_Exit(4);
            png.close();
            platform::Bundle::setMainBundlePath(dir.filePath("Raw.app"));
            if (loadedImagePlugins() != 0)
                std::_Exit(2);
            const QImage image = KitImages::imageNamed("RawGreen", QSize(16, 16));
            if (image.isNull() || image.pixelColor(8, 8).rgb() != QColor(Qt::green).rgb())
                std::_Exit(3);
            std::_Exit(loadedImagePlugins() == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
