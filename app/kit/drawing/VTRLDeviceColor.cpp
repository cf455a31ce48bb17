/*
 * Stores grey and RGB colours in one four-slot layout and converts them to and from QColor. The
 * gray, rgb and fromQColor factories all end in withComponents, which places the values;
 * components() undoes that layout, giving back a list that withComponents accepts for the same
 * space.
 */
#include "app/kit/drawing/VTRLDeviceColor.h"

VTRLDeviceColor VTRLDeviceColor::gray(qreal white, qreal alpha)
{
    return withComponents(Space::Gray, {white, alpha});
}

VTRLDeviceColor VTRLDeviceColor::rgb(qreal red, qreal green, qreal blue, qreal alpha)
{
    return withComponents(Space::RGB, {red, green, blue, alpha});
}

VTRLDeviceColor VTRLDeviceColor::withComponents(Space space, const QList<qreal>& components)
{
    VTRLDeviceColor color;
    color.m_space = space;
    const int colours = space == Space::Gray ? 1 : 3;
    // For grey the loop fills just slot 0, and the list's second number is the alpha: {0.5}
    // becomes 0.5, 0, 0 with alpha 1.
    for (int i = 0; i < colours; ++i)
        color.m_components[i] = components.value(i, 0.0);
    color.m_components[3] = components.value(colours, 1.0);
    return color;
}

VTRLDeviceColor VTRLDeviceColor::fromQColor(const QColor& color)
{
    // Converting first brings colours held in another model, such as HSV, to RGB.
    const QColor c = color.toRgb();
    return rgb(c.redF(), c.greenF(), c.blueF(), c.alphaF());
}

QList<qreal> VTRLDeviceColor::components() const
{
    if (m_space == Space::Gray)
        return {m_components[0], m_components[3]};
    return {m_components[0], m_components[1], m_components[2], m_components[3]};
}

QColor VTRLDeviceColor::toQColor() const
{
    if (m_space == Space::Gray)
        return QColor::fromRgbF(float(m_components[0]), float(m_components[0]), float(m_components[0]),
                                float(m_components[3]));
    return QColor::fromRgbF(float(m_components[0]), float(m_components[1]), float(m_components[2]),
                            float(m_components[3]));
}

bool VTRLDeviceColor::operator==(const VTRLDeviceColor& other) const
{
    // Grey 0.5 and RGB 0.5, 0.5, 0.5 are unequal, though toQColor gives the same shade for both.
    return m_space == other.m_space && components() == other.components();
}
