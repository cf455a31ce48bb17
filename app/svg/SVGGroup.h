#pragma once

#include "app/svg/SVGStandardElement.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <variant>

class SVGSolidColor;
class SVGLinearGradient;
class SVGRadialGradient;

// A paint server that a group defines under an identifier; monostate for none.
using SVGDefinition = std::variant<std::monostate, std::shared_ptr<SVGSolidColor>,
                                   std::shared_ptr<SVGLinearGradient>, std::shared_ptr<SVGRadialGradient>>;

// A "g" element: children in document order, which it owns, and the definitions that its
// descendants can refer to.
class SVGGroup : public SVGStandardElement
{
public:
    SVGGroup();
    ~SVGGroup() override;

    // The presentation attributes; always true.
    bool parseSVGElement(const SVGAttributeMap& attributes) override;
    // The attributes, title and description, a copy of every child (held by the copy) and
    // the definitions: solid colours copied, gradients shared between both.
    std::shared_ptr<SVGStandardElement> copy() const override;
    // Draws each child in document order; each applies its own whole transform and its
    // share of the group's opacity, so the group sets none itself.
    void drawInCGContext(QPainter& painter) override;

    const QList<std::shared_ptr<SVGStandardElement>>& groupObjects() const { return m_groupObjects; }
    // Appends the element and makes this group its super group; null is ignored.
    void addSVGElement(const std::shared_ptr<SVGStandardElement>& element);

    const QHash<QString, SVGDefinition>& defsDict() const { return m_defsDict; }
    // Stores a paint server under its name, replacing one of the same name in this group;
    // one without a name (and monostate) is ignored.
    void addDefSVGElement(const SVGDefinition& definition);
    // The definition under the identifier in this group, else in the groups above it;
    // monostate when none has it.
    SVGDefinition defObjectForKey(const QString& identifier) const;

    // The solid colour "main_color" / "border_color" defined in this group, else the first
    // found in the child groups, depth first; null when there is none.
    std::shared_ptr<SVGSolidColor> findMainColor() const;
    std::shared_ptr<SVGSolidColor> findBorderColor() const;

    // The text of the group's "title" and "desc" children; null when there was none.
    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    QString desc() const { return m_desc; }
    void setDesc(const QString& desc) { m_desc = desc; }

protected:
    SVGGroup(const SVGGroup& other);

private:
    std::shared_ptr<SVGSolidColor> findSolidColor(const QString& identifier) const;

    QList<std::shared_ptr<SVGStandardElement>> m_groupObjects;
    QString m_title;
    QString m_desc;
    QHash<QString, SVGDefinition> m_defsDict;
};
