/*
 * Shows one relic as two columns: its file on the left and the related applications on the right.
 * Setting the relic fills the columns' headers and entry lists; setting the frame splits the width
 * between them. When the block joins a container the columns are laid out again and both entry
 * lists begin to follow scrolling, which stops when the block is about to leave.
 */
#include "app/panes/uninstall/VTRLRelicContentView.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/panes/uninstall/VTRLRelicColumnHeaderView.h"
#include "app/panes/uninstall/VTRLRelicColumnView.h"
#include "app/panes/uninstall/VTRLRelicEntryView.h"
#include "core/search/VTRLRelicsSearchController.h"
#include "platform/system/Languages.h"
#include "platform/system/TildePaths.h"

#include <QFileInfo>

VTRLRelicContentView::Layout VTRLRelicContentView::layout(const QSizeF& bounds,
                                                          qreal relicFileColumnViewWidth)
{
    // The right column takes what the left leaves: 300 wide with a left column of 120 gives a
    // right one of 180, starting at x 120.
    return Layout{
        QRectF(0, 0, relicFileColumnViewWidth, bounds.height()),
        QRectF(relicFileColumnViewWidth, 0, bounds.width() - relicFileColumnViewWidth, bounds.height())};
}

QString VTRLRelicContentView::displayNameOfApplication(const VTRLApplicationBundle& application,
                                                       const QStringList& preferredLanguages)
{
    return VTRLRelicsSearchController::displayNameForNames(application.displayNames(),
                                                           application.identifier(), preferredLanguages);
}

VTRLRelicContentView::VTRLRelicContentView(QWidget* parent)
    : QWidget(parent), m_leftColumnView(new VTRLRelicColumnView(this)),
      m_rightColumnView(new VTRLRelicColumnView(this))
{}

VTRLRelicContentView::~VTRLRelicContentView() = default;

void VTRLRelicContentView::setRelic(const std::shared_ptr<VTRLRelic>& relic)
{
    // The entries are added to what the columns already hold, with nothing cleared first, so a
    // block is meant to be given one relic in its life.
    m_relic = relic;
    updateColumnViewContents();
}

void VTRLRelicContentView::updateColumnViewContents()
{
    // Without a relic the titles and entries stay as they are.
    if (!m_relic)
        return;
    m_leftColumnView->headerView()->setTitle(KitStrings::localizedString(
        m_relic->isPossibleRelic() ? QStringLiteral("_RELICS_PANE_POSSIBLE_RELIC_FILE_HEADER_TITLE_")
                                   : QStringLiteral("_RELICS_PANE_RELIC_FILE_HEADER_TITLE_")));
    const QUrl url = m_relic->url();
    // A preference file's name tells it; folders left in the desktop's base folders share
    // their names (~/.config/x, ~/.cache/x): they show where they lie.
    const QString path = url.toLocalFile();
    // A URL that is not a local file gives an empty path, which takes the file-name branch. The
    // folder test reads the file system, so a folder that is gone by now is also listed by its
    // name.
    const QString title = !path.isEmpty() && QFileInfo(path).isDir()
                              ? platform::abbreviatingWithTildeInPath(path)
                              : m_relic->localizedFilename();
    // The relic goes along as the represented object, which the entry view needs for its note on
    // possible relics. An empty URL is passed as none, so that entry offers no reveal menu.
    m_leftColumnView->entryView()->addEntryWithTitle(title, m_relic->icon(), m_relic,
                                                     url.isEmpty() ? std::nullopt : std::optional<QUrl>(url));

    m_rightColumnView->headerView()->setTitle(
        KitStrings::localizedString(QStringLiteral("_RELICS_PANE_RELATED_APPLICATION_HEADER_TITLE_")));
    const QStringList languages = platform::preferredLanguages();
    // The entry view sorts by title with a stable sort, so the order given here still decides
    // between applications of the same title.
    for (const VTRLApplicationBundlePtr& application : VTRLSortedMembers(m_relic->applications()))
        if (application)
            m_rightColumnView->entryView()->addEntryWithTitle(
                displayNameOfApplication(*application, languages), application->icon(), application,
                std::nullopt);
}

void VTRLRelicContentView::setFrame(const QRectF& frame)
{
    // A changed left column width alone does not get past this test. After setting it for a block
    // whose frame stays the same, layoutColumnViews has to be called directly.
    if (frame == m_frame)
        return;
    m_frame = frame;
    setGeometry(frame.toRect());
    layoutColumnViews();
}

void VTRLRelicContentView::layoutColumnViews()
{
    const Layout columns = layout(m_frame.size(), m_relicFileColumnViewWidth);
    m_leftColumnView->setFrame(columns.left);
    m_rightColumnView->setFrame(columns.right);
}

void VTRLRelicContentView::didMoveToSuperview()
{
    // Needed even if the frame was set earlier, since the left column's width may have been given
    // after that.
    layoutColumnViews();
    // The entry views look for a scroll area among their ancestors, so this works once the block
    // has been placed inside one.
    m_rightColumnView->entryView()->registerNotificationForScrollUpdate();
    m_leftColumnView->entryView()->registerNotificationForScrollUpdate();
}

void VTRLRelicContentView::willRemoveFromSuperview()
{
    m_leftColumnView->entryView()->unregisterNotificationForScrollUpdate();
    m_rightColumnView->entryView()->unregisterNotificationForScrollUpdate();
}
