/*
 * Turns path data into an SVGPathBuilder and hands it to the shape. copyPathFromDString walks the
 * text with a single index that parseNum and anotherSet move forward, so the order of the reads
 * decides which argument each number becomes. The current point, the last control point and the
 * cubic flag carry over from one command to the next. An unknown command discards everything built
 * so far, and the error then reaches the log through parseSVGElement.
 */
#include "app/svg/SVGPath.h"

#include "platform/system/SystemLog.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The magnitude of a value as single precision holds it.
double singleMagnitude(double value)
{
    const double magnitude = std::abs(value);
    // Converting a double beyond the float range is undefined in C++, so it becomes infinity here;
    // addArcToPoint then adds nothing, as its second tangent point is not finite.
    if (magnitude > double(std::numeric_limits<float>::max()))
        return std::numeric_limits<double>::infinity();
    return double(float(magnitude));
}

} // namespace

QString SVGPath::DStringError::description() const
{
    return QStringLiteral("could not parse %1 at index %2").arg(character).arg(index);
}

QString SVGPath::DStringError::toString() const
{
    return QStringLiteral("Error Domain=%1 Code=%2 \"%3\"").arg(domain()).arg(code()).arg(description());
}

SVGPath::SVGPath() = default;

SVGPath::~SVGPath() = default;

std::shared_ptr<SVGStandardElement> SVGPath::copy() const
{
    return std::make_shared<SVGPath>(*this);
}

bool SVGPath::parseSVGElement(const SVGAttributeMap& attributes)
{
    const std::optional<QString> d = SVGAttributes::nonEmpty(attributes, QStringLiteral("d"));
    if (!d)
        return false;
    DStringError error;
    // The data is read completely before the path is set, so data that fails leaves the element's
    // path as it was.
    std::optional<SVGPathBuilder> path = copyPathFromDString(*d, &error);
    if (!path) {
        platform::systemLog(QStringLiteral("error = %1").arg(error.toString()));
        return false;
    }
    setPrivatePath(path);
    return SVGStandardElement::parseSVGElement(attributes);
}

double SVGPath::parseNum(QStringView text, qsizetype& offset)
{
    qsizetype i = offset;
    while (i < text.size() && (text[i] == u' ' || text[i] == u','))
        ++i;
    const qsizetype start = i;
    if (i < text.size() && text[i] == u'-')
        ++i;
    while (i < text.size()) {
        const QChar c = text[i];
        // A minus sign elsewhere ends the number, which lets numbers stand without a separator:
        // "10-5" reads as 10 and then -5, while "1e-5" is one number.
        if (isAsciiDigit(c) || c == u'.' || c == u'e' || (c == u'-' && i > start && text[i - 1] == u'e'))
            ++i;
        else
            break;
    }
    // Moved even when the text turns out to be no number, so the caller goes on behind it instead
    // of reading it again.
    offset = i;
    std::string ascii;
    ascii.reserve(size_t(i - start));
    // Only ASCII characters were taken above, so the narrowing to char loses nothing.
    for (qsizetype j = start; j < i; ++j)
        ascii.push_back(char(text[j].unicode()));
    // The whole of the taken text must be one number: "1.5.5" and "1e" are none.
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // A number out of range, such as "1e999", comes back as an error and also reads 0.
    if (error != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(value))
        return 0;
    return value;
}

