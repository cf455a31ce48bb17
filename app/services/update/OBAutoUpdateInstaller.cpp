#include "app/services/update/OBAutoUpdateInstaller.h"

#include <utility>

OBAutoUpdateInstaller::OBAutoUpdateInstaller(QString imagePath)
    : m_imagePath(std::move(imagePath))
{
}

int OBAutoUpdateInstaller::run()
{
    // Nothing is verified yet, so nothing is ever unpacked or run.
    return kInstallAborted;
}
