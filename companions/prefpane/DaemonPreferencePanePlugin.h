#pragma once

#include "companions/prefpane/PreferencePaneInterface.h"

#include <QObject>

// The pane bundle's plug-in: makes the logging service's pane for the preferences host.
class DaemonPreferencePanePlugin : public QObject, public VTRLPreferencePaneFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.orbecksoftware.Vantrel.PreferencePane/1")
    Q_INTERFACES(VTRLPreferencePaneFactory)

public:
    std::unique_ptr<VTRLPreferencePaneInterface> createPane(const QString& bundlePath) override;
};
