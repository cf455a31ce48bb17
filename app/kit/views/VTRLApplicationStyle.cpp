#include "app/kit/views/VTRLApplicationStyle.h"

#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QStyleOption>

#include <array>

namespace {

// Where Qt keeps the images of its common style.
constexpr char kImageFolder[] = ":/qt-project.org/styles/commonstyle/images/";

// The extension button's images, one a size, as Qt's own styles list them.
constexpr std::array<const char*, 3> kHorizontal = {"toolbar-ext-h-8", "toolbar-ext-h-16",
                                                    "toolbar-ext-h-32"};
constexpr std::array<const char*, 3> kHorizontalRightToLeft = {"toolbar-ext-h-rtl-8", "toolbar-ext-h-rtl-16",
                                                               "toolbar-ext-h-rtl-32"};
constexpr std::array<const char*, 3> kVertical = {"toolbar-ext-v-5", "toolbar-ext-v-10", "toolbar-ext-v-20"};

QIcon iconOfImages(const std::array<const char*, 3>& names)
{
    QIcon icon;
    for (const char* name : names) {
        // The format is named and nothing is guessed, so the reader is Qt's own PNG reader.
        QImageReader reader(QLatin1String(kImageFolder) + QLatin1String(name) + QLatin1String(".png"), "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (image.isNull())
            return {};
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace

VTRLApplicationStyle::VTRLApplicationStyle() = default;

void VTRLApplicationStyle::install()
{
    QApplication::setStyle(new VTRLApplicationStyle());
}

QIcon VTRLApplicationStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                         const QWidget* widget) const
{
    if ((standardIcon == SP_ToolBarHorizontalExtensionButton ||
         standardIcon == SP_ToolBarVerticalExtensionButton) &&
        baseUsesBuiltInImages()) {
        // The direction as Qt's own styles take it: the option's, else the application's.
        const bool rightToLeft = option ? option->direction == Qt::RightToLeft
                                        : QGuiApplication::layoutDirection() == Qt::RightToLeft;
        const QIcon icon = iconOfImages(standardIcon == SP_ToolBarVerticalExtensionButton ? kVertical
                                        : rightToLeft ? kHorizontalRightToLeft
                                                      : kHorizontal);
        if (!icon.isNull())
            return icon;
    }
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

bool VTRLApplicationStyle::baseUsesBuiltInImages() const
{
    const QString name = baseStyle()->name();
    return name.compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("windows"), Qt::CaseInsensitive) == 0;
}
