#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <optional>

// A path built the way the shapes of an SVG document describe their geometry, with the
// semantics of a classic 2-D drawing library (subpaths, a current point, tangent arcs) on
// top of a QPainterPath that always fills by the non-zero winding rule:
// - a line or curve while the path has no current point is ignored (QPainterPath would
//   start it from (0, 0));
// - after a close the current point is the start of the closed subpath, and the next line
//   or curve starts a new subpath there;
// - a line to the current point itself, and a curve whose points all equal it, add
//   nothing; a move right after a move replaces it (as QPainterPath does);
// - a point that is not finite is never added.
// A path is a value: copies share their data until one of them changes.
class SVGPathBuilder
{
public:
    enum class SegmentKind
    {
        Move,
        Line,
        Curve, // cubic: points[0] and points[1] are the control points, points[2] the end
        Close
    };
    struct Segment
    {
        SegmentKind kind;
        QPointF points[3];
    };

    SVGPathBuilder();

    void moveTo(QPointF point);
    void lineTo(QPointF point);
    void curveTo(QPointF control1, QPointF control2, QPointF end);
    void closeSubpath();

    // A circular arc of the radius about the centre, from startAngle to endAngle (radians,
    // measured from the x axis towards the y axis of the path's own coordinates, which are
    // y-down in a document). With clockwise false the angle grows from start to end, with
    // true it shrinks. Every point goes through transform. The arc starts with a line from
    // the current point, or a move when there is none.
    void addArc(QPointF centre, double radius, double startAngle, double endAngle, bool clockwise,
                const QTransform& transform = QTransform());
    // The arc of the radius tangent to the line from the current point to tangentPoint1
    // and to the line from tangentPoint1 to tangentPoint2, preceded by a line to where it
    // starts. When it cannot be made (tangentPoint1 is the current point, the three points
    // lie on one line, the radius is not positive) it is just a line to tangentPoint1.
    // Nothing happens without a current point.
    void addArcToPoint(QPointF tangentPoint1, QPointF tangentPoint2, double radius);
    // A move to the first point and a line to each further one.
    void addLines(const QList<QPointF>& points);
    // The ellipse inscribed in the rectangle, as a closed subpath of its own.
    void addEllipseInRect(const QRectF& rect);
    // The rectangle as a closed subpath: its origin, then along x, then along y.
    void addRect(const QRectF& rect);

    // The point the next line starts from, or nothing on a path without any.
    std::optional<QPointF> currentPoint() const { return m_current; }
    bool isEmpty() const { return m_segments.isEmpty(); }
    // The smallest rectangle holding the path's points, tight on curves (control points
    // outside the curve do not count); the zero rectangle for an empty path.
    QRectF boundingBox() const;

    const QPainterPath& painterPath() const { return m_path; }
    const QList<Segment>& segments() const { return m_segments; }
    // The segments as path data: "M0 0 L10 0 C1 2 3 4 5 6 Z", numbers in their shortest
    // exact form.
    QString segmentsString() const;

private:
    void startPendingSubpath();

    QPainterPath m_path;
    QList<Segment> m_segments;
    std::optional<QPointF> m_current;
    QPointF m_subpathStart;
    bool m_closed = false; // the last subpath was closed; the next line or curve starts anew
};
