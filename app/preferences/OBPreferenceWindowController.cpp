#include "app/preferences/OBPreferenceWindowController.h"

OBPreferenceWindowController::OBPreferenceWindowController(QObject* parent) : QObject(parent) {}

OBPreferencePane* OBPreferenceWindowController::addPreferencePaneFromNibFileNamed(
    const QString& nibName, const QString& paneName, const QImage& icon, const QString& customPaneClassName)
{
    Q_UNUSED(nibName);
    Q_UNUSED(paneName);
    Q_UNUSED(icon);
    Q_UNUSED(customPaneClassName);
    return nullptr;
}

OBPreferencePane* OBPreferenceWindowController::addAutoUpdatePrefPane()
{
    return nullptr;
}

void OBPreferenceWindowController::open() {}

void OBPreferenceWindowController::selectOBPrefPaneWithIdentifier(const QString& identifier)
{
    Q_UNUSED(identifier);
}
