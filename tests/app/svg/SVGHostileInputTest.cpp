// Files made to break the reader: each must end cleanly, without a crash, a hang or a
// sanitizer report, and with what the limits promise.
#include "tests/app/svg/SVGTestDocuments.h"

#include "tests/support/QtPrinters.h"

#include "app/svg/SVGGroup.h"
#include "app/svg/SVGPath.h"
#include "app/svg/SVGRect.h"
#include "app/svg/SVGText.h"
#include "app/svg/SVGTextTSpan.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray repeated(const QByteArray& text, int count)
{
    // The size is known beforehand, so the buffer is allocated once: 10000 copies of an 18-byte
    // tag reserve 180000 bytes.
    QByteArray out;
    out.reserve(text.size() * count);
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

// How deep the tree goes below the root (the root's children are at depth 1).
int depthBelow(const SVGStandardElement& element)
{
    // A leaf, or a group or text without children, keeps 0; each level above adds one to its
    // deepest child. The recursion itself goes as deep as the tree, so the helper relies on the
    // nesting limit it is used to check.
    int deepest = 0;
    if (const auto* group = dynamic_cast<const SVGGroup*>(&element)) {
        for (const auto& child : group->groupObjects())
            deepest = std::max(deepest, 1 + depthBelow(*child));
    }
    if (const auto* text = dynamic_cast<const SVGText*>(&element)) {
        for (const auto& span : text->tSpanObjects())
            deepest = std::max(deepest, 1 + depthBelow(*span));
    }
    return deepest;
}

} // namespace

// Each case opens its elements 10000 times around a tiny rectangle and closes them again, with a
// second rectangle following in the root. The tree must stay shallower than the limit, and its
// copy must be just as deep.
TEST(SVGHostileInput, DeepNestingStopsAtTheLimit)
{
    const struct
    {
        const char* name;
        // One repetition of the opening tags and, in reverse order, the closing ones. The mixed
        // case opens three elements at a time, so it nests 30000 deep.
        QByteArray open;
        QByteArray close;
    } cases[] = {
        {"groups", "<g opacity=\"0.99\">", "</g>"},
        {"texts and spans", "<tspan>x", "</tspan>"},
        {"roots", "<svg>", "</svg>"},
        {"mixed", "<g><text><tspan>", "</tspan></text></g>"},
    };
    for (const auto& c : cases) {
        // A capture for each case, so the count below covers this document alone.
        CapturedLog log;
        const QByteArray body =
            repeated(c.open, 10000) + "<rect width=\"1\" height=\"1\"/>" + repeated(c.close, 10000);
        const auto document = documentFromText("<svg>" + body + "<rect width=\"2\" height=\"2\"/></svg>");
        ASSERT_TRUE(document->svgRootGroup()) << c.name;
        // The bound is strict: the deepest element lies at most at kMaxSVGNesting - 1 below the
        // root.
        EXPECT_LT(depthBelow(*document->svgRootGroup()), kMaxSVGNesting) << c.name;
        // One message for the whole document, however many thousand elements lie beyond the limit.
        EXPECT_EQ(log.lines().size(), 1) << c.name;
        // Walking the tree goes as deep as it is, and copying it too.
        const auto copy = document->copy();
        EXPECT_EQ(depthBelow(*copy->svgRootGroup()), depthBelow(*document->svgRootGroup())) << c.name;
        // The name is wrapped in a std::string because comparing two char pointers would compare
        // addresses, not text.
        if (std::string(c.name) == "groups") {
            // What follows the deep part is read again once it has ended.
            const auto last = document->svgRootGroup()->groupObjects().last();
            EXPECT_TRUE(std::dynamic_pointer_cast<SVGRect>(last));
            const SVGStandardElement* deepest = document->svgRootGroup().get();
            // Follows the first child down the chain of groups, ending at an element that is no
            // group or at a group left empty by the limit.
            while (const auto* group = dynamic_cast<const SVGGroup*>(deepest)) {
                if (group->groupObjects().isEmpty())
                    break;
                deepest = group->groupObjects().first().get();
            }
            // Each group contributes a factor of 0.99. The product of 264 such factors is about
            // 0.0704 and of 265 about 0.0697, so this holds for a chain of up to 264 of them and
            // fails if an opacity is applied twice per level.
            EXPECT_GT(deepest->opacityToDraw(), 0.07);
        }
    }
}

