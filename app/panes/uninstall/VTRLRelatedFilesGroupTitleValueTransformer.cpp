#include "app/panes/uninstall/VTRLRelatedFilesGroupTitleValueTransformer.h"

#include "app/kit/KeyValueCoding.h"
#include "app/kit/KitStrings.h"

QString VTRLRelatedFilesGroupTitleValueTransformer::titleKeyForType(qint64 type)
{
    if (type & (0x200 | 1))
        return QStringLiteral("_APPLICATIONS_PANE_RELATED_FILE_TYPE_APPLICATION_");
    switch (type) {
    case 2:
        return QStringLiteral("_APPLICATIONS_PANE_RELATED_FILE_TYPE_DOCUMENT_");
    case 4:
        return QStringLiteral("_APPLICATIONS_PANE_RELATED_FILE_TYPE_SAVED_PREFERENCE_FILES_STATE_");
    case 8:
        return QStringLiteral("_APPLICATIONS_PANE_RELATED_FILE_TYPE_CACHE_");
    case 16:
        return QStringLiteral("_APPLICATIONS_PANE_RELATED_FILE_TYPE_APPLICATION_SUPPORT_");
    case 32:
        return QStringLiteral("_APPLICATIONS_PANE_RELATED_FILE_TYPE_SAVED_APPLICATION_STATE_");
    case 64:
        return QStringLiteral("_APPLICATIONS_PANE_RELATED_FILE_TYPE_DESKTOP_");
    case 128:
        return QStringLiteral("_APPLICATIONS_PANE_RELATED_FILE_TYPE_DOWNLOAD_");
    case 0x8000:
        return QStringLiteral("_APPLICATIONS_PANE_RELATED_FILE_TYPE_APP_DATA_");
    case 0x10000:
        return QStringLiteral("_APPLICATIONS_PANE_RELATED_FURTHER_FILES_GROUP_LABEL_");
    default:
        return QStringLiteral("_APPLICATIONS_PANE_RELATED_FILE_TYPE_MISCELLANEOUS_");
    }
}

QVariant VTRLRelatedFilesGroupTitleValueTransformer::transformedValue(const QVariant& value)
{
    if (!KeyValueCoding::isNumber(value))
        return {};
    return KitStrings::localizedString(titleKeyForType(value.toLongLong()));
}
