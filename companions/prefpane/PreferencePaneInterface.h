#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QWidget;

// A preference pane as the preferences host shows it: made from its bundle, asked for its
// view, and told when it is about to be shown, has been shown, is about to be hidden and
// has been hidden. Main thread only.
class VTRLPreferencePaneInterface
{
public:
    virtual ~VTRLPreferencePaneInterface() = default;

    // The pane's view, made at the first call and owned by the pane until the host puts it
    // into its window (the window then owns it and deletes it before the pane goes).
    virtual QWidget* mainView() = 0;
    virtual void willSelect() = 0;
    virtual void didSelect() = 0;
    virtual void willUnselect() = 0;
    virtual void didUnselect() = 0;
};

// What a pane bundle's executable exports: the plug-in's root object implements it.
class VTRLPreferencePaneFactory
{
public:
    virtual ~VTRLPreferencePaneFactory() = default;

    // The bundle's principal pane, made with the bundle's folder; null when it cannot be made.
    virtual std::unique_ptr<VTRLPreferencePaneInterface> createPane(const QString& bundlePath) = 0;
};

#define VTRLPreferencePaneFactory_iid "com.orbecksoftware.Vantrel.PreferencePane/1"
Q_DECLARE_INTERFACE(VTRLPreferencePaneFactory, VTRLPreferencePaneFactory_iid)
