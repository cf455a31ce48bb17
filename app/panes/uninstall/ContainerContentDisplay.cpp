/*
 * Turns the type number of a container's part into what its row shows. The fixed table holds a
 * title key and an icon file name for each kind, and title() looks the kind up there and fills its
 * format with the part's size text.
 */
#include "app/panes/uninstall/ContainerContentDisplay.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLSizeValueTransformer.h"
#include "app/kit/drawing/KitImages.h"

#include "core/model/VTRLContainerContent.h"

// The table is built on the first call and lives until the program ends, so the pointers
// contentType() gives into it stay valid.
const QList<ContainerContentDisplay::ContentType>& ContainerContentDisplay::contentTypes()
{
    static const QList<ContentType> types = {
        {0, "_APP_DATA_PABE_CONTENT_TYPE_REMAINS_", "FurtherContainerTpye.svg"},
        {1, "_APP_DATA_PANE_CONTENT_TYPE_DOCUMENTS_", "DocumentsContainerType.svg"},
        {2, "_APP_DATA_PANE_CONTENT_TYPE_TEMPORARY_FILES_", "TemporaryFilesContainerType.svg"},
        {3, "_APP_DATA_PANE_CONTENT_TYPE_PREFERENCE_FILES_", "PreferenceFilesContainerType.svg"},
        {4, "_APP_DATA_PANE_CONTENT_TYPE_APPLICATION_SUPPORT_FILES_", "ApplicationSupportContainerType.svg"},
        {5, "_APP_DATA_PANE_CONTENT_TYPE_SAVED_APPLICATION_STATE_", "SavedApplicationStateContainerType.svg"},
    };
    return types;
}

// Compares the stored numbers rather than indexing the list: 3 finds the preference files entry, 6
// finds nothing and gives null, which callers must check.
const ContainerContentDisplay::ContentType* ContainerContentDisplay::contentType(qint64 type)
{
    for (const ContentType& entry : contentTypes()) {
        if (entry.type == type)
            return &entry;
    }
    return nullptr;
}

bool ContainerContentDisplay::isDeletable(qint64 type)
{
    return type != VTRLContainerContent::Other;
}

QString ContainerContentDisplay::title(const VTRLContainerContent& content)
{
    const ContentType* entry = contentType(content.type());
    if (!entry)
        return {};
    // An unknown size goes on as an invalid variant, which keeps it distinct from a known size of
    // 0.
    const std::optional<quint64> size = content.filesize();
    const QVariant sizeText =
        VTRLSizeValueTransformer::transformedValue(size ? QVariant::fromValue(*size) : QVariant());
    return KitStrings::localizedFormat(QLatin1String(entry->titleKey), {sizeText.toString()});
}

QImage ContainerContentDisplay::icon(const VTRLContainerContent&)
{
    return KitImages::imageNamed(QLatin1String(KitImages::kApplicationIconName));
}
