/*
 * Reads the presentation attributes of an element, finds the values it lacks in the groups above
 * it and paints its outline. Parsing stores only what the element itself says, with an empty
 * optional, a negative opacity or kInheritStyle for what is left to the group. The getters climb
 * through m_superGroup at each call, so a change in a group takes effect without parsing its
 * children again. Drawing makes the cached path if there is none, applies the transform, cuts the
 * path to the device, fills it and then strokes it.
 */
#include "app/svg/SVGStandardElement.h"

#include "app/svg/SVGGroup.h"
#include "app/svg/SVGLinearGradient.h"
#include "app/svg/SVGPathClipping.h"
#include "app/svg/SVGRadialGradient.h"
#include "app/svg/SVGSolidColor.h"
#include "app/svg/SVGStop.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;

double pieceNumber(QStringView piece)
{
    // Units and other letters are dropped before the number is read: "45deg" is read as "45".
    return SVGAttributes::number(SVGStandardElement::clearNumberString(piece.toString()));
}

// The stops as the drawing library needs them: offsets held in 0..1 and sorted, equal
// offsets in document order; a stop without a colour is opaque black.
QGradientStops gradientStops(const SVGGradient& gradient)
{
    QGradientStops stops;
    stops.reserve(gradient.countOfStops());
    for (const auto& stop : gradient.stopElements()) {
        // std::clamp would let a NaN through, and a NaN breaks the ordering the sort below relies
        // on, so offsets that are not finite count as 0. An offset of 1.4 is held at 1.
        const double offset = std::isfinite(stop->offset()) ? std::clamp(stop->offset(), 0.0, 1.0) : 0.0;
        stops.append({offset, stop->color().value_or(QColor(0, 0, 0))});
    }
    std::stable_sort(stops.begin(), stops.end(),
                     [](const QGradientStop& a, const QGradientStop& b) { return a.first < b.first; });
    return stops;
}

bool isFinitePoint(QPointF p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// Fills the path with the gradient under the brush transform (from the gradient's own
// coordinates to the element's), extended beyond both ends with the end colours.
void fillWithGradient(QPainter& painter, const QPainterPath& path, QGradient& gradient,
                      const QTransform& brushTransform)
{
    gradient.setSpread(QGradient::PadSpread);
    QBrush brush(gradient);
    brush.setTransform(brushTransform);
    painter.fillPath(path, brush);
}

// Reads the value of "fill" or "stroke" into the element's own paint.
void readPaint(const SVGAttributeMap& attributes, const QString& key, bool& forbidden, QString& url,
               std::optional<QColor>& color)
{
    url.clear();
    const std::optional<QString> value = SVGAttributes::nonEmpty(attributes, key);
    if (!value)
        return;
    if (*value == u"none") {
        forbidden = true;
    } else if (value->startsWith(u"url(#")) {
        // "url(#sky) red" gives "sky": the "#" is at 4 and the ")" at 8, so three characters are
        // taken and the rest is not read. Without a ")" the length of -1 makes mid() take
        // everything to the end.
        const qsizetype hash = value->indexOf(u'#');
        const qsizetype close = value->indexOf(u')', hash + 1);
        url = value->mid(hash + 1, close < 0 ? -1 : close - hash - 1);
    } else {
        color = SVGBasisElement::copyColorFromString(*value);
    }
}

} // namespace

SVGStandardElement::SVGStandardElement() = default;

SVGStandardElement::~SVGStandardElement() = default;

// Written out member by member: a field added to the class has to be added here too, or copies
// start with its default. The cached path comes along, so a copy need not build it again.
SVGStandardElement::SVGStandardElement(const SVGStandardElement& other)
    : SVGBasisElement(other), m_strokeForbidden(other.m_strokeForbidden), m_strokeColor(other.m_strokeColor),
      m_strokeOpacity(other.m_strokeOpacity), m_strokeURL(other.m_strokeURL),
      m_fillForbidden(other.m_fillForbidden), m_fillColor(other.m_fillColor),
      m_fillOpacity(other.m_fillOpacity), m_fillURL(other.m_fillURL),
      m_inheritOpacity(other.m_inheritOpacity), m_opacity(other.m_opacity),
      m_strokeWidth(other.m_strokeWidth), m_lineCapStyle(other.m_lineCapStyle),
      m_lineJoinStyle(other.m_lineJoinStyle), m_hasRefTransform(other.m_hasRefTransform),
      m_affineTransform(other.m_affineTransform), m_cachedPath(other.m_cachedPath)
{}

