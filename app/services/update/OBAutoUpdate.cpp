#include "app/services/update/OBAutoUpdate.h"

OBAutoUpdate::OBAutoUpdate(QObject* parent) : QObject(parent) {}

void OBAutoUpdate::checkForUpdateWithDialog(bool dialog)
{
    Q_UNUSED(dialog);
}
