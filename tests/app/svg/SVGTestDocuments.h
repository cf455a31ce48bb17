#pragma once

#include "app/svg/SVGData.h"
#include "app/svg/SVGRootGroup.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <memory>
#include <mutex>
#include <optional>

// The lines written to the system log while it lives.
class CapturedLog
{
public:
    CapturedLog();
    ~CapturedLog();
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    QStringList lines() const;

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// A document read from SVG text, through a temporary file as every document is read.
std::shared_ptr<SVGData> documentFromText(const QByteArray& svg);
// The same for the elements given, inside <svg viewBox="0 0 24 24"> with the namespaces.
std::shared_ptr<SVGData> documentWithBody(const QByteArray& body);

// The n-th child of the document's root (n from 0), as the given class; null when there is
// no such child or it is of another class.
template <typename Element>
std::shared_ptr<Element> rootChild(const std::shared_ptr<SVGData>& document, qsizetype n = 0);

// A colour's components as QColor holds them (16 bits each), so that equality is exact:
// "r g b a" with each component in 0..65535.
QString components(const std::optional<QColor>& color);
// The same for components given as fractions of 1.
QString components(double red, double green, double blue, double alpha = 1);

// The document drawn in its own units (one unit a pixel, under the transform) on a
// transparent, premultiplied image of the size.
QImage drawn(const SVGData& document, QSize size = QSize(120, 80), const QTransform& transform = {});

// A pixel as drawn: premultiplied "#AARRGGBB", which reads well in a failure message.
QString pixelAt(const QImage& image, int x, int y);
// The same for a colour with the alpha given in 0..1, premultiplied as a painter draws it.
QString premultiplied(const QColor& color, double alpha = 1);
// Whether two pixels written as above differ in no channel by more than the tolerance.
bool closePixels(const QString& a, const QString& b, int tolerance = 2);
// The smallest rectangle holding every pixel with any alpha; empty when there is none.
QRect inkBounds(const QImage& image);
// The colour of the most opaque pixel, unpremultiplied; invalid when nothing is drawn.
QColor strongestInk(const QImage& image);

template <typename Element>
std::shared_ptr<Element> rootChild(const std::shared_ptr<SVGData>& document, qsizetype n)
{
    if (!document || !document->svgRootGroup())
        return nullptr;
    const auto& children = document->svgRootGroup()->groupObjects();
    if (n < 0 || n >= children.size())
        return nullptr;
    return std::dynamic_pointer_cast<Element>(children[n]);
}
