// The transformers that give images, and the transformers by class name.
#include "app/kit/drawing/ValueTransformers.h"
#include "app/kit/drawing/VTRLIconValueTransformer.h"
#include "core/model/VTRLPath.h"

#include <QImage>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs the icon transformer on an image, a path and an icon, then looks transformers up by class
// name and calls one of them. pathAt wraps a path object in the variant form that the transformers
// take as input.
QVariant pathAt(const QString& url)
{
    auto path = std::make_shared<VTRLPath>();
    path->setURL(QUrl::fromLocalFile(url));
    return VTRLModelObject::variant(path);
}

} // namespace

TEST(IconValueTransformer, ImagesOfImagesIconsAndPaths)
{
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    EXPECT_EQ(VTRLIconValueTransformer::transformedValue(image).value<QImage>(), image);
    EXPECT_FALSE(VTRLIconValueTransformer::transformedValue(pathAt("/tmp")).isValid())
        << "a path without an icon";
    // A default-made icon still gives a variant to read from, but the image inside it is null,
    // unlike the path and the string, which give an invalid variant.
    auto emptyIcon = std::make_shared<VTRLIcon>();
    const QVariant iconImage = VTRLIconValueTransformer::transformedValue(QVariant::fromValue(emptyIcon));
    EXPECT_TRUE(iconImage.value<QImage>().isNull()) << "an icon without a cache has no image";
    EXPECT_FALSE(VTRLIconValueTransformer::transformedValue(QVariant(QStringLiteral("x"))).isValid());
}

TEST(ValueTransformers, TransformersAreFoundByClassName)
{
    for (const char* name :
         {"VTRLSizeValueTransformer", "VTRLPathSizeAndCreationDateValueTransformer",
          "VTRLPathSizeAndModificationDateValueTransformer", "VTRLLocationValueTransformer",
          "VTRLPathValueTransformer", "VTRLVolumeSizeValueTransformer", "VTRLFileCountValueTransformer",
          "VTRLIconValueTransformer"})
        EXPECT_TRUE(bool(ValueTransformers::named(QString::fromLatin1(name)))) << name;
    // An unknown name gives an empty callable, so callers can test the result before they call it.
    EXPECT_FALSE(bool(ValueTransformers::named("NSNegateBoolean")));
    // The lookup returns the function itself, called here at once; an invalid size comes out as
    // the placeholder text.
    EXPECT_EQ(ValueTransformers::named("VTRLSizeValueTransformer")(QVariant()).toString(), "---");
}