std::shared_ptr<SVGStandardElement> SVGStandardElement::copy() const
{
    return std::shared_ptr<SVGStandardElement>(new SVGStandardElement(*this));
}

bool SVGStandardElement::parseSVGElement(const SVGAttributeMap& own)
{
    using SVGAttributes::nonEmpty;
    // The reads below use the merged map; reading from own would miss what a "style" attribute
    // sets.
    const SVGAttributeMap attributes = SVGAttributes::mergingStyle(own);

    m_strokeWidth.reset();
    if (const auto width = nonEmpty(attributes, QStringLiteral("stroke-width"))) {
        const double value = SVGAttributes::number(*width);
        // A negative width such as "-2", or a NaN, fails this test and counts as not given, so
        // strokeWidth() goes on to the group.
        if (value >= 0)
            m_strokeWidth = value;
    }

    m_strokeForbidden = false;
    m_fillForbidden = false;
    // -1 means not given and sends the getters to the group. A written "-0.5" has the same effect,
    // since they test for >= 0.
    m_fillOpacity = -1;
    m_strokeOpacity = -1;
    readPaint(attributes, QStringLiteral("stroke"), m_strokeForbidden, m_strokeURL, m_strokeColor);
    readPaint(attributes, QStringLiteral("fill"), m_fillForbidden, m_fillURL, m_fillColor);
    if (const auto value = nonEmpty(attributes, QStringLiteral("fill-opacity")))
        m_fillOpacity = SVGAttributes::number(*value);
    if (const auto value = nonEmpty(attributes, QStringLiteral("stroke-opacity")))
        m_strokeOpacity = SVGAttributes::number(*value);

    // The numbers are those setStrokeStyleForContext switches on: 1 is round and 2 square, while 0
    // falls to its default case, the flat cap.
    const QString cap = attributes.value(QStringLiteral("stroke-linecap"));
    if (cap == u"round")
        m_lineCapStyle = 1;
    else if (cap == u"square")
        m_lineCapStyle = 2;
    else if (cap == u"inherit")
        m_lineCapStyle = kInheritStyle;
    else if (cap == u"butt")
        m_lineCapStyle = 0;

    // The codes are not the cap's: 2 is a bevel here. A missing attribute is the same as
    // "inherit", so lineJoinStyle() asks the group.
    const QString join = attributes.value(QStringLiteral("stroke-linejoin"));
    if (join.isEmpty() || join == u"inherit")
        m_lineJoinStyle = kInheritStyle;
    else if (join == u"round")
        m_lineJoinStyle = 1;
    else if (join == u"bevel")
        m_lineJoinStyle = 2;
    else if (join == u"miter")
        m_lineJoinStyle = 0;

    // Cleared before the text is parsed because a "ref" in it sets the flag again.
    m_hasRefTransform = false;
    if (const auto value = nonEmpty(attributes, QStringLiteral("transform")))
        parseTransformString(*value);

    // "inherit" gets a flag of its own instead of a number: opacityToDraw() then passes the
    // group's opacity on without a factor from this element.
    m_inheritOpacity = false;
    m_opacity = 1;
    if (const auto value = nonEmpty(attributes, QStringLiteral("opacity"))) {
        if (*value == u"inherit")
            m_inheritOpacity = true;
        else
            m_opacity = std::clamp(SVGAttributes::number(*value), 0.0, 1.0);
    }
    return true;
}

// The element's own "none" comes first, then any paint of its own ends the search, and only an
// element with neither asks its group. A red shape in a group with fill "none" is therefore still
// filled.
bool SVGStandardElement::fillForbidden() const
{
    if (m_fillForbidden)
        return true;
    if (m_fillColor || !m_fillURL.isEmpty())
        return false;
    return m_superGroup && m_superGroup->fillForbidden();
}

