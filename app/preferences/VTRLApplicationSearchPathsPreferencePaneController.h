#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

// The preference pane of the folders the applications search looks in.
class VTRLApplicationSearchPathsPreferencePaneController
{
public:
    VTRLApplicationSearchPathsPreferencePaneController() = delete;

    // The folders to search, by volume uuid; an empty list stands for the whole volume.
    // Until the pane stores a choice: the startup volume, whole (what a first run gives).
    static QMap<QString, QList<QUrl>> searchVolumes();
};
