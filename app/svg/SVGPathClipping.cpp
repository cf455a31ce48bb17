#include "app/svg/SVGPathClipping.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// How often a curve that crosses the rectangle's border is halved before its pieces are
// taken for straight lines: enough to bring a curve across any finite device down to
// pieces flatter than kFlatPixels.
constexpr int kMaxCurveSplits = 64;
// A piece of a curve whose control points lie this close (device pixels) to its chord is
// drawn as the chord.
constexpr double kFlatPixels = 0.05;
// Device pixels between the rectangle a path is clipped to and what must be drawn exactly.
constexpr double kClipMargin = 2;

// A point in the path's coordinates and where it lies on the device.
struct Point
{
    QPointF user;
    QPointF device;
};

Point mid(const Point& a, const Point& b)
{
    return {(a.user + b.user) / 2, (a.device + b.device) / 2};
}

Point along(const Point& a, const Point& b, double t)
{
    return {a.user + (b.user - a.user) * t, a.device + (b.device - a.device) * t};
}

// One edge of a subpath: a line, or a cubic curve with two control points.
struct Edge
{
    Point from;
    Point to;
    bool curve = false;
    Point c1;
    Point c2;
};

Edge lineEdge(const Point& from, const Point& to)
{
    Edge e;
    e.from = from;
    e.to = to;
    return e;
}

struct Subpath
{
    Point start;
    std::vector<Edge> edges;
};

QRectF deviceHull(const Edge& e)
{
    const auto [left, right] =
        std::minmax({e.from.device.x(), e.c1.device.x(), e.c2.device.x(), e.to.device.x()});
    const auto [top, bottom] =
        std::minmax({e.from.device.y(), e.c1.device.y(), e.c2.device.y(), e.to.device.y()});
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

bool inside(const QPointF& p, const QRectF& r)
{
    return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
}

bool hullInside(const QRectF& hull, const QRectF& r)
{
    return hull.left() >= r.left() && hull.right() <= r.right() && hull.top() >= r.top() &&
           hull.bottom() <= r.bottom();
}

bool hullBeyondOneSide(const QRectF& hull, const QRectF& r)
{
    return hull.right() < r.left() || hull.left() > r.right() || hull.bottom() < r.top() ||
           hull.top() > r.bottom();
}

double distanceToChord(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF chord = b - a;
    const double length = std::hypot(chord.x(), chord.y());
    if (!(length > 0))
        return std::hypot(p.x() - a.x(), p.y() - a.y());
    return std::abs(chord.x() * (p.y() - a.y()) - chord.y() * (p.x() - a.x())) / length;
}

// Appends the curve as pieces that are either curves inside the rectangle or lines: a
// piece wholly beyond one side becomes its chord (which lies beyond that side too), as
// does a piece flat enough to be one.
void refineCurve(const Edge& curve, const QRectF& rect, int splits, std::vector<Edge>& out)
{
    const QRectF hull = deviceHull(curve);
    if (hullInside(hull, rect)) {
        out.push_back(curve);
        return;
    }
    const bool flat = distanceToChord(curve.c1.device, curve.from.device, curve.to.device) <= kFlatPixels &&
                      distanceToChord(curve.c2.device, curve.from.device, curve.to.device) <= kFlatPixels;
    if (hullBeyondOneSide(hull, rect) || flat || splits >= kMaxCurveSplits) {
        out.push_back(lineEdge(curve.from, curve.to));
        return;
    }
    // De Casteljau at the middle; an affine map keeps the halves the same on the device.
    const Point ab = mid(curve.from, curve.c1);
    const Point bc = mid(curve.c1, curve.c2);
    const Point cd = mid(curve.c2, curve.to);
    const Point abc = mid(ab, bc);
    const Point bcd = mid(bc, cd);
    const Point middle = mid(abc, bcd);
    refineCurve(Edge{curve.from, middle, true, ab, abc}, rect, splits + 1, out);
    refineCurve(Edge{middle, curve.to, true, bcd, cd}, rect, splits + 1, out);
}

// The path's subpaths with each curve refined against the rectangle.
std::vector<Subpath> subpathsOf(const QPainterPath& path, const QTransform& toDevice, const QRectF& rect)
{
    std::vector<Subpath> subpaths;
    auto point = [&toDevice](const QPainterPath::Element& e) {
        const QPointF p(e.x, e.y);
        return Point{p, toDevice.map(p)};
    };
    const int count = path.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element& e = path.elementAt(i);
        if (e.isMoveTo() || subpaths.empty()) {
            subpaths.push_back(Subpath{point(e), {}});
            if (e.isMoveTo())
                continue;
        }
        Subpath& current = subpaths.back();
        const Point from = current.edges.empty() ? current.start : current.edges.back().to;
        if (e.isCurveTo() && i + 2 < count) {
            const Edge curve{from, point(path.elementAt(i + 2)), true, point(e),
                             point(path.elementAt(i + 1))};
            refineCurve(curve, rect, 0, current.edges);
            i += 2;
        } else {
            current.edges.push_back(lineEdge(from, point(e)));
        }
    }
    return subpaths;
}