// Same order as for fills. A climb that ends at an SVGRootGroup without a stroke colour gives
// true, so an element with no stroke paint anywhere above it is not stroked.
bool SVGStandardElement::strokeForbidden() const
{
    if (m_strokeForbidden)
        return true;
    if (m_strokeColor || !m_strokeURL.isEmpty())
        return false;
    return m_superGroup && m_superGroup->strokeForbidden();
}

// Where fillColor(), fillURL() and fillOpacity() look next. fillForbidden() and the stroke getters
// go to m_superGroup directly, so another answer here would move those three alone.
const SVGStandardElement* SVGStandardElement::fillParent() const
{
    return m_superGroup;
}

std::optional<QColor> SVGStandardElement::fillColor() const
{
    if (m_fillColor)
        return m_fillColor;
    const SVGStandardElement* parent = fillParent();
    return parent ? parent->fillColor() : std::nullopt;
}

std::optional<QColor> SVGStandardElement::strokeColor() const
{
    if (m_strokeColor)
        return m_strokeColor;
    return m_superGroup ? m_superGroup->strokeColor() : std::nullopt;
}

// A colour of the element's own has to end the climb. Drawing tries the URL before the colour, so
// a red shape in a group filled with a gradient would otherwise be painted with the gradient.
QString SVGStandardElement::fillURL() const
{
    if (!m_fillURL.isEmpty())
        return m_fillURL;
    if (m_fillColor)
        return QString();
    const SVGStandardElement* parent = fillParent();
    return parent ? parent->fillURL() : QString();
}

// The own colour ends the climb here too, or a solid colour named by the group's "stroke" would
// replace it through preferredStrokeColor().
QString SVGStandardElement::strokeURL() const
{
    if (!m_strokeURL.isEmpty())
        return m_strokeURL;
    if (m_strokeColor)
        return QString();
    return m_superGroup ? m_superGroup->strokeURL() : QString();
}

// The nearest value given is used alone, not multiplied: 0.5 within a group of 0.5 stays 0.5.
// Compare opacityToDraw(), which multiplies. Where no one gives a value it is 1.
double SVGStandardElement::fillOpacity() const
{
    if (m_fillOpacity >= 0)
        return m_fillOpacity;
    const SVGStandardElement* parent = fillParent();
    return parent ? parent->fillOpacity() : 1;
}

double SVGStandardElement::strokeOpacity() const
{
    if (m_strokeOpacity >= 0)
        return m_strokeOpacity;
    return m_superGroup ? m_superGroup->strokeOpacity() : 1;
}

// Opacities multiply down the tree: 0.5 in a group of 0.5 draws at 0.25. With "inherit" the
// element adds no factor and draws at the group's 0.5.
double SVGStandardElement::opacityToDraw() const
{
    const double above = m_superGroup ? m_superGroup->opacityToDraw() : 1;
    return m_inheritOpacity ? above : m_opacity * above;
}

// Empty when neither the element nor a group gives a width; setStrokeStyleForContext then takes 1.
std::optional<double> SVGStandardElement::strokeWidth() const
{
    if (m_strokeWidth)
        return m_strokeWidth;
    return m_superGroup ? m_superGroup->strokeWidth() : std::nullopt;
}

int SVGStandardElement::lineCapStyle() const
{
    if (m_lineCapStyle != kInheritStyle)
        return m_lineCapStyle;
    return m_superGroup ? m_superGroup->lineCapStyle() : 0;
}

int SVGStandardElement::lineJoinStyle() const
{
    if (m_lineJoinStyle != kInheritStyle)
        return m_lineJoinStyle;
    return m_superGroup ? m_superGroup->lineJoinStyle() : 0;
}

// In Qt's order the left matrix acts first, so the element's own transform comes before the
// group's: a scale by 2 in a group moved by 10 takes x = 3 to 6 and then to 16. After a "ref" the
// groups are left out, because the stored matrix already starts from the topmost element's.
QTransform SVGStandardElement::transform() const
{
    if (m_superGroup && !m_hasRefTransform)
        return m_affineTransform * m_superGroup->transform();
    return m_affineTransform;
}

