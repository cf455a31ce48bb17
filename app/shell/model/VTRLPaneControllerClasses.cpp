/*
 * Keeps one program-wide table of pane controller classes by name, which registration fills and
 * pane descriptions look up when they need their class.
 */
#include "app/shell/model/VTRLPaneControllerClasses.h"

// The pane interfaces are headers only, without widgets: the model can own what it makes.
#include "app/shell/pane/VTRLPaneController.h"

#include <map>

namespace {

// A function-local static is built on first use, so a registration made during static
// initialisation still finds a table.
std::map<QString, VTRLPaneControllerClass>& classes()
{
    static std::map<QString, VTRLPaneControllerClass> table;
    return table;
}

} // namespace

VTRLPaneControllerClass::VTRLPaneControllerClass(const QString& name, Initializer initializer,
                                                 ItemInitializer itemInitializer)
    : m_name(name), m_initializer(std::move(initializer)), m_itemInitializer(std::move(itemInitializer))
{}

std::unique_ptr<VTRLPaneController>
VTRLPaneControllerClass::initWithContainer(QWidget* container,
                                           const VTRLPaneDescriptionPtr& description) const
{
    return std::unique_ptr<VTRLPaneController>(m_initializer ? m_initializer(container, description)
                                                             : nullptr);
}

std::unique_ptr<VTRLPaneController>
VTRLPaneControllerClass::initWithContainer(QWidget* container, const VTRLPaneDescriptionPtr& description,
                                           const QVariant& item) const
{
    if (!m_itemInitializer)
        return nullptr;
    return std::unique_ptr<VTRLPaneController>(m_itemInitializer(container, description, item));
}

namespace VTRLPaneControllerClasses {

void registerClass(const VTRLPaneControllerClass& paneClass)
{
    // Assigns into the existing entry when the name is known, so a pointer got earlier from
    // classNamed() stays valid and sees the new makers.
    classes().insert_or_assign(paneClass.name(), paneClass);
}

void unregisterClass(const QString& name)
{
    classes().erase(name);
}

const VTRLPaneControllerClass* classNamed(const QString& name)
{
    // The answer points into the map: other registrations leave it valid, but unregisterClass()
    // for this name or reset() ends it.
    const auto it = classes().find(name);
    return it == classes().end() ? nullptr : &it->second;
}

void reset()
{
    classes().clear();
}

} // namespace VTRLPaneControllerClasses
