/*
 * Builds preview items that pair a file's URL with the row's object, either directly or through a
 * factory that returns them shared.
 */
#include "app/kit/views/VTRLQuickLookPreviewItem.h"

VTRLQuickLookPreviewItem::VTRLQuickLookPreviewItem(const QUrl& url, const QVariant& representedObject)
    : m_url(url), m_representedObject(representedObject)
{}

std::shared_ptr<VTRLQuickLookPreviewItem>
VTRLQuickLookPreviewItem::previewItemWithURL(const QUrl& url, const QVariant& representedObject)
{
    return std::make_shared<VTRLQuickLookPreviewItem>(url, representedObject);
}
