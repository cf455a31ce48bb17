#pragma once

#include <QDateTime>
#include <QString>

// A Trash's record of one item (".trashinfo"), read as a reader of the freedesktop.org
// Trash specification reads it, strictly: the group "[Trash Info]" first, then "Path="
// (percent-encoded: nothing but unreserved characters, "/" and "%XX" escapes) and
// "DeletionDate=" (local time, "YYYY-MM-DDThh:mm:ss").
struct TrashInfo
{
    bool valid = false;
    QString error;          // why it is not valid
    QString path;           // decoded
    QDateTime deletionDate; // local time
};

TrashInfo readTrashInfo(const QString& file);
