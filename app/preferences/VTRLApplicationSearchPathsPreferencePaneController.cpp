#include "app/preferences/VTRLApplicationSearchPathsPreferencePaneController.h"

#include "platform/system/DomainFolders.h"
#include "volumes/VTRLVolumeManager.h"

QMap<QString, QList<QUrl>> VTRLApplicationSearchPathsPreferencePaneController::searchVolumes()
{
    QMap<QString, QList<QUrl>> volumes;
    const VTRLVolumePtr startup =
        VTRLVolumeManager::volumeForURL(QUrl::fromLocalFile(platform::systemPath(QStringLiteral("/"))));
    if (startup && !startup->uuid().isEmpty())
        volumes.insert(startup->uuid(), {});
    return volumes;
}
