/*
 * Reads an SVG file with a stream reader, builds its element tree and draws it.
 * convertPathesFromXmlDoc must run first: it turns the reader's tokens into calls of the parser
 * methods, which add shapes and definitions to the innermost open group. Two stacks steer this,
 * one of open groups and one of open texts and other named elements, beside the gradient that is
 * being filled. The root group outlives the reading and serves the getters, copying and drawing;
 * without it they give empty results or do nothing.
 */
#include "app/svg/SVGData.h"

#include "app/svg/SVGCache.h"
#include "app/svg/SVGCircle.h"
#include "app/svg/SVGEllipse.h"
#include "app/svg/SVGImage.h"
#include "app/svg/SVGLine.h"
#include "app/svg/SVGLinearGradient.h"
#include "app/svg/SVGPath.h"
#include "app/svg/SVGPolygon.h"
#include "app/svg/SVGPolyline.h"
#include "app/svg/SVGRadialGradient.h"
#include "app/svg/SVGRect.h"
#include "app/svg/SVGRootGroup.h"
#include "app/svg/SVGSolidColor.h"
#include "app/svg/SVGStop.h"
#include "app/svg/SVGText.h"
#include "app/svg/SVGTextTSpan.h"

#include "platform/fs/FileContents.h"
#include "platform/system/SystemLog.h"

#include <QFileInfo>
#include <QPainter>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

// A new element read from the attributes, or null when it cannot be used.
template <typename Element> std::shared_ptr<Element> parsed(const SVGAttributeMap& attributes)
{
    auto element = std::make_shared<Element>();
    return element->parseSVGElement(attributes) ? element : nullptr;
}

// Copies the names and values, because the reader's views last only until its next token, while an
// "svg" element's map is kept.
SVGAttributeMap attributesOf(const QXmlStreamReader& reader)
{
    SVGAttributeMap map;
    const QXmlStreamAttributes attributes = reader.attributes();
    map.reserve(attributes.size());
    for (const QXmlStreamAttribute& attribute : attributes)
        map.insert(attribute.qualifiedName().toString(), attribute.value().toString());
    return map;
}

} // namespace

std::shared_ptr<SVGData> SVGData::svgNamed(const QString& name)
{
    return SVGCache::sharedSVGCache().svgNamed(name);
}

std::shared_ptr<SVGData> SVGData::svgAtURL(const QUrl& url)
{
    return SVGCache::sharedSVGCache().svgAtURL(url);
}

SVGData::SVGData(const QUrl& fileURL) : m_fileURL(fileURL) {}

SVGData::~SVGData() = default;

void SVGData::convertPathesFromXmlDoc()
{
    m_svgElement.clear();
    if (m_fileURL.isEmpty() || !m_fileURL.isLocalFile())
        return;
    // Only a regular file: reading a pipe or a device could wait for ever.
    const QString path = m_fileURL.toLocalFile();
    const std::optional<QByteArray> bytes = platform::readFileUpTo(path, kMaxSVGFileBytes);
    if (!bytes) {
        const QFileInfo info(path);
        if (info.isFile() && info.size() > kMaxSVGFileBytes) {
            platform::systemLog(QStringLiteral("SVG file not read, larger than %1 bytes: %2")
                                    .arg(kMaxSVGFileBytes)
                                    .arg(path));
        }
        return;
    }

    // The reader resolves no external entity and loads no DTD; it keeps its limit on
    // the expansion of internal entities.
    QXmlStreamReader reader(*bytes);
    // Names then arrive as written, "xlink:href" with its prefix, and a prefix that was never
    // declared is no error.
    reader.setNamespaceProcessing(false);
    parserDidStartDocument();
    // A syntax error also ends this loop; what was built up to that point stays, so a damaged file
    // may still draw in part.
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            parserDidStartElement(reader.qualifiedName(), attributesOf(reader));
            break;
        case QXmlStreamReader::EndElement:
            parserDidEndElement(reader.qualifiedName());
            break;
        case QXmlStreamReader::Characters:
            parserFoundCharacters(reader.text());
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        parserParseErrorOccurred(reader);

    // The reading state means nothing afterwards.
    m_currentGroups.clear();
    m_currentElementNames.clear();
    m_currentLinearGradient.reset();
    m_currentRadialGradient.reset();
    m_openTexts = 0;
    m_skippedDepth = 0;
}

