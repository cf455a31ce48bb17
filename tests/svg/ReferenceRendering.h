#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// Drawing one SVG file three ways, and comparing the pictures: this renderer, Qt's SVG
// module (in process, on the same kind of image) and rsvg-convert (a program of its own).
// Every picture is premultiplied ARGB on a transparent background, antialiased, with the
// document's view box fitted into it.

// This renderer, as a view of that size draws the document; main colour recoloured when
// one is given. Null when the file holds no document.
QImage drawnByRenderer(const QString& path, QSize size, const std::optional<QColor>& mainColor = {});
// Qt's SVG module, keeping the aspect ratio. Null when it cannot read the file.
QImage drawnByQtSvg(const QString& path, QSize size);
// rsvg-convert -w W -h H -a; null (and why in the error) when it fails.
QImage drawnByRsvg(const QString& path, QSize size, QString* error);

// Pixels whose alpha or colour (premultiplied) differs by more than the tolerance in any
// channel, and a picture of where they lie (red on a faint copy of the expected picture).
struct ImageDifference
{
    qsizetype differing = 0;
    qsizetype total = 0;
    QImage picture;

    double percent() const { return total ? 100.0 * double(differing) / double(total) : 0; }
};
// A pixel differs when a channel differs by more than this (of 255).
constexpr int kPixelTolerance = 16;
ImageDifference compareImages(const QImage& actual, const QImage& expected, int tolerance = kPixelTolerance);

// Adds a test failure when more than the budget (per cent of the pixels) differs, and then
// writes the actual, expected and difference pictures into the review folder of that name
// (<file>-<reference>-actual.png ...), saying where.
void expectWithinBudget(const QString& file, const QImage& actual, const QImage& expected,
                        const QString& reference, double budget, const QString& folderName);

// The folder beside the test log where pictures for review and of failures go (made when
// missing): <build>/Testing/Temporary/<name>.
QString reviewFolder(const QString& name);
