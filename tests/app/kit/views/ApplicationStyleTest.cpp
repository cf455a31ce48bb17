// The application's style: the extension icons of Qt's own styles, read without asking the
// image plug-ins.
#include "tests/app/fixtures/ImagePlugins.h"

#include "app/kit/views/VTRLApplicationStyle.h"

#include <QApplication>
#include <QImage>
#include <QMenuBar>
#include <QStyleFactory>
#include <QStyleOption>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// Compares the icons the application's style hands out with those of the Qt style beneath it, and
// checks that building a menu bar loads no image plug-in. The extension icons are compared for
// both orientations and both layout directions, at each size the base style offers; one other icon
// is compared at a single size. The plug-in check runs in a child process, which reports its
// result through its exit code.
struct IconCase
{
    const char* name;
    QStyle::StandardPixmap icon;
    Qt::LayoutDirection direction;
};

const IconCase kIconCases[] = {
    {"horizontal", QStyle::SP_ToolBarHorizontalExtensionButton, Qt::LeftToRight},
    {"horizontal right to left", QStyle::SP_ToolBarHorizontalExtensionButton, Qt::RightToLeft},
    {"vertical", QStyle::SP_ToolBarVerticalExtensionButton, Qt::LeftToRight},
    {"vertical right to left", QStyle::SP_ToolBarVerticalExtensionButton, Qt::RightToLeft},
};

} // namespace

TEST(ApplicationStyle, ExtensionIconsAreTheBaseStylesPixelForPixel)
{
    VTRLApplicationStyle style;
    // The expected icons below come from a separate Fusion instance, so the comparison means
    // something only while the style is based on Fusion.
    ASSERT_EQ(style.baseStyle()->name().toLower(), QStringLiteral("fusion"));
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("fusion")));
    for (const IconCase& c : kIconCases) {
        SCOPED_TRACE(c.name);
        QStyleOption option;
        // The direction reaches the style through the option, so each icon is asked for once in
        // each direction.
        option.direction = c.direction;
        const QIcon ours = style.standardIcon(c.icon, &option);
        const QIcon theirs = fusion->standardIcon(c.icon, &option);
        // Without sizes the loop below would compare nothing and the test would pass.
        ASSERT_FALSE(theirs.availableSizes().isEmpty());
        EXPECT_EQ(ours.availableSizes(), theirs.availableSizes());
        for (const QSize& size : theirs.availableSizes()) {
            // Both images are brought to one format first, so that a difference in pixel format
            // alone does not make them unequal.
            const QImage expected = theirs.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
            const QImage actual = ours.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
            EXPECT_EQ(actual, expected) << size.width() << "x" << size.height();
        }
    }
}

TEST(ApplicationStyle, OtherIconsAreTheBaseStyles)
{
    VTRLApplicationStyle style;
    const QIcon ours = style.standardIcon(QStyle::SP_TitleBarCloseButton);
    const QIcon theirs = style.baseStyle()->standardIcon(QStyle::SP_TitleBarCloseButton);
    ASSERT_FALSE(theirs.isNull());
    const QSize size(16, 16);
    EXPECT_EQ(ours.pixmap(size).toImage(), theirs.pixmap(size).toImage());
}

// In a process of its own, so that no earlier test has loaded a plug-in already.
TEST(ApplicationStyle, AMenuBarLoadsNoImagePlugin)
{
    // This style starts the test program afresh for the child; a plain fork would inherit the
    // plug-ins the parent has loaded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 2 means a plug-in was loaded before the style was installed, 3 that the extension
    // icon has no sizes, 1 that the menu bar or the icon loaded a plug-in, and 0 success. _Exit
    // ends the child at once, without running destructors or exit handlers.
    EXPECT_EXIT(
        {
            if (loadedImagePlugins() != 0)
                std::_Exit(2);
            VTRLApplicationStyle::install();
            QMenuBar bar;
            bar.addMenu(QStringLiteral("File"));
            const QIcon extension =
                QApplication::style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
            if (extension.availableSizes().isEmpty())
                std::_Exit(3);
            std::_Exit(loadedImagePlugins() == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
