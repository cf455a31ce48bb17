#pragma once

#include <QUrl>
#include <QVariant>

#include <memory>

// One item the preview panel shows: the file's URL and the row's object it stands for
// (usually a path), so that a pane can find the item's row again. Both are set once.
class VTRLQuickLookPreviewItem
{
public:
    VTRLQuickLookPreviewItem(const QUrl& url, const QVariant& representedObject);

    static std::shared_ptr<VTRLQuickLookPreviewItem> previewItemWithURL(const QUrl& url,
                                                                        const QVariant& representedObject);

    QUrl previewItemURL() const { return m_url; }
    QVariant representedObject() const { return m_representedObject; }

private:
    const QUrl m_url;
    const QVariant m_representedObject;
};
