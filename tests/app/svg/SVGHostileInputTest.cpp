// Files made to break the reader: each must end cleanly, without a crash, a hang or a
// sanitizer report, and with what the limits promise.
#include "SVGTestDocuments.h"

#include "QtPrinters.h"

#include "app/svg/SVGGroup.h"
#include "app/svg/SVGPath.h"
#include "app/svg/SVGRect.h"
#include "app/svg/SVGText.h"
#include "app/svg/SVGTextTSpan.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

#include <sys/stat.h>

namespace {

QByteArray repeated(const QByteArray& text, int count)
{
    QByteArray out;
    out.reserve(text.size() * count);
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

// How deep the tree goes below the root (the root's children are at depth 1).
int depthBelow(const SVGStandardElement& element)
{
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

TEST(SVGHostileInput, DeepNestingStopsAtTheLimit)
{
    const struct
    {
        const char* name;
        QByteArray open;
        QByteArray close;
    } cases[] = {
        {"groups", "<g opacity=\"0.99\">", "</g>"},
        {"texts and spans", "<tspan>x", "</tspan>"},
        {"roots", "<svg>", "</svg>"},
        {"mixed", "<g><text><tspan>", "</tspan></text></g>"},
    };
    for (const auto& c : cases) {
        CapturedLog log;
        const QByteArray body =
            repeated(c.open, 10000) + "<rect width=\"1\" height=\"1\"/>" + repeated(c.close, 10000);
        const auto document = documentFromText("<svg>" + body + "<rect width=\"2\" height=\"2\"/></svg>");
        ASSERT_TRUE(document->svgRootGroup()) << c.name;
        EXPECT_LT(depthBelow(*document->svgRootGroup()), kMaxSVGNesting) << c.name;
        EXPECT_EQ(log.lines().size(), 1) << c.name;
        // Walking the tree goes as deep as it is, and copying it too.
        const auto copy = document->copy();
        EXPECT_EQ(depthBelow(*copy->svgRootGroup()), depthBelow(*document->svgRootGroup())) << c.name;
        if (std::string(c.name) == "groups") {
            // What follows the deep part is read again once it has ended.
            const auto last = document->svgRootGroup()->groupObjects().last();
            EXPECT_TRUE(std::dynamic_pointer_cast<SVGRect>(last));
            const SVGStandardElement* deepest = document->svgRootGroup().get();
            while (const auto* group = dynamic_cast<const SVGGroup*>(deepest)) {
                if (group->groupObjects().isEmpty())
                    break;
                deepest = group->groupObjects().first().get();
            }
            EXPECT_GT(deepest->opacityToDraw(), 0.07);
        }
    }
}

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
        if (c.hasRoot) {
            EXPECT_EQ(log.lines().size(), 1) << c.name;
        }
    }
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
    file.close();

    CapturedLog log;
    const QByteArray external = "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [<!ENTITY secret SYSTEM \"" +
                                QUrl::fromLocalFile(secret).toEncoded() +
                                "\">]>\n<svg><title>a&secret;b</title><text>&secret;</text></svg>";
    const auto document = documentFromText(external);
    EXPECT_FALSE(document->title().contains("TOPSECRET"));
    if (const auto text = rootChild<SVGText>(document)) {
        EXPECT_FALSE(text->text().contains("TOPSECRET"));
    }

    // Entities that expand to a billion characters stop at the reader's limit.
    QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [<!ENTITY l0 \"lol\">";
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
    for (int i = 0; i < 100000; ++i)
        d += i % 2 ? " l1 0" : " l0 1";
    const auto document = documentWithBody(R"svg(
        <rect x="1e39" y="nan" width="5" height="inf" rx="1e39"/>
        <rect width="3e38" height="3e38" rx="3e38" transform="scale(1e39) translate(nan, inf) rotate(1e39)"/>
        <circle cx="nan" r="1e39"/>
        <path d="M1e308 1e308 c1e308 1e308 1e308 1e308 1e308 1e308 l1e308 0 L1e400 5"
              transform="matrix(1e39 nan 0 1 0 0) skewX(90)"/>
        <path d="M0 0 Lnan 5"/>
        <path d=")svg" + d + R"svg("/>)svg");
    EXPECT_EQ(log.lines(),
              QStringList{"error = Error Domain=dStringParseError Code=1 \"could not parse n at index 6\""});
    ASSERT_EQ(document->svgRootGroup()->groupObjects().size(), 5);
    for (const auto& element : document->svgRootGroup()->groupObjects()) {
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
    EXPECT_EQ(rect->rect(), QRectF(0, 0, 5, 0));
    const auto longPath = rootChild<SVGPath>(document, 4);
    ASSERT_TRUE(longPath);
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

    SVGData folder(QUrl::fromLocalFile(dir.path()));
    folder.convertPathesFromXmlDoc();
    EXPECT_FALSE(folder.svgRootGroup());
    SVGData remote(QUrl("http://127.0.0.1:9/icon.svg"));
    remote.convertPathesFromXmlDoc();
    EXPECT_FALSE(remote.svgRootGroup());
}