// The matrix of the topmost element, which is this one when it has no group. A "ref" is resolved
// while parsing, so m_superGroup must be set by then for it to reach the root.
QTransform SVGStandardElement::baseTransform() const
{
    const SVGStandardElement* top = this;
    while (top->m_superGroup)
        top = top->m_superGroup;
    return top->m_affineTransform;
}

// With this zero rectangle a radial gradient in box units has no area to map onto and paints
// nothing.
QRectF SVGStandardElement::boundingBox() const
{
    return QRectF();
}

// Only drops characters and does not check that the rest is a number: "1-2px" becomes "1-2".
QString SVGStandardElement::clearNumberString(const QString& text)
{
    if (text.isEmpty())
        return QString();
    QString kept;
    kept.reserve(text.size());
    for (QChar c : text) {
        if ((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+')
            kept.append(c);
    }
    return kept.isEmpty() ? QString() : kept;
}

// Finds the name, takes the arguments between the parentheses, builds a matrix from them and
// combines it with the one held. Each early return leaves the transform as it was, so a piece that
// cannot be used is passed over and the others still count.
void SVGStandardElement::parseSingleTransform(const QString& text)
{
    enum Kind
    {
        Translate,
        Rotate,
        Scale,
        SkewX,
        SkewY,
        Matrix,
        Ref
    };
    // Must stay in the order of Kind, since the index found here selects the case below. No name
    // begins with another, so the order does not affect which one matches.
    static constexpr QStringView kNames[] = {u"translate", u"rotate", u"scale", u"skewX",
                                             u"skewY",     u"matrix", u"ref"};
    int kind = 0;
    // The bound is tested before the table is read: a text with no known name stops at 7, one past
    // Ref.
    while (kind <= Ref && !text.startsWith(kNames[kind]))
        ++kind;
    if (kind > Ref)
        return;
    // The arguments lie between the "(" after the name and the last character, which is
    // taken for the ")".
    const qsizetype nameLength = kNames[kind].size();
    if (text.size() < nameLength + 2)
        return;
    // For "scale(2)" the name has 5 characters of 8, so one character is taken from position 6:
    // "2".
    const QStringView arguments = QStringView(text).sliced(nameLength + 1, text.size() - nameLength - 2);
    if (arguments.isEmpty())
        return;
    QList<QStringView> pieces = SVGAttributes::splitAtCommasAndSpaces(arguments);
    // Missing arguments read as 0, so "translate(5)" moves by (5, 0) and "rotate(90)" turns about
    // the origin. The list is captured by reference because the "ref" case shortens it before
    // calling this.
    auto value = [&pieces](qsizetype i) { return i < pieces.size() ? pieceNumber(pieces[i]) : 0.0; };

    QTransform t;
    switch (kind) {
    case Translate:
        if (pieces.size() > 2)
            return;
        t = QTransform::fromTranslate(value(0), value(1));
        break;
    case Rotate: {
        if (pieces.size() > 3)
            return;
        const double angle = value(0) * kRadiansPerDegree;
        const QTransform rotation(std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 0, 0);
        const double cx = value(1);
        const double cy = value(2);
        // The centre is moved to the origin, turned about and moved back. "rotate(90,10,0)" takes
        // (20, 0) to (10, 0), then to (0, 10), then to (10, 10).
        if (cx != 0 || cy != 0)
            t = QTransform::fromTranslate(-cx, -cy) * rotation * QTransform::fromTranslate(cx, cy);
        else
            t = rotation;
        break;
    }
    case Scale:
        if (pieces.size() > 2)
            return;
        // Decided by the number of pieces, not by the value: "scale(2)" stretches both axes, while
        // "scale(2,0)" keeps its 0.
        t = QTransform::fromScale(value(0), pieces.size() > 1 ? value(1) : value(0));
        break;
    case SkewX:
        // The whole argument text is one angle. With 45 degrees the tangent is 1, so (0, 2) moves
        // to (2, 2).
        t = QTransform(1, 0, std::tan(pieceNumber(arguments) * kRadiansPerDegree), 1, 0, 0);
        break;
    case SkewY:
        t = QTransform(1, std::tan(pieceNumber(arguments) * kRadiansPerDegree), 0, 1, 0, 0);
        break;
    case Matrix:
        if (pieces.size() != 6)
            return;
        t = QTransform(value(0), value(1), value(2), value(3), value(4), value(5));
        break;
    case Ref: {
        // A comma followed by a space leaves an empty piece between them; dropping these makes
        // "svg, 10, 20" three pieces and puts the offsets at 1 and 2.
        pieces.removeIf([](QStringView piece) { return piece.isEmpty(); });
        if (pieces.isEmpty() || pieces.size() > 3 || pieces[0] != u"svg")
            return;
        QTransform placed = baseTransform();
        if (value(1) != 0 || value(2) != 0)
            placed = placed * QTransform::fromTranslate(value(1), value(2));
        // A transform that does not stay finite is never kept.
        if (!isFinite(placed))
            return;
        // Replaces the matrix instead of combining with it, so pieces earlier in the same list are
        // lost while later ones still apply. The flag keeps transform() from adding the groups,
        // which would count the topmost matrix twice.
        m_affineTransform = placed;
        m_hasRefTransform = true;
        return;
    }
    }
    // The new piece goes in front and so acts first, as the last transform in a list does.
    // Starting from the identity, "translate(10) scale(2)" takes x = 1 to 2 and then to 12. If the
    // product overflows, the piece is dropped and the earlier ones stay.
    const QTransform combined = t * m_affineTransform;
    if (isFinite(combined))
        m_affineTransform = combined;
}

// Cuts the list into single transforms and parses them from left to right, the order the
// multiplication in parseSingleTransform needs. A space or comma ends a piece only outside
// parentheses and after a ")": in "translate(1 2) scale(2)" the first space belongs to the
// arguments and the second one separates.
void SVGStandardElement::parseTransformString(const QString& text)
{
    int depth = 0;
    bool closed = false; // a ")" was seen since the current piece began
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            // Held at 0, so that a stray ")" does not leave the depth at -1, where no later
            // separator would be seen as outside the parentheses.
            depth = std::max(0, depth - 1);
            closed = true;
        } else if ((c == u' ' || c == u',') && depth == 0 && closed) {
            if (i > start)
                parseSingleTransform(text.sliced(start, i - start));
            start = i + 1;
            closed = false;
        }
    }
    // The last piece has no separator after it and is parsed here. If its "(" was never closed,
    // the depth is still above 0 and it is left out.
    if (depth == 0 && start < text.size())
        parseSingleTransform(text.sliced(start));
}

