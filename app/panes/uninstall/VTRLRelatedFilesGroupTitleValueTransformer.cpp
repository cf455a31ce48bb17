/*
 * Turns the numeric type of a related-files group into the localised title shown over that group.
 * The value is first checked to be a number, then mapped to a string-table key, and that key is
 * looked up in the localised strings. No state is kept, so the key mapping can also be called
 * alone, without a lookup.
 */
#include "app/panes/uninstall/VTRLRelatedFilesGroupTitleValueTransformer.h"

#include "app/kit/bindings/KeyValueCoding.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/panes/uninstall/VTRLApplicationsPaneController.h"
#include "core/search/VTRLApplicationsSearchController.h"

namespace {
using Search = VTRLApplicationsSearchController;
}

QString VTRLRelatedFilesGroupTitleValueTransformer::titleKeyForType(qint64 type)
{
    // Tested as bits and before the switch, so an application bit wins over whatever else is set:
    // type 3 (1 | 2) gets the application title, not the one for 2.
    if (type & (Search::kTypeHoldsApplication | Search::kTypeApplication))
        return QStringLiteral("_APPLICATIONS_PANE_RELATED_FILE_TYPE_APPLICATION_");
    // From here the match is on the whole value, not on bits. A mix of two kinds, such as 6 (2 |
    // 4), equals no case and ends as miscellaneous.
    switch (type) {
    case Search::kTypeDocuments:
        return QStringLiteral("_APPLICATIONS_PANE_RELATED_FILE_TYPE_DOCUMENT_");
    case Search::kTypePreferences:
        return QStringLiteral("_APPLICATIONS_PANE_RELATED_FILE_TYPE_SAVED_PREFERENCE_FILES_STATE_");
    case Search::kTypeCaches:
        return QStringLiteral("_APPLICATIONS_PANE_RELATED_FILE_TYPE_CACHE_");
    case Search::kTypeApplicationSupport:
        return QStringLiteral("_APPLICATIONS_PANE_RELATED_FILE_TYPE_APPLICATION_SUPPORT_");
    case Search::kTypeSavedApplicationState:
        return QStringLiteral("_APPLICATIONS_PANE_RELATED_FILE_TYPE_SAVED_APPLICATION_STATE_");
    case Search::kTypeDesktop:
        return QStringLiteral("_APPLICATIONS_PANE_RELATED_FILE_TYPE_DESKTOP_");
    case Search::kTypeDownloads:
        return QStringLiteral("_APPLICATIONS_PANE_RELATED_FILE_TYPE_DOWNLOAD_");
    case VTRLApplicationsPaneController::kAppDataGroupType:
        return QStringLiteral("_APPLICATIONS_PANE_RELATED_FILE_TYPE_APP_DATA_");
    case VTRLApplicationsPaneController::kFurtherFilesGroupType:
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
