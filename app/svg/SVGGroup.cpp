/*
 * Holds a group's children and paint definitions, and looks definitions up in two directions: a
 * reference climbs through the super groups, while the search for the two recolouring colours
 * descends into child groups. Children are held by shared pointers but know their group only by a
 * plain pointer, so adding, copying and destroying a group each have to keep that pointer right.
 */
#include "app/svg/SVGGroup.h"

#include "app/svg/SVGLinearGradient.h"
#include "app/svg/SVGRadialGradient.h"
#include "app/svg/SVGSolidColor.h"

namespace {

QString nameOf(const SVGDefinition& definition)
{
    return std::visit(
        [](const auto& server) -> QString {
            // Decided at compile time, because monostate has no name() and the other branch would
            // not compile for it.
            if constexpr (std::is_same_v<std::decay_t<decltype(server)>, std::monostate>)
                return QString();
            else
                return server ? server->name() : QString();
        },
        definition);
}

} // namespace

SVGGroup::SVGGroup() = default;

SVGGroup::~SVGGroup()
{
    // A child that someone else still holds must not point at a group that is gone.
    for (const auto& child : std::as_const(m_groupObjects)) {
        // A child added to another group since then points there, and that pointer must stay.
        if (child->superGroup() == this)
            child->setSuperGroup(nullptr);
    }
}

SVGGroup::SVGGroup(const SVGGroup& other)
    : SVGStandardElement(other), m_title(other.m_title), m_desc(other.m_desc)
{
    m_groupObjects.reserve(other.m_groupObjects.size());
    // Going through addSVGElement() makes each copied child point at this group instead of the one
    // it was copied from.
    for (const auto& child : other.m_groupObjects)
        addSVGElement(child->copy());
    for (auto it = other.m_defsDict.cbegin(); it != other.m_defsDict.cend(); ++it) {
        if (const auto* solid = std::get_if<std::shared_ptr<SVGSolidColor>>(&it.value()); solid && *solid)
            m_defsDict.insert(it.key(), (*solid)->copy());
        else
            m_defsDict.insert(it.key(), it.value());
    }
}

std::shared_ptr<SVGStandardElement> SVGGroup::copy() const
{
    // The copy constructor is protected, so std::make_shared could not call it.
    return std::shared_ptr<SVGGroup>(new SVGGroup(*this));
}

bool SVGGroup::parseSVGElement(const SVGAttributeMap& attributes)
{
    return SVGStandardElement::parseSVGElement(attributes);
}

void SVGGroup::drawInCGContext(QPainter& painter)
{
    for (const auto& child : std::as_const(m_groupObjects))
        child->drawInCGContext(painter);
}

void SVGGroup::addSVGElement(const std::shared_ptr<SVGStandardElement>& element)
{
    if (!element)
        return;
    m_groupObjects.append(element);
    element->setSuperGroup(this);
}

void SVGGroup::addDefSVGElement(const SVGDefinition& definition)
{
    const QString name = nameOf(definition);
    if (!name.isEmpty())
        m_defsDict.insert(name, definition);
}

SVGDefinition SVGGroup::defObjectForKey(const QString& identifier) const
{
    // The nearest definition wins: an identifier defined both here and in a super group gives the
    // one from here.
    for (const SVGGroup* group = this; group; group = group->superGroup()) {
        const auto it = group->m_defsDict.constFind(identifier);
        if (it != group->m_defsDict.constEnd())
            return *it;
    }
    return {};
}

std::shared_ptr<SVGSolidColor> SVGGroup::findSolidColor(const QString& identifier) const
{
    const auto it = m_defsDict.constFind(identifier);
    if (it != m_defsDict.constEnd()) {
        // A gradient stored under the identifier does not end the search; it goes on into the
        // child groups.
        if (const auto* solid = std::get_if<std::shared_ptr<SVGSolidColor>>(&*it); solid && *solid)
            return *solid;
    }
    for (const auto& child : m_groupObjects) {
        if (const auto* group = dynamic_cast<const SVGGroup*>(child.get())) {
            if (auto found = group->findSolidColor(identifier))
                return found;
        }
    }
    return nullptr;
}

std::shared_ptr<SVGSolidColor> SVGGroup::findMainColor() const
{
    return findSolidColor(QStringLiteral("main_color"));
}

std::shared_ptr<SVGSolidColor> SVGGroup::findBorderColor() const
{
    return findSolidColor(QStringLiteral("border_color"));
}