// One side of the rectangle: the half-plane of points whose coordinate on the axis is at
// least (or at most) the bound.
struct HalfPlane
{
    bool vertical; // the bound is on y
    double bound;
    bool keepGreater;

    double coordinate(const QPointF& p) const { return vertical ? p.y() : p.x(); }
    bool holds(const Point& p) const
    {
        const double c = coordinate(p.device);
        return keepGreater ? c >= bound : c <= bound;
    }
    Point crossing(const Point& a, const Point& b) const
    {
        const double ca = coordinate(a.device);
        const double t = (bound - ca) / (coordinate(b.device) - ca);
        Point p = along(a, b, t);
        (vertical ? p.device.ry() : p.device.rx()) = bound;
        return p;
    }
};

// A vertex of a closed polygon and the edge that arrives at it (a line, or a curve with
// these control points).
struct Vertex
{
    Point at;
    bool curve = false;
    Point c1;
    Point c2;
};

Vertex corner(const Point& at)
{
    Vertex v;
    v.at = at;
    return v;
}

// Clips the closed polygon to the half-plane, one vertex after another: a point inside the
// half-plane keeps its winding number, since what is cut away and the piece of the border
// that replaces it lie outside together. Curves lie inside the rectangle by now and pass.
std::vector<Vertex> clippedToHalfPlane(const std::vector<Vertex>& polygon, const HalfPlane& side)
{
    std::vector<Vertex> out;
    out.reserve(polygon.size() + 4);
    const size_t n = polygon.size();
    for (size_t i = 0; i < n; ++i) {
        const Vertex& s = polygon[(i + n - 1) % n];
        const Vertex& e = polygon[i];
        const bool sIn = side.holds(s.at);
        const bool eIn = side.holds(e.at);
        if (e.curve && sIn && eIn) {
            out.push_back(e);
        } else if (eIn) {
            if (!sIn)
                out.push_back(corner(side.crossing(s.at, e.at)));
            out.push_back(corner(e.at));
        } else if (sIn) {
            out.push_back(corner(side.crossing(s.at, e.at)));
        }
    }
    return out;
}