// What decides is whether the start tag of an svg element was read before the error: input that
// breaks off later still gives a root, while a well-formed file without that element gives none.
TEST(SVGHostileInput, BrokenOrEmptyFilesGiveNoRoot)
{
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool hasRoot;
    } cases[] = {
        {"empty", "", false},
        {"not XML", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR", false},
        {"text", "M0 0 L10 10", false},
        {"unterminated", "<svg><g><rect width=\"1\" height=\"1\"/>", true},
        {"cut in a tag", "<svg><rect width=\"1", true},
        {"no svg element", "<g><rect width=\"1\" height=\"1\"/></g>", false},
    };
    for (const auto& c : cases) {
        CapturedLog log;
        const auto document = documentFromText(c.bytes);
        EXPECT_EQ(bool(document->svgRootGroup()), c.hasRoot) << c.name;
        // The number of messages is only pinned down for files that give a root; for the others
        // this test leaves it open.
        if (c.hasRoot) {
            EXPECT_EQ(log.lines().size(), 1) << c.name;
        }
    }
    // What was read before the input ended stays in the tree: the group that was never closed
    // still holds its rectangle.
    const auto unterminated = documentFromText("<svg><g><rect width=\"1\" height=\"1\"/>");
    EXPECT_EQ(rootChild<SVGGroup>(unterminated)->groupObjects().size(), 1);
}