// There is no outline at this level; drawInCGContext finds the cache still empty and returns
// without painting.
void SVGStandardElement::newCachedPath()
{
    m_cachedPath.reset();
}

bool SVGStandardElement::isFinite(const QTransform& t)
{
    return std::isfinite(t.m11()) && std::isfinite(t.m12()) && std::isfinite(t.m13()) &&
           std::isfinite(t.m21()) && std::isfinite(t.m22()) && std::isfinite(t.m23()) &&
           std::isfinite(t.m31()) && std::isfinite(t.m32()) && std::isfinite(t.m33());
}

// The alpha replaces the colour's own and is not multiplied with it: a colour at 0.5 with an alpha
// of 0.8 is drawn at 0.8. From 1 upwards the colour keeps the alpha it has.
std::optional<QColor> SVGStandardElement::colorWithAlpha(const QColor& color, double alpha)
{
    if (alpha >= 1)
        return color;
    // Written as a negation so that a NaN also ends here and paints nothing.
    if (!(alpha > 0))
        return std::nullopt;
    QColor replaced = color;
    replaced.setAlphaF(float(alpha));
    return replaced;
}

namespace {

// The colour a fill or stroke paints with: none when the element's own paint is "none";
// else the preferred colour or the element's (own or inherited), with the paint's alpha.
std::optional<QColor> paintColor(bool forbidden, const std::optional<QColor>& preferred,
                                 const std::optional<QColor>& own, double alpha)
{
    if (forbidden)
        return std::nullopt;
    const std::optional<QColor>& color = preferred ? preferred : own;
    return color ? SVGStandardElement::colorWithAlpha(*color, alpha) : std::nullopt;
}

} // namespace

