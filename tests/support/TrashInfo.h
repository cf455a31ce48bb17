#pragma once

#include <QDateTime>
#include <QString>

// A Trash's record of one item (".trashinfo"), read as strictly as the desktop's file
// managers read it: the group "[Trash Info]" first, then "Path="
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
