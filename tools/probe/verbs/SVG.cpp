/*
 * Adds two command-line verbs over the application's SVG reader and renderer. Both refuse an
 * unreadable file first, then parse it into an SVGData while log messages go to standard error,
 * and give up when no root group results. The dump verb walks the element tree recursively from
 * that root and writes one JSON line per element, then one for the document. The render verb
 * checks its arguments before it touches the file, draws the parsed document onto an in-memory
 * image and reports only once the PNG is written. The objects at namespace scope tie each verb's
 * name and usage text to its function.
 */
#include "tools/probe/JsonLines.h"
#include "tools/probe/PngFile.h"
#include "tools/probe/Probe.h"

#include "app/svg/SVGCircle.h"
#include "app/svg/SVGData.h"
#include "app/svg/SVGEllipse.h"
#include "app/svg/SVGImage.h"
#include "app/svg/SVGLine.h"
#include "app/svg/SVGPath.h"
#include "app/svg/SVGPolygon.h"
#include "app/svg/SVGPolyline.h"
#include "app/svg/SVGRect.h"
#include "app/svg/SVGRootGroup.h"
#include "app/svg/SVGText.h"
#include "app/svg/SVGTextTSpan.h"

#include "platform/system/SystemLog.h"

#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QRegularExpression>

#include <cstdio>