TEST(SVGHostileInput, EntitiesLoadNothingFromOutside)
{
    QTemporaryDir dir;
    const QString secret = dir.filePath("secret.txt");
    QFile file(secret);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("TOPSECRET");
    // Closing writes the marker out to the file. Were it still in the buffer, a reader that did
    // load the entity would find nothing and the checks below would pass for the wrong reason.
    file.close();

    CapturedLog log;
    // The entity is used both in the title and in a text, as each takes its characters into a
    // different place of the document.
    const QByteArray external = "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [<!ENTITY secret SYSTEM \"" +
                                QUrl::fromLocalFile(secret).toEncoded() +
                                "\">]>\n<svg><title>a&secret;b</title><text>&secret;</text></svg>";
    const auto document = documentFromText(external);
    EXPECT_FALSE(document->title().contains("TOPSECRET"));
    // The text element may be absent, for instance when reading ended at the entity before it;
    // then there is nothing that could have leaked.
    if (const auto text = rootChild<SVGText>(document)) {
        EXPECT_FALSE(text->text().contains("TOPSECRET"));
    }

    // Entities that expand to a billion characters stop at the reader's limit.
    QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [<!ENTITY l0 \"lol\">";
    // Each entity names the one before it ten times: l1 expands to 30 characters, l2 to 300, and
    // l9 to 3 × 10^9.
    for (int i = 1; i < 10; ++i)
        laughs += QStringLiteral("<!ENTITY l%1 \"%2\">")
                      .arg(i)
                      .arg(QStringLiteral("&l%1;").arg(i - 1).repeated(10))
                      .toUtf8();
    laughs += "]>\n<svg><title>&l9;</title></svg>";
    const auto bomb = documentFromText(laughs);
    EXPECT_LT(bomb->title().size(), 100000);
}

TEST(SVGHostileInput, HugeNumbersAndLongPaths)
{
    CapturedLog log;
    QByteArray d = "M0 0";
    // A staircase of alternating unit steps, first down and then right: 50000 of each, ending at
    // (50000, 50000).
    for (int i = 0; i < 100000; ++i)
        d += i % 2 ? " l1 0" : " l0 1";
    // The numbers sit around the limits of the floating-point types: 3e38 still fits a float and
    // 1e39 does not, 1e308 fits a double but overflows when added up as relative coordinates, and
    // 1e400 fits neither.
    const auto document = documentWithBody(R"svg(
        <rect x="1e39" y="nan" width="5" height="inf" rx="1e39"/>
        <rect width="3e38" height="3e38" rx="3e38" transform="scale(1e39) translate(nan, inf) rotate(1e39)"/>
        <circle cx="nan" r="1e39"/>
        <path d="M1e308 1e308 c1e308 1e308 1e308 1e308 1e308 1e308 l1e308 0 L1e400 5"
              transform="matrix(1e39 nan 0 1 0 0) skewX(90)"/>
        <path d="M0 0 Lnan 5"/>
        <path d=")svg" + d + R"svg("/>)svg");
    // The only message comes from the path "M0 0 Lnan 5", where the n stands at index 6 counted
    // from 0. The overflowing numbers are handled without one.
    EXPECT_EQ(log.lines(),
              QStringList{"error = Error Domain=dStringParseError Code=1 \"could not parse n at index 6\""});
    // An element with unusable numbers keeps its place among the children, which the lookups by
    // index further down rely on.
    ASSERT_EQ(document->svgRootGroup()->groupObjects().size(), 5);
    for (const auto& element : document->svgRootGroup()->groupObjects()) {
        // Builds the outline from the numbers as read, so that the segments checked below include
        // whatever the building computes, not just the parsed values.
        element->newCachedPath();
        const QTransform t = element->transform();
        for (double v : {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()})
            EXPECT_TRUE(std::isfinite(v));
        if (element->cachedPath()) {
            for (const SVGPathBuilder::Segment& s : element->cachedPath()->segments()) {
                for (const QPointF& p : s.points)
                    EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
            }
        }
    }
    const auto rect = rootChild<SVGRect>(document, 0);
    ASSERT_TRUE(rect);
    // Only the width of 5 is usable; the 1e39, the nan and the inf each end up as 0.
    EXPECT_EQ(rect->rect(), QRectF(0, 0, 5, 0));
    const auto longPath = rootChild<SVGPath>(document, 4);
    ASSERT_TRUE(longPath);
    // The 100000 lines and the initial move.
    EXPECT_EQ(longPath->path()->segments().size(), 100001);
    EXPECT_EQ(longPath->boundingBox(), QRectF(0, 0, 50000, 50000));
}

TEST(SVGHostileInput, FilesThatAreNotReadAtAll)
{
    QTemporaryDir dir;
    CapturedLog log;
    // Larger than the limit.
    const QString large = dir.filePath("large.svg");
    QFile file(large);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<svg><title>large</title>");
    // Nine blocks of 1 MiB of blanks in an otherwise well-formed file, so that its size is the
    // only reason to refuse it.
    const QByteArray filler(1024 * 1024, ' ');
    for (int i = 0; i < 9; ++i)
        file.write(filler);
    file.write("</svg>");
    file.close();
    SVGData document(QUrl::fromLocalFile(large));
    document.convertPathesFromXmlDoc();
    EXPECT_FALSE(document.svgRootGroup());
    EXPECT_EQ(log.lines().size(), 1);

    // A pipe would wait for a writer for ever.
    const QString pipe = dir.filePath("pipe.svg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    SVGData fromPipe(QUrl::fromLocalFile(pipe));
    fromPipe.convertPathesFromXmlDoc();
    EXPECT_FALSE(fromPipe.svgRootGroup());

    // A folder and a web address give no root either; neither is a regular local file.
    SVGData folder(QUrl::fromLocalFile(dir.path()));
    folder.convertPathesFromXmlDoc();
    EXPECT_FALSE(folder.svgRootGroup());
    SVGData remote(QUrl("http://127.0.0.1:9/icon.svg"));
    remote.convertPathesFromXmlDoc();
    EXPECT_FALSE(remote.svgRootGroup());
}

namespace {

// The peak resident memory (KiB) of one run of the probe drawing the file onto 512 × 512
// pixels, each in a process of its own so that one peak does not hide the next; -1 when it
// did not end well.
long peakKiBDrawing(const QString& file)
{
    const QByteArray program = QByteArrayLiteral(VANTREL_BIN_DIR "/vantrel-probe");
    // The argument array holds bare pointers into these byte arrays, so they have to live until
    // the process has been spawned.
    const QByteArray path = QFile::encodeName(file);
    const QByteArray out = path + ".png";
    const char* const arguments[] = {
        program.constData(), "svg-render", path.constData(), out.constData(), "512", "512", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The probe's standard output is dropped to keep it out of the test's own; its error output
    // still shows.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.constData(), &actions, nullptr,
                                    const_cast<char* const*>(arguments), environ);
    // Released before the result is looked at, so that the early return leaks nothing.
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    struct rusage usage
    {};
    // wait4 reports the usage of this one child, whereas getrusage would give the largest of all
    // children so far. Death by a signal and a non-zero exit code both count as failure.
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

QByteArray textUnder(const QByteArray& transform)
{
    // The text is the same each time, so two files differ only in the transform of the group.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\"><g transform=\"" + transform +
           "\"><text>abcdefghij</text></g></svg>";
}

// The fastest of a few drawings of the document onto 512 × 512 pixels, in nanoseconds.
qint64 fastestDrawing(const SVGData& document)
{
    qint64 fastest = std::numeric_limits<qint64>::max();
    // Other load on the machine can only make a run slower, so the minimum is the steadiest
    // measure.
    for (int run = 0; run < 5; ++run) {
        QImage image(512, 512, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QElapsedTimer timer;
        timer.start();
        {
            // The painter ends with this block, before the clock is read, so work it put off until
            // then is counted. Creating and clearing the image is not.
            QPainter painter(&image);
            document.drawInCGContext(painter);
        }
        fastest = std::min(fastest, timer.nsecsElapsed());
    }
    return fastest;
}

} // namespace

TEST(SVGHostileInput, TextUnderFlatOrHugeTransformsCostsLittleMemory)
{
    // Each would rasterise glyph images of tens of megabytes per letter.
    const QByteArray transforms[] = {
        "matrix(600 1400 0 0 0 0)",
        "matrix(600 1400 0 0.0001 0 0)",
        "matrix(600 1400 300 700.001 0 0)",
        "matrix(0 0 1400 600 0 0)",
        "scale(2000 0.0001)",
        "scale(0.00001 3000)",
        "rotate(30) scale(1500 0.001)",
        "skewX(89.9999)",
        "matrix(1000 1000 1000 1000.0001 0 0)",
        "matrix(-900 -1300 0.0002 0 0 0)",
        "scale(10000 1) scale(1 0.0001)",
        "scale(400)",
    };
    // The extra memory allowed over drawing ordinary text: 64 MiB.
    constexpr long kAllowedKiB = 64 * 1024;
    QTemporaryDir dir;
    const QString ordinary = dir.filePath("ordinary.svg");
    QFile ordinaryFile(ordinary);
    ASSERT_TRUE(ordinaryFile.open(QIODevice::WriteOnly));
    ordinaryFile.write(textUnder("translate(10 40)"));
    ordinaryFile.close();
    // The baseline holds what any drawing needs, such as the libraries, the font and the image,
    // and is subtracted from each peak below.
    const long idle = peakKiBDrawing(ordinary);
    ASSERT_GT(idle, 0) << "the probe draws ordinary text";
    int index = 0;
    for (const QByteArray& transform : transforms) {
        const QString hostile = dir.filePath(QStringLiteral("%1.svg").arg(index++));
        QFile file(hostile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(textUnder(transform));
        file.close();
        const long peak = peakKiBDrawing(hostile);
        // A failed run returns -1, which would otherwise pass the comparison below as a very small
        // peak.
        ASSERT_GT(peak, 0) << transform.constData();
        EXPECT_LT(peak - idle, kAllowedKiB)
            << transform.constData() << ": " << peak << " KiB, ordinary text " << idle << " KiB";
    }
}

// The huge slanted edges span 1.2 million rows and the ordinary ones 1040, so a renderer walking
// every row would do over a thousand times the work. Comparing two timings from the same machine
// avoids a fixed time limit.
TEST(SVGHostileInput, ShapesFarBeyondTheViewCostNoMoreThanOrdinaryOnes)
{
    // Slanted edges a million pixels long: the drawing library walks every scan line of them.
    // Each is weighed against the same shape a little taller than the view, which covers
    // about as many of its pixels.
    const struct
    {
        const char* name;
        QByteArray huge;
        QByteArray ordinary;
    } cases[] = {
        {"filled polygons", R"(<polygon points="0,256 512,-600000 256,600000 100,-600000 400,600000"/>)",
         R"(<polygon points="0,256 512,-264 256,776 100,-264 400,776"/>)"},
        {"stroked polygons",
         R"(<polygon points="0,256 512,-600000 256,600000" fill="none" stroke="red" stroke-width="3"/>)",
         R"(<polygon points="0,256 512,-264 256,776" fill="none" stroke="red" stroke-width="3"/>)"},
        {"lines", R"(<line x1="0" y1="-600000" x2="256" y2="600000" stroke="red" stroke-width="3"/>)",
         R"(<line x1="0" y1="-264" x2="256" y2="776" stroke="red" stroke-width="3"/>)"},
        {"circles", R"(<circle cx="0" cy="0" r="600000"/>)", R"(<circle cx="0" cy="0" r="800"/>)"},
    };
    for (const auto& c : cases) {
        auto document = [](const QByteArray& shape) {
            QByteArray body = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"512\" height=\"512\">";
            // Ten copies make the time measured large against the timer's own noise.
            for (int i = 0; i < 10; ++i)
                body += shape;
            return documentFromText(body + "</svg>");
        };
        const auto huge = document(c.huge);
        const auto ordinary = document(c.ordinary);
        // Without a root there would be nothing to draw, and two empty drawings could pass as
        // equally fast.
        ASSERT_TRUE(huge->svgRootGroup() && ordinary->svgRootGroup()) << c.name;
        const qint64 hugeTime = fastestDrawing(*huge);
        const qint64 ordinaryTime = fastestDrawing(*ordinary);
        // The factor of 3 leaves room for clipping and noise: if the ordinary shapes take 2 ms,
        // the huge ones may take 6 ms.
        EXPECT_LE(double(hugeTime), 3.0 * double(ordinaryTime))
            << c.name << ": " << hugeTime / 1000 << " µs, ordinary ones " << ordinaryTime / 1000 << " µs";
    }
}