bool SVGStandardElement::setFillStyleForContext(QPainter& painter,
                                                const std::optional<QColor>& preferedColor) const
{
    // Only the element's own "none" is tested here; drawInCGContext has asked the groups before.
    // The two opacities multiply: "fill-opacity" 0.5 and "opacity" 0.5 give an alpha of 0.25.
    const std::optional<QColor> paint =
        paintColor(m_fillForbidden, preferedColor, fillColor(), fillOpacity() * opacityToDraw());
    if (!paint)
        return false;
    painter.setBrush(*paint);
    return true;
}

bool SVGStandardElement::setStrokeStyleForContext(QPainter& painter,
                                                  const std::optional<QColor>& preferedColor) const
{
    const std::optional<QColor> paint =
        paintColor(m_strokeForbidden, preferedColor, strokeColor(), strokeOpacity() * opacityToDraw());
    if (!paint)
        return false;
    // A width of 0 is the drawing library's one-pixel (cosmetic) pen.
    QPen pen(*paint, strokeWidth().value_or(1.0));
    switch (lineCapStyle()) {
    case 2:
        pen.setCapStyle(Qt::SquareCap);
        break;
    case 1:
        pen.setCapStyle(Qt::RoundCap);
        break;
    default:
        pen.setCapStyle(Qt::FlatCap);
        break;
    }
    switch (lineJoinStyle()) {
    case 2:
        pen.setJoinStyle(Qt::BevelJoin);
        break;
    case 1:
        pen.setJoinStyle(Qt::RoundJoin);
        break;
    default:
        // "stroke-miterlimit" is not read: the classic default of 10 applies.
        pen.setJoinStyle(Qt::SvgMiterJoin);
        pen.setMiterLimit(10);
        break;
    }
    painter.setPen(pen);
    return true;
}

bool SVGStandardElement::fillPath(const QPainterPath& path, const SVGLinearGradient* gradient,
                                  QPainter& painter) const
{
    // False tells the caller to fill with a plain colour instead; true means the fill is settled,
    // even where nothing was painted. Past this test there is at least one stop, which
    // stops.last() needs.
    if (!gradient || gradient->countOfStops() == 0)
        return false;
    const QGradientStops stops = gradientStops(*gradient);
    // The box of the element, not of the path passed in: that one may have been cut to the device,
    // and a gradient fitted to it would shift with what is visible.
    const QRectF box = boundingBox();
    QPointF p1 = gradient->p1();
    QPointF p2 = gradient->p2();
    // With a box of 100 × 50 at (10, 20), the points (0, 0) and (1, 0) become (10, 20) and (110,
    // 20).
    if (!gradient->userSpaceOnUse()) {
        p1 = QPointF(p1.x() * box.width() + box.x(), p1.y() * box.height() + box.y());
        p2 = QPointF(p2.x() * box.width() + box.x(), p2.y() * box.height() + box.y());
    }
    // A vector that cannot be drawn (from a box at the ends of the number range) paints
    // nothing.
    if (!isFinitePoint(p1) || !isFinitePoint(p2))
        return true;
    // Both ways below give no direction when the two points coincide; the fill is then the
    // colour the gradient ends with.
    if (p1 == p2) {
        painter.fillPath(path, stops.last().second);
        return true;
    }
    QLinearGradient linear;
    linear.setStops(stops);
    QTransform brushTransform;
    if (gradient->userSpaceOnUse()) {
        linear.setStart(p1);
        linear.setFinalStop(p2);
    } else {
        // In box units the gradient runs along x, along y or along the diagonal of the box
        // that the two points span, stretched with it: (0, 0) lies at P1 and (1, 1) at P2.
        const double dx = p2.x() - p1.x();
        const double dy = p2.y() - p1.y();
        // In that example dx is 100 and dy is 0: x is stretched by 100, y by 1, and the gradient
        // runs from (0, 0) to (1, 0). A factor of 0 for y would make the matrix impossible to
        // invert.
        brushTransform = QTransform(dx != 0 ? dx : 1, 0, 0, dy != 0 ? dy : 1, p1.x(), p1.y());
        linear.setStart(0, 0);
        linear.setFinalStop(dx != 0 ? 1 : 0, dy != 0 ? 1 : 0);
        // Both points are finite, but their difference can still overflow.
        if (!isFinite(brushTransform))
            return true;
    }
    fillWithGradient(painter, path, linear, brushTransform);
    return true;
}

