#pragma once

#include <QString>

#include <functional>
#include <memory>

class OBPreferencePane;

// The preference pane classes by name, as the preferences window's registration names
// them: a factory per class, filled by registerPreferencePaneClasses() at start-up. A
// name without a factory makes a plain OBPreferencePane. Main thread only.
class OBPreferencePaneClasses
{
public:
    using Factory = std::function<std::unique_ptr<OBPreferencePane>()>;

    OBPreferencePaneClasses() = delete;

    static void registerClass(const QString& className, Factory factory);
    template <class T> static void registerClass(const QString& className)
    {
        registerClass(className, [] { return std::make_unique<T>(); });
    }
    static bool isRegistered(const QString& className);
    // A new pane of the class; a plain pane for an unknown name.
    static std::unique_ptr<OBPreferencePane> make(const QString& className);
    // Forgets every class (tests).
    static void reset();
};