// The part of the line from a to b inside the rectangle, as parameters along it (Liang and
// Barsky's clipping); false when none of it is.
bool lineInside(const QPointF& a, const QPointF& b, const QRectF& r, double& t0, double& t1)
{
    t0 = 0;
    t1 = 1;
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const std::array<std::pair<double, double>, 4> limits{{
        {-dx, a.x() - r.left()},
        {dx, r.right() - a.x()},
        {-dy, a.y() - r.top()},
        {dy, r.bottom() - a.y()},
    }};
    for (const auto& [p, q] : limits) {
        if (p == 0) {
            if (q < 0)
                return false;
            continue;
        }
        const double t = q / p;
        if (p < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    return true;
}

QRectF deviceRectangle(const QPainter& painter)
{
    const QPaintDevice* device = painter.device();
    return device ? QRectF(0, 0, device->width(), device->height()) : QRectF();
}

// The part of the path to draw, given how far (device pixels) its paint reaches beyond it.
template <typename Clip>
std::optional<QPainterPath> visiblePart(const QPainterPath& path, const QPainter& painter, double reach,
                                        Clip clip)
{
    const QTransform toDevice = painter.combinedTransform();
    const QRectF device = deviceRectangle(painter);
    if (device.isEmpty() || !toDevice.isAffine() || !std::isfinite(reach))
        return path;
    const QRectF bounds = toDevice.mapRect(path.controlPointRect());
    const double margin = reach + SVGPathClipping::kAntialiasMargin;
    if (!bounds.adjusted(-margin, -margin, margin, margin).intersects(device))
        return std::nullopt;
    const double near = std::max(device.width(), device.height());
    if (device.adjusted(-near, -near, near, near).contains(bounds))
        return path;
    const double pad = margin + kClipMargin;
    return clip(path, toDevice, device.adjusted(-pad, -pad, pad, pad));
}

} // namespace

namespace SVGPathClipping {

double largestStretch(const QTransform& t)
{
    const double a = t.m11();
    const double b = t.m12();
    const double c = t.m21();
    const double d = t.m22();
    const double squares = a * a + b * b + c * c + d * d;
    const double determinant = a * d - b * c;
    const double spread = std::sqrt(std::max(0.0, squares * squares - 4 * determinant * determinant));
    return std::sqrt((squares + spread) / 2);
}

QPainterPath clippedForFill(const QPainterPath& path, const QTransform& toDevice, const QRectF& rect)
{
    const HalfPlane sides[] = {
        {false, rect.left(), true},
        {false, rect.right(), false},
        {true, rect.top(), true},
        {true, rect.bottom(), false},
    };
    QPainterPath clipped;
    clipped.setFillRule(path.fillRule());
    for (const Subpath& subpath : subpathsOf(path, toDevice, rect)) {
        // A fill closes every subpath.
        std::vector<Vertex> polygon;
        polygon.reserve(subpath.edges.size() + 1);
        for (const Edge& e : subpath.edges)
            polygon.push_back(Vertex{e.to, e.curve, e.c1, e.c2});
        const Point last = subpath.edges.empty() ? subpath.start : subpath.edges.back().to;
        if (last.user != subpath.start.user || polygon.empty())
            polygon.push_back(corner(subpath.start));
        for (const HalfPlane& side : sides) {
            if (polygon.size() < 2)
                break;
            polygon = clippedToHalfPlane(polygon, side);
        }
        if (polygon.size() < 2)
            continue;
        clipped.moveTo(polygon.back().at.user);
        for (const Vertex& v : polygon) {
            if (v.curve)
                clipped.cubicTo(v.c1.user, v.c2.user, v.at.user);
            else
                clipped.lineTo(v.at.user);
        }
        clipped.closeSubpath();
    }
    return clipped;
}

QPainterPath clippedForStroke(const QPainterPath& path, const QTransform& toDevice, const QRectF& rect)
{
    QPainterPath clipped;
    clipped.setFillRule(path.fillRule());
    for (const Subpath& subpath : subpathsOf(path, toDevice, rect)) {
        // Pieces, each a start and the edges (with clipped ends) that follow it unbroken.
        std::vector<Subpath> pieces;
        bool open = false; // the last piece goes on where the previous edge ended
        bool firstPieceAtStart = false;
        for (size_t i = 0; i < subpath.edges.size(); ++i) {
            Edge piece = subpath.edges[i];
            bool startCut = false;
            bool endCut = false;
            // Curves lie inside the rectangle by now.
            if (!piece.curve) {
                double t0 = 0;
                double t1 = 1;
                if (!lineInside(piece.from.device, piece.to.device, rect, t0, t1)) {
                    open = false;
                    continue;
                }
                startCut = t0 > 0;
                endCut = t1 < 1;
                const Edge whole = piece;
                piece.from = along(whole.from, whole.to, t0);
                piece.to = along(whole.from, whole.to, t1);
            }
            if (!open || startCut) {
                pieces.push_back(Subpath{piece.from, {}});
                if (pieces.size() == 1)
                    firstPieceAtStart = i == 0 && !startCut;
            }
            pieces.back().edges.push_back(piece);
            open = !endCut;
        }
        if (subpath.edges.empty() && inside(subpath.start.device, rect))
            clipped.moveTo(subpath.start.user);
        // A closed subpath cut somewhere else goes on through its start: the piece that
        // reaches the end and the one that leaves the start are one, joined there.
        const bool closed = !subpath.edges.empty() && subpath.edges.back().to.user == subpath.start.user;
        if (closed && open && firstPieceAtStart && pieces.size() > 1) {
            Subpath& last = pieces.back();
            last.edges.insert(last.edges.end(), pieces.front().edges.begin(), pieces.front().edges.end());
            pieces.erase(pieces.begin());
        }
        for (const Subpath& piece : pieces) {
            clipped.moveTo(piece.start.user);
            for (const Edge& e : piece.edges) {
                if (e.curve)
                    clipped.cubicTo(e.c1.user, e.c2.user, e.to.user);
                else
                    clipped.lineTo(e.to.user);
            }
        }
    }
    return clipped;
}

std::optional<QPainterPath> visibleFill(const QPainterPath& path, const QPainter& painter)
{
    return visiblePart(path, painter, 0, clippedForFill);
}

std::optional<QPainterPath> visibleStroke(const QPainterPath& path, const QPainter& painter)
{
    const QPen& pen = painter.pen();
    if (pen.style() == Qt::NoPen)
        return std::nullopt;
    // Square caps reach half the width times the square root of 2 from the path's end,
    // mitred joins up to half the width times the miter limit from the corner.
    double factor = std::numbers::sqrt2;
    if (pen.joinStyle() == Qt::MiterJoin || pen.joinStyle() == Qt::SvgMiterJoin)
        factor = std::max(factor, pen.miterLimit());
    const double width = pen.widthF();
    const double reach = pen.isCosmetic() ? std::max(width, 1.0) * factor
                                          : width / 2 * factor * largestStretch(painter.combinedTransform());
    return visiblePart(path, painter, reach, clippedForStroke);
}

} // namespace SVGPathClipping