bool SVGStandardElement::fillPath(const QPainterPath& path, const SVGRadialGradient* gradient,
                                  QPainter& painter) const
{
    // The result means the same as for the linear gradient.
    if (!gradient || gradient->countOfStops() == 0)
        return false;
    // The final 0 is the focal radius: the colours start from a single point.
    QRadialGradient radial(gradient->middle(), gradient->radius(), gradient->focalPoint(), 0);
    radial.setStops(gradientStops(*gradient));
    QTransform brushTransform;
    if (!gradient->userSpaceOnUse()) {
        // The centre, focus and radius are fractions of the box; a box that is not square
        // makes the circles ellipses.
        const QRectF box = boundingBox();
        // With a box of 200 × 100 at (10, 20), a middle of (0.5, 0.5) lies at (110, 70), and a
        // radius of 0.5 reaches 100 across and 50 down.
        brushTransform = QTransform(box.width(), 0, 0, box.height(), box.x(), box.y());
    }
    // A box without area (or at the ends of the number range) leaves no room to draw in.
    if (!isFinite(brushTransform) || !brushTransform.isInvertible())
        return true;
    fillWithGradient(painter, path, radial, brushTransform);
    return true;
}

// Fills first and strokes second, so that the stroke lies over the edge of the fill. The early
// returns come before save(), which keeps save() and restore() paired.
void SVGStandardElement::drawInCGContext(QPainter& painter)
{
    if (!m_cachedPath)
        newCachedPath();
    if (!m_cachedPath)
        return;
    const QTransform t = transform();
    if (!isFinite(t))
        return;
    const QPainterPath& path = m_cachedPath->painterPath();
    painter.save();
    // Combined with the transform the painter already has. It must be set before the clipping
    // below, which works out from the painter where the path lies on the device.
    painter.setTransform(t, true);

    if (!fillForbidden()) {
        if (const std::optional<QPainterPath> visible = SVGPathClipping::visibleFill(path, painter)) {
            // A gradient paints at once and sets this. A solid colour only becomes the preferred
            // colour, so that it still gets the element's opacity further down.
            bool filled = false;
            std::optional<QColor> preferred;
            const QString url = fillURL();
            if (!url.isEmpty() && m_superGroup) {
                const SVGDefinition server = m_superGroup->defObjectForKey(url);
                if (const auto* linear = std::get_if<std::shared_ptr<SVGLinearGradient>>(&server))
                    filled = fillPath(*visible, linear->get(), painter);
                else if (const auto* radial = std::get_if<std::shared_ptr<SVGRadialGradient>>(&server))
                    filled = fillPath(*visible, radial->get(), painter);
                else if (const auto* solid = std::get_if<std::shared_ptr<SVGSolidColor>>(&server);
                         solid && *solid)
                    preferred = (*solid)->color();
            }
            // Also reached when the URL names nothing usable or a gradient without stops; the
            // colour is then the element's own or inherited one, if there is any.
            if (!filled && setFillStyleForContext(painter, preferred))
                painter.fillPath(*visible, painter.brush());
        }
    }

    // The pen has to be set before visibleStroke(), which reads its width and joins to see how far
    // the stroke reaches beyond the path.
    if (!strokeForbidden() && setStrokeStyleForContext(painter, preferredStrokeColor())) {
        if (const std::optional<QPainterPath> visible = SVGPathClipping::visibleStroke(path, painter))
            painter.strokePath(*visible, painter.pen());
    }

    // Brings back the caller's brush and pen as well as the transform.
    painter.restore();
}

// Only a solid colour is taken from the URL. For a gradient this is empty, and the stroke uses
// strokeColor() or, where that is empty too, is not drawn.
std::optional<QColor> SVGStandardElement::preferredStrokeColor() const
{
    const QString url = strokeURL();
    if (url.isEmpty() || !m_superGroup)
        return std::nullopt;
    const SVGDefinition server = m_superGroup->defObjectForKey(url);
    const auto* solid = std::get_if<std::shared_ptr<SVGSolidColor>>(&server);
    return solid && *solid ? (*solid)->color() : std::nullopt;
}
