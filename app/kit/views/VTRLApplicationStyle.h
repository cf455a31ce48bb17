#pragma once

#include <QIcon>
#include <QProxyStyle>

// The application's style: the platform's own (the one QApplication would choose), except
// for the tool bar extension icons, which Qt's own styles take from Qt's built-in images.
// Qt reads those through an image reader that is not told their format, and such a reader
// asks every installed image plug-in whether it can read the file: every plug-in, with the
// libraries it needs, is loaded at start-up only because the menu bar makes the button for
// menus that do not fit (seldom shown). This style reads the same images as PNG, by name,
// so that no plug-in is asked. Styles that draw their own icons keep them.
class VTRLApplicationStyle : public QProxyStyle
{
    Q_OBJECT

public:
    VTRLApplicationStyle();

    // Makes a new instance the application's style (QApplication owns it).
    static void install();

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

private:
    // Whether the base style is one of Qt's own, which take the extension icons from Qt's
    // built-in images.
    bool baseUsesBuiltInImages() const;
};