void SVGData::parserDidStartDocument()
{
    // Clears what an earlier reading left, so that the same object can be read again; the nesting
    // message can then appear once more.
    m_mainColor.reset();
    m_borderColor.reset();
    m_currentLinearGradient.reset();
    m_currentRadialGradient.reset();
    m_currentGroups.clear();
    m_svgRootGroup.reset();
    m_currentElementNames.clear();
    m_currentElementNames.reserve(8);
    m_openTexts = 0;
    m_skippedDepth = 0;
    m_nestingLogged = false;
}

void SVGData::parserParseErrorOccurred(const QXmlStreamReader& reader)
{
    platform::systemLog(QStringLiteral("parseErrorOccurred: %1 (line %2, column %3)")
                            .arg(reader.errorString())
                            .arg(reader.lineNumber())
                            .arg(reader.columnNumber()));
}

bool SVGData::mayNestDeeper()
{
    // Groups and texts count together: with 10 open groups and 2 open texts the sum is 12. Other
    // elements on the name stack do not count.
    if (m_currentGroups.size() + m_openTexts < kMaxSVGNesting)
        return true;
    if (!m_nestingLogged) {
        platform::systemLog(QStringLiteral("SVG groups and texts nested deeper than %1 are not built: %2")
                                .arg(kMaxSVGNesting)
                                .arg(m_fileURL.toDisplayString(QUrl::PreferLocalFile)));
        m_nestingLogged = true;
    }
    return false;
}

void SVGData::parserDidStartElement(QStringView name, const SVGAttributeMap& attributes)
{
    // Inside an element that was nested too deep, nothing is built.
    if (m_skippedDepth > 0) {
        // Each element inside the refused one counts, whatever its name, so that the end tags
        // balance: a refused "g" sets 1, a "path" in it makes 2, and their ends bring it back to
        // 0.
        ++m_skippedDepth;
        return;
    }
    const bool nests = name == u"g" || name == u"svg" || name == u"text" || name == u"tspan";
    if (nests && !mayNestDeeper()) {
        m_skippedDepth = 1;
        return;
    }

    if (name == u"path") {
        addObjectToCurrentElement(parsed<SVGPath>(attributes));
    } else if (name == u"rect") {
        addObjectToCurrentElement(parsed<SVGRect>(attributes));
    } else if (name == u"circle") {
        addObjectToCurrentElement(parsed<SVGCircle>(attributes));
    } else if (name == u"ellipse") {
        addObjectToCurrentElement(parsed<SVGEllipse>(attributes));
    } else if (name == u"line") {
        addObjectToCurrentElement(parsed<SVGLine>(attributes));
    } else if (name == u"tspan") {
        const auto span = parsed<SVGTextTSpan>(attributes);
        // top points into the name stack and is used before the push below, which may move the
        // stack's storage.
        const auto* top = m_currentElementNames.isEmpty()
                              ? nullptr
                              : std::get_if<std::shared_ptr<SVGText>>(&m_currentElementNames.last());
        if (top)
            (*top)->add_tSpan_object(span);
        else
            addObjectToCurrentElement(span);
        // Pushed as a text, so characters and a nested "tspan" find it as their parent.
        pushElementName(std::shared_ptr<SVGText>(span));
    } else if (name == u"text") {
        const auto text = parsed<SVGText>(attributes);
        // The stack and the tree share one object, so characters that arrive later reach the text
        // in the tree.
        pushElementName(text);
        addObjectToCurrentElement(text);
    } else if (name == u"polygon") {
        addObjectToCurrentElement(parsed<SVGPolygon>(attributes));
    } else if (name == u"polyline") {
        addObjectToCurrentElement(parsed<SVGPolyline>(attributes));
    } else if (name == u"g") {
        const auto group = parsed<SVGGroup>(attributes);
        // Added to its parent before it joins the stack; the other way round it would become a
        // child of itself.
        addObjectToCurrentElement(group);
        m_currentGroups.append(group);
    } else if (name == u"stop") {
        // The name is pushed to match the pop at the end tag. A stop goes to an open linear
        // gradient first, else to a radial one, and outside both it is dropped.
        pushElementName(QStringLiteral("stop"));
        const auto stop = parsed<SVGStop>(attributes);
        if (m_currentLinearGradient)
            m_currentLinearGradient->addStopElement(stop);
        else if (m_currentRadialGradient)
            m_currentRadialGradient->addStopElement(stop);
    } else if (name == u"linearGradient") {
        if (const auto gradient = parsed<SVGLinearGradient>(attributes)) {
            addDefObjectToCurrentElement(gradient);
            m_currentLinearGradient = gradient;
        }
    } else if (name == u"radialGradient") {
        if (const auto gradient = parsed<SVGRadialGradient>(attributes)) {
            addDefObjectToCurrentElement(gradient);
            m_currentRadialGradient = gradient;
        }
    } else if (name == u"solidColor") {
        const auto color = parsed<SVGSolidColor>(attributes);
        // The member shares its object with the definition added below, so setMainColor recolours
        // the tree itself. A later element of the same name takes over.
        if (color->name() == u"main_color")
            m_mainColor = color;
        else if (color->name() == u"border_color")
            m_borderColor = color;
        addDefObjectToCurrentElement(color);
    } else if (name == u"image") {
        auto image = std::make_shared<SVGImage>();
        image->parseSVGElement(attributes, m_fileURL);
        addObjectToCurrentElement(image);
    } else if (name == u"svg") {
        m_svgElement = attributes;
        parseSVGAttributes(attributes);
    } else {
        // Elements not handled above, "title", "desc" and "defs" among them, leave their name here
        // so that characters and end tags can be matched to them.
        pushElementName(name.toString());
    }
}