namespace {

// A dynamic_cast to a base class also succeeds for objects of derived classes, so a derived class
// has to be tested above its base, or it would be reported under the base's name. An element
// matching none of the tests gets the general name at the end.
QString className(const SVGStandardElement& e)
{
    if (dynamic_cast<const SVGRootGroup*>(&e))
        return QStringLiteral("SVGRootGroup");
    if (dynamic_cast<const SVGGroup*>(&e))
        return QStringLiteral("SVGGroup");
    if (dynamic_cast<const SVGTextTSpan*>(&e))
        return QStringLiteral("SVGTextTSpan");
    if (dynamic_cast<const SVGText*>(&e))
        return QStringLiteral("SVGText");
    if (dynamic_cast<const SVGPath*>(&e))
        return QStringLiteral("SVGPath");
    if (dynamic_cast<const SVGRect*>(&e))
        return QStringLiteral("SVGRect");
    if (dynamic_cast<const SVGCircle*>(&e))
        return QStringLiteral("SVGCircle");
    if (dynamic_cast<const SVGEllipse*>(&e))
        return QStringLiteral("SVGEllipse");
    if (dynamic_cast<const SVGLine*>(&e))
        return QStringLiteral("SVGLine");
    if (dynamic_cast<const SVGPolyline*>(&e))
        return QStringLiteral("SVGPolyline");
    if (dynamic_cast<const SVGPolygon*>(&e))
        return QStringLiteral("SVGPolygon");
    if (dynamic_cast<const SVGImage*>(&e))
        return QStringLiteral("SVGImage");
    return QStringLiteral("SVGStandardElement");
}

// "none", a reference "url(#id)" or the colour as #AARRGGBB.
QString paint(bool forbidden, const QString& url, const std::optional<QColor>& color)
{
    // The order sets the precedence: a forbidden paint hides both a reference and a colour, and a
    // reference hides a colour. With the reference "grad1" and a red colour, the result is
    // "url(#grad1)".
    if (forbidden)
        return QStringLiteral("none");
    if (!url.isEmpty())
        return QStringLiteral("url(#%1)").arg(url);
    // An unset colour gives the same text as a forbidden paint, so the output does not tell the
    // two apart.
    if (!color)
        return QStringLiteral("none");
    // HexArgb puts the alpha first and yields lower-case digits, so opaque red comes out as
    // "#ffff0000" and is printed as "#FFFF0000".
    return color->name(QColor::HexArgb).toUpper();
}

QJsonArray numbers(std::initializer_list<double> values)
{
    QJsonArray array;
    for (double v : values)
        array.append(v);
    return array;
}

QJsonArray rectangle(const QRectF& r)
{
    return numbers({r.x(), r.y(), r.width(), r.height()});
}

// Reads the document; the renderer's log lines go to standard error, one JSON object each.
void readLoggingToStandardError(SVGData& document)
{
    platform::setSystemLogSink([](const QString& message) {
        // Compact JSON escapes line breaks inside the message, so one message stays one line
        // however it was written.
        const QByteArray line =
            QJsonDocument(QJsonObject{{QStringLiteral("log"), message}}).toJson(QJsonDocument::Compact);
        std::fprintf(stderr, "%s\n", line.constData());
        std::fflush(stderr);
    });
    document.convertPathesFromXmlDoc();
    // The sink is set for the parse alone; messages logged later, such as while drawing, do not
    // pass through the function above.
    platform::setSystemLogSink({});
}

// Appends the element's own line before it visits the children, so the tree can be rebuilt from
// the flat output: an element's parent is the nearest earlier line whose depth is one less. The
// element is not const because a missing cached path is built on it here.
void dumpElement(probe::JsonLines& out, SVGStandardElement& e, int depth)
{
    // Indexed by the style numbers, which are clamped to 0..2 first so that a stray value cannot
    // read past the tables: 5 gives "square" and -1 gives "butt" for a cap.
    static const char* const kCaps[] = {"butt", "round", "square"};
    static const char* const kJoins[] = {"miter", "round", "bevel"};
    const QTransform t = e.transform();
    // An element with no stroke width is shown with 1.0. The transform's six numbers are in the
    // order of SVG's matrix(a b c d e f), so a plain shift by 10 and 20 reads [1, 0, 0, 1, 10,
    // 20].
    QJsonObject line{
        {QStringLiteral("class"), className(e)},
        {QStringLiteral("depth"), depth},
        {QStringLiteral("fill"), paint(e.fillForbidden(), e.fillURL(), e.fillColor())},
        {QStringLiteral("stroke"), paint(e.strokeForbidden(), e.strokeURL(), e.strokeColor())},
        {QStringLiteral("fillOpacity"), e.fillOpacity()},
        {QStringLiteral("strokeOpacity"), e.strokeOpacity()},
        {QStringLiteral("opacityToDraw"), e.opacityToDraw()},
        {QStringLiteral("width"), e.strokeWidth().value_or(1.0)},
        {QStringLiteral("cap"), QString::fromLatin1(kCaps[std::clamp(e.lineCapStyle(), 0, 2)])},
        {QStringLiteral("join"), QString::fromLatin1(kJoins[std::clamp(e.lineJoinStyle(), 0, 2)])},
        {QStringLiteral("transform"), numbers({t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()})},
        {QStringLiteral("boundingBox"), rectangle(e.boundingBox())},
    };
    if (!e.cachedPath())
        e.newCachedPath();
    // A line's path is built from its two end points and takes precedence over the cached path.
    // Other elements use the cached one, and if that is still null after the attempt to build it,
    // the "path" key is left out.
    if (const auto* lineElement = dynamic_cast<const SVGLine*>(&e)) {
        SVGPathBuilder segment;
        segment.addLines({lineElement->startPoint(), lineElement->endPoint()});
        line.insert(QStringLiteral("path"), segment.segmentsString());
    } else if (e.cachedPath()) {
        line.insert(QStringLiteral("path"), e.cachedPath()->segmentsString());
    }
    if (const auto* image = dynamic_cast<const SVGImage*>(&e)) {
        line.insert(QStringLiteral("box"),
                    numbers({image->x(), image->y(), image->width(), image->height()}));
        line.insert(QStringLiteral("href"), image->xlink_href());
    }
    const auto* text = dynamic_cast<const SVGText*>(&e);
    if (text)
        line.insert(QStringLiteral("text"), text->text());
    out.append(line);

    // Drawing order: a group's children in turn, a text before its spans.
    if (auto* group = dynamic_cast<SVGGroup*>(&e)) {
        for (const auto& child : group->groupObjects())
            dumpElement(out, *child, depth + 1);
    } else if (text) {
        for (const auto& span : text->tSpanObjects())
            dumpElement(out, *span, depth + 1);
    }
}

// svg-dump FILE: one line per element of the document in drawing order, then one line
// for the document; the renderer's log lines go to standard error.
int runSvgDump(const QStringList& args)
{
    if (args.size() != 1)
        return probe::usage("svg-dump");
    const QString path = probe::fileURL(args[0]).toLocalFile();
    const QString unreadable = probe::unreadableReason(path);
    // An empty reason means that the file can be read.
    if (!unreadable.isEmpty())
        return probe::failed(unreadable, path);

    SVGData document(QUrl::fromLocalFile(path));
    readLoggingToStandardError(document);

    const std::shared_ptr<SVGRootGroup> root = document.svgRootGroup();
    if (!root)
        return probe::failed(QStringLiteral("no svg element read"), path);
    probe::JsonLines out;
    dumpElement(out, *root, 0);
    // The closing line carries neither "class" nor "depth", which sets it apart from the element
    // lines. A null title becomes JSON null, while an empty one that is not null stays an empty
    // string.
    out.append(
        {{QStringLiteral("viewBox"), rectangle(document.viewBox())},
         {QStringLiteral("width"), root->width()},
         {QStringLiteral("height"), root->height()},
         {QStringLiteral("title"), document.title().isNull() ? QJsonValue() : QJsonValue(document.title())}});
    return probe::kDone;
}

probe::Registration svgDump{"svg-dump", "svg-dump FILE", &runSvgDump};

// The largest side of an image svg-render makes (a quarter of a GiB at most).
constexpr int kMaxRenderSide = 8192;

// svg-render FILE OUT.png WIDTH HEIGHT [#RRGGBB]: the document drawn as a view of that size
// draws it (scaled to fit, centred) on a transparent image, after recolouring its
// "main_color" when a colour is given, written as a PNG; then one line (file, out, width,
// height). Like every verb: {"error"} and status 2 for arguments it cannot use, status 1
// for a file it cannot read or write.
int runSvgRender(const QStringList& args)
{
    if (args.size() < 4 || args.size() > 5)
        return probe::usage("svg-render");
    bool widthOk = false;
    bool heightOk = false;
    const int width = args[2].toInt(&widthOk);
    const int height = args[3].toInt(&heightOk);
    // toInt also clears its flag for text such as "12.5" and for numbers too large for an int, so
    // the range test only has to deal with real whole numbers.
    if (!widthOk || !heightOk || width < 1 || height < 1 || width > kMaxRenderSide || height > kMaxRenderSide)
        return probe::fail(
            QStringLiteral("WIDTH and HEIGHT must be whole numbers from 1 to %1").arg(kMaxRenderSide));
    std::optional<QColor> mainColor;
    if (args.size() == 5) {
        // QColor would also take colour names and other digit counts; the pattern narrows the
        // input to exactly six hex digits.
        static const QRegularExpression kHexColor(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
        if (!kHexColor.match(args[4]).hasMatch())
            return probe::fail(QStringLiteral("the colour must be written #RRGGBB"));
        mainColor = QColor(args[4]);
    }
    const QString path = probe::fileURL(args[0]).toLocalFile();
    const QString out = QFileInfo(args[1]).absoluteFilePath();
    const QString unreadable = probe::unreadableReason(path);
    if (!unreadable.isEmpty())
        return probe::failed(unreadable, path);

    SVGData document(QUrl::fromLocalFile(path));
    readLoggingToStandardError(document);
    if (!document.svgRootGroup())
        return probe::failed(QStringLiteral("no svg element read"), path);
    if (mainColor)
        document.setMainColor(mainColor);

    // At four bytes a pixel, the largest allowed image takes 8192 x 8192 x 4 = 268,435,456 bytes.
    // QImage signals a failed allocation by being null.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return probe::failed(QStringLiteral("no memory for the image"));
    // A new QImage holds uninitialised pixels, so whatever the drawing leaves uncovered would
    // otherwise be garbage.
    image.fill(Qt::transparent);
    {
        // The inner block destroys the painter, and so ends painting, before the image is handed
        // to the PNG writer.
        QPainter painter(&image);
        drawSVGInBounds(painter, &document, QRectF(0, 0, width, height), true);
    }
    const QString notWritten = probe::writePngFile(image, out);
    if (!notWritten.isEmpty())
        return probe::failed(notWritten, out);
    probe::printJson({{QStringLiteral("file"), path},
                      {QStringLiteral("out"), out},
                      {QStringLiteral("width"), width},
                      {QStringLiteral("height"), height}});
    return probe::kDone;
}

probe::Registration svgRender{"svg-render", "svg-render FILE OUT.png WIDTH HEIGHT [#RRGGBB]", &runSvgRender,
                              probe::Ending::Immediate};

} // namespace
