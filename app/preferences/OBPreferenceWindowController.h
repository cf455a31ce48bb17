#pragma once

#include <QImage>
#include <QObject>
#include <QString>

class OBPreferencePane;

// The preferences window: a toolbar of panes above the selected pane's content. No pane
// class is built yet: registration answers no pane and the window does not open.
class OBPreferenceWindowController : public QObject
{
    Q_OBJECT

public:
    explicit OBPreferenceWindowController(QObject* parent = nullptr);

    // Adds a pane built by the named class from the named builder; answers the pane (owned
    // by the controller) or null when the class is unknown.
    virtual OBPreferencePane* addPreferencePaneFromNibFileNamed(const QString& nibName,
                                                                const QString& paneName, const QImage& icon,
                                                                const QString& customPaneClassName);
    // Appends the update settings pane; null while there is none.
    virtual OBPreferencePane* addAutoUpdatePrefPane();
    // Shows the window with its selected pane.
    virtual void open();
    virtual void selectOBPrefPaneWithIdentifier(const QString& identifier);
};