void SVGData::parserFoundCharacters(QStringView characters)
{
    // (Most character data is the white space between elements, which nothing keeps: it is
    // copied only where it is kept.)
    if (m_skippedDepth > 0 || characters.isEmpty() || m_currentElementNames.isEmpty())
        return;
    // Text may come in several pieces, for example around a comment, so each piece is joined to
    // what is already there.
    const auto appended = [characters](const QString& before) {
        return before.isNull() ? characters.toString() : before + characters.toString();
    };
    const ElementName& top = m_currentElementNames.last();
    if (const auto* text = std::get_if<std::shared_ptr<SVGText>>(&top)) {
        (*text)->setText(appended((*text)->text()));
        return;
    }
    const QString& name = std::get<QString>(top);
    SVGGroup* group = m_currentGroups.isEmpty() ? nullptr : m_currentGroups.last().get();
    if (!group)
        return;
    if (name == u"title")
        group->setTitle(appended(group->title()));
    else if (name == u"desc")
        group->setDesc(appended(group->desc()));
}

void SVGData::parserDidEndElement(QStringView name)
{
    if (m_skippedDepth > 0) {
        --m_skippedDepth;
        return;
    }
    if (name == u"g" || name == u"svg") {
        if (!m_currentGroups.isEmpty())
            m_currentGroups.removeLast();
    } else if (name == u"linearGradient") {
        m_currentLinearGradient.reset();
    } else if (name == u"radialGradient") {
        m_currentRadialGradient.reset();
    } else if (!m_currentElementNames.isEmpty()) {
        const ElementName& top = m_currentElementNames.last();
        const auto* topName = std::get_if<QString>(&top);
        // Shapes push no name, so the end of a "path" inside "defs" must leave "defs" in place; a
        // text on top is popped by "text" or "tspan" only.
        if (topName ? *topName == name : (name == u"text" || name == u"tspan"))
            popElementName();
    }
}

void SVGData::pushElementName(const ElementName& name)
{
    // Pushing and popping go through this method and popElementName, so that m_openTexts stays the
    // number of texts on the stack, as mayNestDeeper needs.
    if (std::holds_alternative<std::shared_ptr<SVGText>>(name))
        ++m_openTexts;
    m_currentElementNames.append(name);
}

void SVGData::popElementName()
{
    if (std::holds_alternative<std::shared_ptr<SVGText>>(m_currentElementNames.last()))
        --m_openTexts;
    m_currentElementNames.removeLast();
}

void SVGData::parseSVGAttributes(const SVGAttributeMap& attributes)
{
    m_svgRootGroup = std::make_shared<SVGRootGroup>();
    m_svgRootGroup->parseSVGElement(attributes);
    m_currentGroups.append(m_svgRootGroup);
}

SVGGroup* SVGData::currentGroup() const
{
    // After the last group has closed the root still takes elements; before the "svg" element this
    // is null and the add methods drop what they get.
    return m_currentGroups.isEmpty() ? m_svgRootGroup.get() : m_currentGroups.last().get();
}

void SVGData::addObjectToCurrentElement(const std::shared_ptr<SVGStandardElement>& element)
{
    if (SVGGroup* group = currentGroup())
        group->addSVGElement(element);
}

void SVGData::addDefObjectToCurrentElement(const SVGDefinition& definition)
{
    if (SVGGroup* group = currentGroup())
        group->addDefSVGElement(definition);
}