std::optional<SVGPathBuilder> SVGPath::copyPathFromDString(const QString& d, DStringError* error)
{
    const QStringView text(d);
    qsizetype index = 0;
    SVGPathBuilder path;
    QPointF current(0, 0);     // where relative commands are measured from
    QPointF lastControl(0, 0); // the second control point of the last cubic
    bool cubic = false;        // the last segment was a cubic

    auto number = [&] { return parseNum(text, index); };
    auto point = [&] {
        // Read in a statement of its own because C++ leaves the evaluation order of function
        // arguments open; x must be taken before y.
        const double x = number();
        return QPointF(x, number());
    };
    // Whether another argument set follows: after exactly one space, or at the minus sign
    // of its first number; the index then stands at that set.
    auto anotherSet = [&] {
        // After "L1 2" the text " 3 4" is another set. With two spaces in "L1 2  3 4" the set is
        // refused, the main loop skips the spaces and takes "3" for a command, which fails at
        // index 6.
        if (index >= text.size() || (text[index] != u' ' && text[index] != u'-'))
            return false;
        const qsizetype next = text[index] == u' ' ? index + 1 : index;
        if (next >= text.size())
            return false;
        const QChar c = text[next];
        if (!(isAsciiDigit(c) || c == u'.' || c == u'-'))
            return false;
        index = next;
        return true;
    };
    // The path's own current point, which differs from current after Z and A.
    auto ownPoint = [&] { return path.currentPoint().value_or(QPointF(0, 0)); };
    auto line = [&](QPointF to) {
        path.lineTo(to);
        current = to;
    };
    auto curve = [&](QPointF c1, QPointF c2, QPointF end) {
        path.curveTo(c1, c2, end);
        current = end;
        lastControl = c2;
        cubic = true;
    };

    while (index < text.size()) {
        const QChar command = text[index];
        if (command == u' ') {
            ++index;
            continue;
        }
        ++index;
        switch (command.unicode()) {
        case u'M':
        case u'm': {
            const bool relative = command == u'm';
            current = relative ? current + point() : point();
            path.moveTo(current);
            // Further sets after a move are lines, relative ones each from the point before: "m10
            // 10 5 0" moves to (10, 10) and draws to (15, 10).
            while (anotherSet())
                line(relative ? current + point() : point());
            cubic = false;
            break;
        }
        case u'L':
        case u'a':
        case u'l':
            do {
                line(command == u'L' ? point() : current + point());
            } while (anotherSet());
            cubic = false;
            break;
        case u'H': {
            const double x = number();
            line(QPointF(x, ownPoint().y()));
            cubic = false;
            break;
        }
        case u'h':
            line(current + QPointF(number(), 0));
            cubic = false;
            break;
        case u'V':
            line(QPointF(current.x(), number()));
            cubic = false;
            break;
        case u'v':
            line(current + QPointF(0, number()));
            cubic = false;
            break;
        case u'C':
        case u'c':
            do {
                // Fixed for the whole set: both control points and the end count from where the
                // curve starts. Only curve() moves current, so the next set starts from the new
                // end.
                const QPointF base = command == u'c' ? current : QPointF(0, 0);
                const QPointF c1 = base + point();
                const QPointF c2 = base + point();
                curve(c1, c2, base + point());
            } while (anotherSet());
            break;
        case u'S': {
            const QPointF c2 = point();
            const QPointF end = point();
            const QPointF own = ownPoint();
            // The first control point mirrors the last one about the current point, which keeps
            // the tangent smooth: at (10, 0) with the last control at (8, 5) it is (12, -5). After
            // anything but a cubic it is the current point itself.
            curve(cubic ? 2 * own - lastControl : own, c2, end);
            break;
        }
        case u's': {
            const QPointF c2 = current + point();
            const QPointF end = current + point();
            curve(cubic ? 2 * current - lastControl : current, c2, end);
            break;
        }
        case u'A': {
            // A line to the end point; the tangent arc that follows starts at the point
            // it touches, so it adds nothing. Relative commands after it still count from
            // the point before it.
            const double rx = number();
            const double ry = number();
            const QPointF end = point();
            path.lineTo(end);
            path.addArcToPoint(end, QPointF(singleMagnitude(rx), singleMagnitude(ry)), singleMagnitude(rx));
            cubic = false;
            break;
        }
        case u'Z':
        case u'z':
            path.closeSubpath();
            cubic = false;
            break;
        default:
            if (error)
                *error = DStringError{command, index - 1};
            return std::nullopt;
        }
    }
    // Data of nothing but spaces ends here too, as an empty path and not as an error.
    return path;
}
