#pragma once

#include <QFont>
#include <QString>

#include <optional>

// Fonts by the names that the interface asks for. One point of the interface is one
// logical pixel, so sizes are pixel sizes: a point size would draw a third larger on a
// 96-dpi screen. Sizes are rounded to whole pixels, at least 1. Needs a QGuiApplication.
namespace platform {

// "Helvetica" and "Helvetica Neue" give Nimbus Sans, "Helvetica Light" Nimbus Sans asked
// at the light weight (the installed family has no light face, so its regular face is
// drawn) and "Helvetica Bold" Nimbus Sans Bold. Any other name gives the installed family
// of that name, compared without regard to case. Nothing when no such family is
// installed.
std::optional<QFont> fontNamed(const QString& name, double points);

// The desktop's general font at the size.
QFont systemFont(double points);

} // namespace platform