QString SVGData::title() const
{
    return m_svgRootGroup ? m_svgRootGroup->title() : QString();
}

QRectF SVGData::viewBox() const
{
    return m_svgRootGroup ? m_svgRootGroup->viewBox() : QRectF();
}

std::optional<QColor> SVGData::mainColor() const
{
    return m_mainColor ? m_mainColor->color() : std::nullopt;
}

void SVGData::setMainColor(const std::optional<QColor>& color)
{
    if (m_mainColor)
        m_mainColor->setColor(color);
}

std::optional<QColor> SVGData::borderColor() const
{
    return m_borderColor ? m_borderColor->color() : std::nullopt;
}

void SVGData::setBorderColor(const std::optional<QColor>& color)
{
    if (m_borderColor)
        m_borderColor->setColor(color);
}

std::shared_ptr<SVGData> SVGData::copy() const
{
    auto copy = std::make_shared<SVGData>(m_fileURL);
    if (m_svgRootGroup) {
        // Copies the tree in memory; the file is not read again. The cast is unchecked and relies
        // on the root's copy being a root.
        copy->m_svgRootGroup = std::static_pointer_cast<SVGRootGroup>(m_svgRootGroup->copy());
        // The colour is looked up in the copied tree. Sharing the pointer instead would make
        // recolouring the copy recolour this document too.
        if (m_mainColor)
            copy->m_mainColor = copy->m_svgRootGroup->findMainColor();
        if (m_borderColor)
            copy->m_borderColor = copy->m_svgRootGroup->findBorderColor();
    }
    return copy;
}

void SVGData::drawInCGContext(QPainter& painter) const
{
    if (!m_svgRootGroup)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    m_svgRootGroup->drawInCGContext(painter);
    painter.restore();
}

void drawSVGInRect(QPainter& painter, const SVGData& document, const QRectF& rect)
{
    const QRectF viewBox = document.viewBox();
    if (!(viewBox.width() > 0 && viewBox.height() > 0 && rect.width() > 0 && rect.height() > 0))
        return;
    const double sx = rect.width() / viewBox.width();
    const double sy = rect.height() / viewBox.height();
    // The quotient of a tiny and a huge size can underflow to 0, which the division below must not
    // meet.
    if (!(sx > 0 && sy > 0))
        return;
    // Each axis has its own scale, so the drawing may be stretched. A 24 by 24 view box in the
    // rect (10, 20, 48, 24) gives scales 2 and 1 and a translation of (5, 20); the point (0, 0)
    // lands on (10, 20) and (24, 24) on (58, 44).
    const QTransform placed = QTransform(sx, 0, 0, sy, 0, 0).translate(rect.x() / sx, rect.y() / sy);
    if (!SVGStandardElement::isFinite(placed))
        return;
    painter.save();
    painter.setTransform(placed, true);
    document.drawInCGContext(painter);
    painter.restore();
}

void drawSVGInBounds(QPainter& painter, const SVGData* document, const QRectF& bounds, bool useViewPortScale)
{
    if (!document)
        return;
    const QRectF viewBox = document->viewBox();
    const bool hasViewBox = viewBox.width() > 0 && viewBox.height() > 0;
    double scale = 1;
    // The smaller scale fits the whole view box in; without this step the document keeps its own
    // size.
    if (useViewPortScale && hasViewBox)
        scale = std::min(bounds.width() / viewBox.width(), bounds.height() / viewBox.height());
    // Empty bounds give a scale of 0 here and so draw nothing.
    if (!(scale > 0))
        return;
    // In the document's units: the bounds' corner is where it is whatever the scale.
    QPointF offset(bounds.x() / scale - viewBox.x(), bounds.y() / scale - viewBox.y());
    if (hasViewBox) {
        // Half of the room left over goes before the drawing on each axis. A 24 by 24 view box in
        // bounds of 48 by 96 has scale 2; downwards 96 / 2 - 24 leaves 24 units, so it moves by
        // 12, and the drawing covers 24 to 72 of the 96.
        offset += QPointF((bounds.width() / scale - viewBox.width()) * 0.5,
                          (bounds.height() / scale - viewBox.height()) * 0.5);
    }
    const QTransform placed = QTransform::fromScale(scale, scale).translate(offset.x(), offset.y());
    if (!SVGStandardElement::isFinite(placed))
        return;
    painter.save();
    painter.setTransform(placed, true);
    document->drawInCGContext(painter);
    painter.restore();
}
