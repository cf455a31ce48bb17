#pragma once

#include "app/svg/SVGAttributes.h"
#include "app/svg/SVGGroup.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <variant>

class QPainter;
class QXmlStreamReader;
class SVGLinearGradient;
class SVGRadialGradient;
class SVGRootGroup;
class SVGSolidColor;
class SVGText;

// How deep groups, texts and spans may nest in a document; deeper ones are not built, so
// nothing that walks the tree (drawing, copying, inheritance) goes further.
constexpr int kMaxSVGNesting = 256;
// The largest SVG file that is read.
constexpr qint64 kMaxSVGFileBytes = 8 * 1024 * 1024;

// One SVG document: the element tree read from a file, and the solid colours
// "main_color" and "border_color" through which it is recoloured.
class SVGData
{
public:
    // The document of a resource of the application, by its file name with extension
    // ("SortIcon.svg"), or of any file; null when there is none or it holds no "svg"
    // element. Both go through the shared cache (main thread only): the answer is the
    // cached document when nobody else holds it, else a copy of its own, so that each
    // holder can recolour what it holds.
    static std::shared_ptr<SVGData> svgNamed(const QString& name);
    static std::shared_ptr<SVGData> svgAtURL(const QUrl& url);

    // An unread document for the file; convertPathesFromXmlDoc() reads it.
    explicit SVGData(const QUrl& fileURL = QUrl());
    ~SVGData();
    SVGData(const SVGData&) = delete;
    SVGData& operator=(const SVGData&) = delete;

    // Reads the file into the element tree. Errors are logged ("parseErrorOccurred: ...")
    // and end the reading; what was built before stays, and the document has a root when
    // its "svg" element came before the error. A file that is not a regular file or is
    // larger than kMaxSVGFileBytes is not read. No DTD or external entity is ever loaded.
    void convertPathesFromXmlDoc();

    // Draws the element tree into the painter's current coordinates (document user units),
    // antialiased; nothing without a root.
    void drawInCGContext(QPainter& painter) const;

    // The root's title; null without a root.
    QString title() const;
    // The root's view box; the zero rectangle without a root.
    QRectF viewBox() const;

    // The colour of the solid colour "main_color" / "border_color", or nothing. Setting
    // it recolours every paint that refers to it, from the next draw on; without such a
    // solid colour it does nothing.
    std::optional<QColor> mainColor() const;
    void setMainColor(const std::optional<QColor>& color);
    void setPrivateMainColorObject(const std::shared_ptr<SVGSolidColor>& color) { m_mainColor = color; }
    std::optional<QColor> borderColor() const;
    void setBorderColor(const std::optional<QColor>& color);
    void setPrivateBorderColorObject(const std::shared_ptr<SVGSolidColor>& color) { m_borderColor = color; }

    // A document of its own over a copy of the tree (solid colours copied, gradients
    // shared), so that recolouring one leaves the other alone.
    std::shared_ptr<SVGData> copy() const;

    QUrl fileURL() const { return m_fileURL; }
    void setFileURL(const QUrl& url) { m_fileURL = url; }
    // The root of the element tree; null until an "svg" element was read.
    std::shared_ptr<SVGRootGroup> svgRootGroup() const { return m_svgRootGroup; }
    void setSvgRootGroup(const std::shared_ptr<SVGRootGroup>& root) { m_svgRootGroup = root; }
    // The attributes of the last "svg" element read.
    const SVGAttributeMap& svgElement() const { return m_svgElement; }

private:
    // An entry of the element-name stack: the name of an open element, or an open text.
    using ElementName = std::variant<QString, std::shared_ptr<SVGText>>;

    void parserDidStartDocument();
    void parserDidStartElement(QStringView name, const SVGAttributeMap& attributes);
    void parserFoundCharacters(QStringView characters);
    void parserDidEndElement(QStringView name);
    void parserParseErrorOccurred(const QXmlStreamReader& reader);

    void parseSVGAttributes(const SVGAttributeMap& attributes);
    // The innermost open group, or the root when none is open.
    SVGGroup* currentGroup() const;
    void addObjectToCurrentElement(const std::shared_ptr<SVGStandardElement>& element);
    void addDefObjectToCurrentElement(const SVGDefinition& definition);
    void pushElementName(const ElementName& name);
    void popElementName();
    // Whether a group, text or span may start at the current depth; logs once when not.
    bool mayNestDeeper();

    QUrl m_fileURL;
    SVGAttributeMap m_svgElement;
    std::shared_ptr<SVGSolidColor> m_mainColor;
    std::shared_ptr<SVGSolidColor> m_borderColor;
    std::shared_ptr<SVGRootGroup> m_svgRootGroup;

    // Reading state. The group stack owns its groups, so a root that a nested "svg"
    // replaced stays alive while it is open.
    QList<std::shared_ptr<SVGGroup>> m_currentGroups;
    QList<ElementName> m_currentElementNames;
    int m_openTexts = 0;    // texts and spans on the element-name stack
    int m_skippedDepth = 0; // inside an element nested too deep: the open elements below it
    bool m_nestingLogged = false;
    std::shared_ptr<SVGLinearGradient> m_currentLinearGradient;
    std::shared_ptr<SVGRadialGradient> m_currentRadialGradient;
};

// Draws the document's view box stretched into the rectangle: scaled by the rectangle's
// size over the view box's, moved by the rectangle's origin (the view box's own origin is
// not taken off). Nothing when either lacks a positive width and height.
void drawSVGInRect(QPainter& painter, const SVGData& document, const QRectF& rect);

// Draws the document as a view of the given bounds shows it. With a view box of positive
// width and height: scaled by the smaller of the two ratios of the bounds' size to the view
// box's when useViewPortScale is set (else unscaled), and centred in the bounds. Without
// one: unscaled, the document's origin at the bounds' origin. The bounds' origin is taken
// in the scaled units, as a view's own bounds (origin 0, 0) never notice. Nothing for a
// null document or bounds that leave no room.
void drawSVGInBounds(QPainter& painter, const SVGData* document, const QRectF& bounds, bool useViewPortScale);
