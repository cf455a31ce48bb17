#pragma once

#include "app/svg/SVGBasisElement.h"
#include "app/svg/SVGPathBuilder.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <memory>
#include <optional>

class QPainter;
class QPainterPath;
class SVGGroup;
class SVGLinearGradient;
class SVGRadialGradient;

// An element with a look of its own: the presentation attributes (fill, stroke, their
// opacities, width, caps, joins, opacity, transform) and how the element inherits what it
// does not set from the groups that hold it.
//
// The getters answer the resolved value at the time of the call, walking up through
// superGroup(); the setPrivate... setters store the element's own value.
class SVGStandardElement : public SVGBasisElement
{
public:
    // Line caps and joins as stored; 3 means "inherit from the group".
    static constexpr int kInheritStyle = 3;

    SVGStandardElement();
    ~SVGStandardElement() override;

    // The presentation attributes, in order: the "style" attribute merged over the others,
    // stroke-width, stroke, fill, fill-opacity and stroke-opacity, stroke-linecap,
    // stroke-linejoin, transform, opacity. Always true; subclasses read their geometry
    // first and then call this.
    bool parseSVGElement(const SVGAttributeMap& attributes) override;

    // A new element of the same class with the same attributes, geometry and cached path
    // (shared); it belongs to no group until one adds it.
    virtual std::shared_ptr<SVGStandardElement> copy() const;

    // Inherited look. The fill's colour, reference and opacity come from fillParent(), the
    // rest from the super group. "Forbidden" means the element's own paint (or its groups') is
    // "none"; an element's own colour or reference stops the walk up.
    virtual bool fillForbidden() const;
    virtual bool strokeForbidden() const;
    std::optional<QColor> fillColor() const;
    std::optional<QColor> strokeColor() const;
    // The identifier of the paint server a paint refers to; empty when there is none or
    // the element has its own colour for that paint.
    QString fillURL() const;
    QString strokeURL() const;
    // 1 at the top of the chain. Not clamped.
    double fillOpacity() const;
    double strokeOpacity() const;
    // The element's opacity times that of every group above it (its own "inherit" takes
    // the group's).
    double opacityToDraw() const;
    // Nothing at the top of the chain (the painter then uses 1).
    std::optional<double> strokeWidth() const;
    // 0 butt, 1 round, 2 square; 0 at the top of the chain.
    int lineCapStyle() const;
    // 0 miter, 1 round, 2 bevel; 0 at the top of the chain.
    int lineJoinStyle() const;
    // The element's own transform followed by those of its groups (a point goes through
    // the element's first, the root's last); only its own after a "ref" transform.
    QTransform transform() const;
    // The own transform of the top of the chain.
    QTransform baseTransform() const;
    // The zero rectangle; shapes answer their geometry's box.
    virtual QRectF boundingBox() const;

    // Own values.
    void setPrivateFillForbidden(bool forbidden) { m_fillForbidden = forbidden; }
    void setPrivateStrokeForbidden(bool forbidden) { m_strokeForbidden = forbidden; }
    void setPrivateStrokeColor(const std::optional<QColor>& color) { m_strokeColor = color; }
    void setPrivateFillColor(const std::optional<QColor>& color) { m_fillColor = color; }
    void setPrivateFillOpacity(double opacity) { m_fillOpacity = opacity; }
    void setPrivateStrokeOpacity(double opacity) { m_strokeOpacity = opacity; }
    void setPrivateFillURL(const QString& identifier) { m_fillURL = identifier; }
    void setPrivateStrokeURL(const QString& identifier) { m_strokeURL = identifier; }
    void setPrivateInheritOpacity(bool inherit) { m_inheritOpacity = inherit; }
    void setPrivateOpacity(double opacity) { m_opacity = opacity; }
    void setPrivateLineCapStyle(int style) { m_lineCapStyle = style; }
    void setPrivateLineJoinStyle(int style) { m_lineJoinStyle = style; }
    void setPrivateStrokeWidth(std::optional<double> width) { m_strokeWidth = width; }
    void setPrivateAffineTransform(const QTransform& transform) { m_affineTransform = transform; }
    void setPrivateHasRefTransform(bool hasRef) { m_hasRefTransform = hasRef; }
    const QTransform& affineTransform() const { return m_affineTransform; }
    bool hasRefTransform() const { return m_hasRefTransform; }

