#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>

// PNG data of an image of one colour (a data URI's image, an icon a server sends).
QByteArray pngOf(const QColor& color, QSize size = QSize(4, 4));
