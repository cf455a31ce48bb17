#pragma once

#include <QColor>
#include <QList>

// A colour in a device colour space, grey (white, alpha) or RGB (red, green, blue,
// alpha), with its components as numbers, alpha last. Where the number of components
// matters (blending two colours, reading a gradient, the disk-usage map) colours are
// these; everywhere else QColor.
class VTRLDeviceColor
{
public:
    enum class Space
    {
        Gray,
        RGB,
    };

    // Opaque black in grey.
    VTRLDeviceColor() = default;
    static VTRLDeviceColor gray(qreal white, qreal alpha = 1.0);
    static VTRLDeviceColor rgb(qreal red, qreal green, qreal blue, qreal alpha = 1.0);
    // From components in the space's order, alpha last; a missing alpha is 1, missing
    // colour components are 0, extra ones are dropped.
    static VTRLDeviceColor withComponents(Space space, const QList<qreal>& components);
    // A QColor as device RGB.
    static VTRLDeviceColor fromQColor(const QColor& color);

    Space space() const { return m_space; }
    // 2 for grey, 4 for RGB.
    int numberOfComponents() const { return m_space == Space::Gray ? 2 : 4; }
    // The components, alpha last.
    QList<qreal> components() const;
    qreal alpha() const { return m_components[3]; }

    QColor toQColor() const;

    bool operator==(const VTRLDeviceColor& other) const;

private:
    Space m_space = Space::Gray;
    // Grey keeps its white in the first slot; alpha is always in the last.
    qreal m_components[4] = {0, 0, 0, 1};
};
