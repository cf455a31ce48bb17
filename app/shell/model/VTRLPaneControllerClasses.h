#pragma once

#include "app/shell/model/VTRLPaneDescription.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QWidget;
class VTRLPaneController;

// One registered pane controller class: its name and the ways to make an instance. Made
// instances belong to the caller.
//
// The model holds only the makers: a pane controller (app/shell/pane/VTRLPaneController.h) is the
// shell's, declared here and never defined. The makers answer a bare pointer, and the two
// initWithContainer() are templates so that they are compiled where they are called, by
// code that knows the pane controller and can own what it gets.
class VTRLPaneControllerClass
{
public:
    // Makes a controller with its view in the container (none: the caller places the view).
    using Initializer =
        std::function<VTRLPaneController*(QWidget* container, const VTRLPaneDescriptionPtr& description)>;
    // Makes a controller opened on an item.
    using ItemInitializer = std::function<VTRLPaneController*(
        QWidget* container, const VTRLPaneDescriptionPtr& description, const QVariant& item)>;

    VTRLPaneControllerClass(const QString& name, Initializer initializer,
                            ItemInitializer itemInitializer = {});

    QString name() const { return m_name; }

    // Pane is VTRLPaneController, the only type the makers answer.
    template <typename Pane = VTRLPaneController>
    std::unique_ptr<Pane> initWithContainer(QWidget* container,
                                            const VTRLPaneDescriptionPtr& description) const
    {
        return std::unique_ptr<Pane>(m_initializer ? m_initializer(container, description) : nullptr);
    }
    // Whether instances can be made on an item.
    bool instancesRespondToInitWithItem() const { return bool(m_itemInitializer); }
    // Null when instancesRespondToInitWithItem() is false.
    template <typename Pane = VTRLPaneController>
    std::unique_ptr<Pane> initWithContainer(QWidget* container, const VTRLPaneDescriptionPtr& description,
                                            const QVariant& item) const
    {
        return std::unique_ptr<Pane>(m_itemInitializer ? m_itemInitializer(container, description, item)
                                                       : nullptr);
    }

private:
    QString m_name;
    Initializer m_initializer;
    ItemInitializer m_itemInitializer;
};

// The pane controller classes of the program by name, as pane descriptions name them. The
// start-up fills it (registerPaneControllerClasses()); a program that does not (the probe)
// has none. Main thread only.
namespace VTRLPaneControllerClasses {

// Registers (or replaces) the class of that name.
void registerClass(const VTRLPaneControllerClass& paneClass);
// A class T with a constructor T(QWidget* container, VTRLPaneDescriptionPtr), and, when it
// has one, T(QWidget* container, VTRLPaneDescriptionPtr, QVariant item).
template <typename T> void registerClass(const QString& name);
void unregisterClass(const QString& name);
// The class registered under the name; null when none is.
const VTRLPaneControllerClass* classNamed(const QString& name);
// Forgets every class (for tests).
void reset();

template <typename T> void registerClass(const QString& name)
{
    VTRLPaneControllerClass::ItemInitializer itemInitializer;
    if constexpr (std::is_constructible_v<T, QWidget*, const VTRLPaneDescriptionPtr&, const QVariant&>) {
        itemInitializer = [](QWidget* container, const VTRLPaneDescriptionPtr& description,
                             const QVariant& item) {
            return static_cast<VTRLPaneController*>(new T(container, description, item));
        };
    }
    registerClass(VTRLPaneControllerClass(
        name,
        [](QWidget* container, const VTRLPaneDescriptionPtr& description) {
            return static_cast<VTRLPaneController*>(new T(container, description));
        },
        std::move(itemInitializer)));
}

} // namespace VTRLPaneControllerClasses
