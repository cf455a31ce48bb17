#pragma once

#include "core/search/VTRLItemFolderSearchController.h"

#include <QSet>
#include <QString>

// The fonts of the user's, the machine's and the system's Library folders, for the fonts
// pane: files (or links to files) whose extension is a font's, whatever its case. A font
// an installed package owns is listed with the system-path protection, for the pane to
// show it locked. The item-folder pattern (VTRLItemFolderSearchController.h) over its
// folders.
class VTRLFontsSearchController : public VTRLItemFolderSearchController
{
    Q_OBJECT
public:
    VTRLFontsSearchController(std::shared_ptr<platform::OperationQueue> operationQueue,
                              std::shared_ptr<VTRLIconCache> iconCache);

    // The item for one entry of the folders (VTRLItemFolderSearchController::itemWithURL);
    // it bears the widgets' name, as the fonts pane asks for it.
    std::shared_ptr<VTRLPath> widgetWithURL(const QUrl& url) const;

    // "~/Library/Fonts", "/System/Library/Fonts" and "/Library/Fonts", afresh at each call.
    static QList<QUrl> searchDirectoryURLs();
    // The extensions of font files, lower case: "ttc", "ttf", "otf".
    static const QSet<QString>& fontExtensions();
    // An entry whose extension, lower-cased, is a font's and that is there and no folder,
    // links followed (a link to a font file is one; a dangling one is not).
    static bool acceptsEntry(const QUrl& entry);
};
