// A Qt plug-in of another interface than a preference pane's: the preferences host must
// refuse it.
#include <QObject>

class OtherInterfacePlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.orbecksoftware.Vantrel.OtherInterface/1")
};

#include "OtherInterfacePlugin.moc"
