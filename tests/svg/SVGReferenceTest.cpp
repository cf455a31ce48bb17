// The renderer against two independent rasterisers, on a corpus limited to what this
// renderer and standard SVG draw alike. Whole pictures are compared here (and only here):
// the references are drawn in the same run, never stored.
#include "tests/svg/ReferenceRendering.h"

#include "tests/support/QtPrinters.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

const QSize kSize(256, 256);
// The share of pixels that may differ: Qt's SVG module draws with the same rasteriser,
// rsvg-convert antialiases edges its own way.
constexpr double kQtSvgBudget = 0.5;
constexpr double kRsvgBudget = 2.0;

struct CorpusFile
{
    const char* name;
    // The references it is compared with, and why one is left out.
    bool qtSvg = true;
    bool rsvg = true;
    const char* why = "";
};

// Every file of tests/svg/conformance, with what it is compared with.
const CorpusFile kCorpus[] = {
    {"circle-ellipse.svg"},
    {"colours.svg"},
    {"inheritance.svg"},
    {"joins.svg"},
    {"linear-bounding-box.svg"},
    {"linear-user-space.svg"},
    {"lines-and-caps.svg"},
    {"opacity.svg"},
    {"path-curves.svg"},
    {"path-lines.svg"},
    {"polyline-polygon.svg"},
    {"radial.svg"},
    {"rect.svg"},
    {"solid-colour.svg", true, false, "rsvg-convert does not read solidColor"},
    {"stroke-widths.svg"},
    {"transforms.svg"},
};

QString corpusFolder()
{
    return QStringLiteral(VANTREL_SOURCE_DIR "/tests/svg/conformance");
}

} // namespace

TEST(SVGReference, TheTableListsTheWholeCorpus)
{
    QStringList listed;
    for (const CorpusFile& file : kCorpus)
        listed.append(QString::fromUtf8(file.name));
    const QStringList present =
        QDir(corpusFolder()).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
    EXPECT_EQ(listed, present);
}

TEST(SVGReference, CorpusAgreesWithQtSvgAndRsvg)
{
    for (const CorpusFile& file : kCorpus) {
        const QString path = corpusFolder() + u'/' + QString::fromUtf8(file.name);
        const QImage ours = drawnByRenderer(path, kSize);
        ASSERT_FALSE(ours.isNull()) << file.name;
        if (file.qtSvg)
            expectWithinBudget(path, ours, drawnByQtSvg(path, kSize), QStringLiteral("qtsvg"), kQtSvgBudget,
                               QStringLiteral("svg-reference"));
        if (file.rsvg) {
            QString error;
            const QImage reference = drawnByRsvg(path, kSize, &error);
            ASSERT_FALSE(reference.isNull()) << error.toStdString();
            expectWithinBudget(path, ours, reference, QStringLiteral("rsvg"), kRsvgBudget,
                               QStringLiteral("svg-reference"));
        }
    }
}
