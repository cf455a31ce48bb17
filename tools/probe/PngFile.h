#pragma once

#include <QImage>
#include <QString>

namespace probe {

// Writes an image as a PNG file (8-bit RGBA, not interlaced) without Qt's image I/O, whose
// writer loads every image-format plugin to ask whether one writes PNG better, even when
// told the format: for a command that draws one picture that costs more than the drawing.
// The file at path is replaced; answers an empty text when it was written and closed,
// else why not, in the system's words. A null image writes nothing.
QString writePngFile(const QImage& image, const QString& path);

} // namespace probe