    // Transforms. clearNumberString keeps only the characters "0123456789.-+" (an empty
    // result is null, which reads as 0). parseSingleTransform puts one transform in front
    // of the element's own; parseTransformString does so for each transform of a list.
    static QString clearNumberString(const QString& text);
    void parseSingleTransform(const QString& text);
    void parseTransformString(const QString& text);

    // Drawing into the painter's current coordinates (document user units). Shapes draw
    // their path under the element's whole transform: the fill (a gradient, a solid
    // colour it refers to, or its plain colour), then the stroke. Nothing is drawn when
    // the transform is not finite; a fill or stroke that lies beyond the painter's device is
    // left out, and one that reaches far beyond it is drawn clipped near the device
    // (SVGPathClipping), which shows the same pixels.
    virtual void drawInCGContext(QPainter& painter);
    // Gives the painter's brush the fill colour (the preferred one, else the element's
    // own or inherited one) with the fill's alpha; false, changing nothing, when there is
    // no paint: the element's own fill is "none", there is no colour, or the alpha is 0
    // or less.
    bool setFillStyleForContext(QPainter& painter, const std::optional<QColor>& preferedColor) const;
    // The same for the stroke into the painter's pen, with its width (1 when none is
    // set), cap and join.
    bool setStrokeStyleForContext(QPainter& painter, const std::optional<QColor>& preferedColor) const;
    // Fill a path of the element's geometry (all of it, or the part the device shows) with
    // the gradient, ignoring the element's opacities; false when the gradient is missing or
    // has no stops.
    bool fillPath(const QPainterPath& path, const SVGLinearGradient* gradient, QPainter& painter) const;
    bool fillPath(const QPainterPath& path, const SVGRadialGradient* gradient, QPainter& painter) const;
    // The colour with an alpha: as it is at 1 or more; with its alpha replaced between 0
    // and 1; nothing at 0 or less, or when the alpha is not a number.
    static std::optional<QColor> colorWithAlpha(const QColor& color, double alpha);
    static bool isFinite(const QTransform& transform);

    // The element's geometry as a path, built on demand by newCachedPath(); nothing for
    // elements without one.
    virtual void newCachedPath();
    void setPrivateCachedPath(const std::optional<SVGPathBuilder>& path) { m_cachedPath = path; }
    const std::optional<SVGPathBuilder>& cachedPath() const { return m_cachedPath; }

    // The group that holds the element (it owns the element, so the pointer is valid while
    // the element is in it), or null.
    SVGGroup* superGroup() const { return m_superGroup; }
    void setSuperGroup(SVGGroup* group) { m_superGroup = group; }

protected:
    // Copies everything but the group.
    SVGStandardElement(const SVGStandardElement& other);

    // The colour of the solid colour that the stroke refers to, if it refers to one.
    std::optional<QColor> preferredStrokeColor() const;

    // Where the fill colour, reference and opacity are inherited from: the super group.
    virtual const SVGStandardElement* fillParent() const;

    bool m_strokeForbidden = false;
    std::optional<QColor> m_strokeColor;
    double m_strokeOpacity = 0; // below 0: inherited
    QString m_strokeURL;
    bool m_fillForbidden = false;
    std::optional<QColor> m_fillColor;
    double m_fillOpacity = 0; // below 0: inherited
    QString m_fillURL;
    bool m_inheritOpacity = false;
    double m_opacity = 1;
    std::optional<double> m_strokeWidth;
    int m_lineCapStyle = kInheritStyle;
    int m_lineJoinStyle = 0;
    bool m_hasRefTransform = false;
    QTransform m_affineTransform;
    SVGGroup* m_superGroup = nullptr;
    std::optional<SVGPathBuilder> m_cachedPath;
};
