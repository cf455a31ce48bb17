#pragma once

#include <QString>
#include <QVariant>

// A related-files group's type as its localised title: the application for any type with
// bit 1 or 0x200, a kind for 2 to 128, the app data for 0x8000, the further files for
// 0x10000, miscellaneous for any other number; an invalid QVariant for a value that is not a number.
class VTRLRelatedFilesGroupTitleValueTransformer
{
public:
    // The string-table key of a type's title.
    static QString titleKeyForType(qint64 type);
    static QVariant transformedValue(const QVariant& value);
};
