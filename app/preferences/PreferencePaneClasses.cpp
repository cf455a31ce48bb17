/*
 * Ties the class names given when panes are added to the C++ classes behind them, so that those
 * panes can be made by name alone.
 */
#include "app/preferences/PreferencePaneClasses.h"

#include "app/preferences/OBPreferencePaneClasses.h"
#include "app/preferences/VTRLApplicationSearchPathsPreferencePaneController.h"
#include "app/preferences/VTRLDaemonPreferencePaneController.h"
#include "app/preferences/VTRLExclusionPreferencePaneController.h"
#include "app/preferences/VTRLGeneralPreferencePaneController.h"

void registerPreferencePaneClasses()
{
    // The string, not the type, is what gets looked up: a renamed class needs its string changed
    // here and wherever a pane is added under that name.
    OBPreferencePaneClasses::registerClass<VTRLGeneralPreferencePaneController>(
        QStringLiteral("VTRLGeneralPreferencePaneController"));
    OBPreferencePaneClasses::registerClass<VTRLDaemonPreferencePaneController>(
        QStringLiteral("VTRLDaemonPreferencePaneController"));
    OBPreferencePaneClasses::registerClass<VTRLExclusionPreferencePaneController>(
        QStringLiteral("VTRLExclusionPreferencePaneController"));
    OBPreferencePaneClasses::registerClass<VTRLApplicationSearchPathsPreferencePaneController>(
        QStringLiteral("VTRLApplicationSearchPathsPreferencePaneController"));
}
