// Named images of the application: its icon, raster resources before drawn ones, and
// nothing for a name without a resource.
#include "app/kit/KitImages.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds a small application bundle in a temporary folder and makes it the main bundle, so that
// names resolve against known files. Each file has one flat colour, which tells the tests which
// file an image came from.
class ImageNamedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString contents = m_dir.filePath("Named.app/Contents");
        m_resources = contents + "/Resources";
        QDir().mkpath(m_resources);
        ASSERT_TRUE(platform::PropertyList::writeFile(
            contents + "/Info.plist",
            QVariantMap{{"CFBundleIdentifier", "test.named"}, {"CFBundleIconFile", "NamedTestIcon"}},
            platform::PropertyList::Format::Xml));
        writePng("NamedTestIcon", Qt::red);
        // The same name exists as a green raster and a blue drawing, so the colour of the result
        // shows which of them was preferred.
        writePng("NamedTestBoth", Qt::green);
        writeSvg("NamedTestBoth", "#0000ff");
        writeSvg("NamedTestDrawn", "#0000ff");
        // Set last, when the property list and the images are already on disk.
        platform::Bundle::setMainBundlePath(m_dir.filePath("Named.app"));
    }
    // The main bundle path outlives the fixture, while the folder is deleted with m_dir, so the
    // path must not stay set.
    void TearDown() override { platform::Bundle::setMainBundlePath({}); }

    void writePng(const QString& name, Qt::GlobalColor color)
    {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(color);
        ASSERT_TRUE(image.save(m_resources + "/" + name + ".png"));
    }
    // The rectangle covers the whole view box, so the middle of the image has the fill colour at
    // any size.
    void writeSvg(const QString& name, const char* fill)
    {
        QFile file(m_resources + "/" + name + ".svg");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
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
    // A bare name prefers the raster, while an extension picks the file: "NamedTestBoth.svg" gives
    // blue although the green raster exists.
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
        // The rasters are 16 by 16, so a result of 40 by 40 also shows that they are scaled to the
        // requested size.
        const QImage image = KitImages::imageNamed(c.name, QSize(40, 40));
        if (!c.centre.isValid()) {
            EXPECT_TRUE(image.isNull()) << c.name;
            continue;
        }
        ASSERT_FALSE(image.isNull()) << c.name;
        EXPECT_EQ(image.size(), QSize(40, 40)) << c.name;
        // The centre lies well away from the edges, where smoothing could blend the colour.
        EXPECT_EQ(image.pixelColor(20, 20).rgb(), c.centre.rgb()) << c.name;
    }
    // A default QSize is invalid, and it has to give no image even though the name has a resource.
    EXPECT_TRUE(KitImages::imageNamed("NamedTestDrawn", QSize()).isNull());
}
