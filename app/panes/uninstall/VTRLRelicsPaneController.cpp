/*
 * Runs the Relics pane: it feeds the relics found by the search to the container view and puts up
 * placeholders when nothing was found or the kwivo consent is off. With the consent on, opening
 * the pane shows the results already known and starts a new run; further relics arrive through
 * pathSearchControllerDidAddResult and the end through pathSearchControllerDidStop. A change of
 * the consent comes in as a notification, while Reload discards the results and searches again.
 * The search comes from a shared manager, so the controller registers as its delegate and has to
 * withdraw on closing.
 */
#include "app/panes/uninstall/VTRLRelicsPaneController.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/views/VTRLBarHostingScrollView.h"
#include "app/kit/views/VTRLBarView.h"
#include "app/kit/views/VTRLButtonBar.h"
#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/kit/views/VTRLLoadingIndicator.h"
#include "app/operations/VTRLKwivoAuxiliaries.h"
#include "app/panes/common/PaneOverlays.h"
#include "app/panes/common/VTRLPanePlaceholderView.h"
#include "app/panes/uninstall/VTRLRelicsContainerView.h"
#include "app/services/stats/OrbeckStats.h"
#include "app/shell/pane/VTRLPaneHost.h"
#include "app/shell/pane/VTRLPaneSelectionController.h"
#include "app/shell/window/FillingContainer.h"
#include "app/svg/SVGData.h"
#include "core/icons/VTRLIcon.h"
#include "core/icons/VTRLIconCache.h"
#include "core/model/VTRLRelic.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/search/VTRLRelicsSearchController.h"

namespace {

// Reload is bound to this key and valueForUndefinedKey answers it, so both have to use the same
// string.
const QString kKwivoEnabledKey = QStringLiteral("kwivoEnabled");
const QString kKwivoUsageDidChange = QStringLiteral("KwivoUsageDidChange");

} // namespace

VTRLRelicsSearchController* VTRLRelicsPaneController::relicsSearch() const
{
    return m_search;
}

VTRLRelicsPaneController::VTRLRelicsPaneController(QWidget* container,
                                                   const VTRLPaneDescriptionPtr& description)
    : m_paneDescription(description),
      m_search(VTRLPathSearchControllerManager::manager()
                   ->preparedPathSearchControllerOfClass<VTRLRelicsSearchController>())
{
    // The views have to exist from here on: buildView sets m_scrollView and m_relicsView, which
    // the lines below use at once.
    initWithContainer(container);
    m_relicsView->setDelegate(this);
    VTRLRelicsSearchController* search = m_search;

    m_buttonBar = new VTRLButtonBar(m_scrollView->barView());
    m_buttonBar->setGeometry(m_scrollView->barView()->rect());
    auto* reload = new VTRLButtonBarButton;
    reload->barCell()->setSvgData(SVGData::svgNamed(QStringLiteral("ReloadIcon.svg")));
    reload->barCell()->setTitle(KitStrings::localizedString(QStringLiteral("_RELOAD_")));
    reload->setToolTip(KitStrings::localizedString(QStringLiteral("_TOOLTIP_RELOAD_")));
    reload->setButtonAlignment(-1);
    connect(reload, &QAbstractButton::clicked, this, [this] { this->reload(); });
    // Reload is available while the search is not running and the consent is on. The first key
    // belongs to the search, the second to this controller.
    reload->validateWithObjects({QVariant::fromValue<QObject*>(search), QVariant::fromValue<QObject*>(this)},
                                {QStringLiteral("!isRunning"), kKwivoEnabledKey});
    m_reloadButton = reload;
    m_buttonBar->setButtons({reload});

    m_placeholderView = std::make_unique<VTRLPanePlaceholderView>(QRect(), description);
    m_placeholderView->setInfoString(
        KitStrings::localizedString(QStringLiteral("_PANE_PLACEHOLDER_VIEW_NO_RESULTS_")));
    m_scrollView->setOverlay(m_placeholderView.get());

    m_kwivoPlaceholderView = std::make_unique<VTRLPanePlaceholderView>(QRect(), description);
    m_kwivoPlaceholderView->setInfoString(
        KitStrings::localizedString(QStringLiteral("_RELICS_PANE_KWIVO_INFO_")));
    m_kwivoPlaceholderView->setShowButton(true);
    m_kwivoPlaceholderView->button()->cell()->setTitle(
        KitStrings::localizedString(QStringLiteral("_RELICS_PANE_ENABLE_KWIVO_BUTTON_LABEL_")));
    connect(m_kwivoPlaceholderView->button(), &QAbstractButton::clicked, this, [this] { enableKwivo(); });

    // Registered before startSearch below, so that no result of the run is missed.
    search->addDelegate(this);
    // The callback holds a weak pointer, so a notification that comes once the controller is gone
    // does nothing.
    m_kwivoObservation = platform::NotificationObservation(
        kKwivoUsageDidChange, nullptr,
        [pane = QPointer<VTRLRelicsPaneController>(this)](const platform::Notification&) {
            if (pane)
                pane->kwivoUsageDidChange();
        });

    if (VTRLKwivoAuxiliaries::kwivoIsEnabled()) {
        // Counted once per run of the application: the search runs again at every opening.
        if (!search->didRun())
            count(QStringLiteral("SearchCount"));
        // What the last run found, less the files that have gone since.
        search->validate();
        showKnownResults();
        search->startSearch();
    } else {
        showKwivoPlaceholderView();
    }
}

// Repeats the detaching done in willBeClosed, so a controller destroyed without being closed does
// not stay behind as a delegate of the search.
VTRLRelicsPaneController::~VTRLRelicsPaneController()
{
    m_kwivoObservation.reset();
    if (m_search)
        m_search->removeDelegate(this);
}

QWidget* VTRLRelicsPaneController::buildView()
{
    auto* view = new QWidget;
    m_scrollView = new VTRLBarHostingScrollView(view);
    FillingContainer::keepFilling(m_scrollView);
    m_relicsView = new VTRLRelicsContainerView;
    m_scrollView->setDocumentView(m_relicsView);
    return view;
}

void VTRLRelicsPaneController::willBeClosed()
{
    m_buttonBar->setButtons({});
    m_kwivoObservation.reset();
    if (m_search) {
        // Withdrawing before the stop means pathSearchControllerDidStop does not reach this
        // controller, so the progress indicator has to be taken down directly below.
        m_search->removeDelegate(this);
        m_search->stopSearch(false);
    }
    // The pane hears no more of the search: its row in the group pane stops spinning now.
    hideProgressIndicator();
}

// The consent is read afresh at each request and not stored here, so a change has to be announced
// with didChangeValueForKey, as kwivoUsageDidChange does.
QVariant VTRLRelicsPaneController::valueForUndefinedKey(const QString& key) const
{
    if (key == kKwivoEnabledKey)
        return VTRLKwivoAuxiliaries::kwivoIsEnabled();
    return VTRLNibLoadingViewController::valueForUndefinedKey(key);
}

// The counter's key is the pane's identifier followed by the suffix, such as InspectCount. Without
// a stats object nothing is counted.
void VTRLRelicsPaneController::count(const QString& suffix) const
{
    if (OrbeckStats* stats = OrbeckStats::sharedStats())
        stats->incrementCounterForStatsKey(m_paneDescription->identifier() + suffix);
}

void VTRLRelicsPaneController::showKnownResults()
{
    const VTRLObjectSet<VTRLModelObject> results =
        m_search ? m_search->results() : VTRLObjectSet<VTRLModelObject>();
    for (const VTRLModelObjectPtr& result : results)
        if (auto relic = std::dynamic_pointer_cast<VTRLRelic>(result))
            m_relicsView->addRelic(relic);
    // Known relics are on screen at once, so the indicators are put up just when there is nothing
    // to look at during the run.
    if (results.empty())
        showLoadingAndProgressIndicator();
}

void VTRLRelicsPaneController::showKwivoPlaceholderView()
{
    // Goes on top of the pane's whole view, whereas the no-results placeholder is placed above the
    // scroll view.
    PaneOverlays::putOnTop(m_kwivoPlaceholderView.get(), view());
}

void VTRLRelicsPaneController::hideKwivoPlaceholderView()
{
    PaneOverlays::takeAway(m_kwivoPlaceholderView.get());
}

void VTRLRelicsPaneController::showLoadingAndProgressIndicator()
{
    PaneOverlays::showLoadingIndicator(
        m_loadingIndicator, KitStrings::localizedString(QStringLiteral("_RELICS_PANE_SCAN_LABEL_")),
        m_scrollView);
    PaneOverlays::showGroupProgressIndicator(m_paneDescription);
}

void VTRLRelicsPaneController::hideLoadingIndicator()
{
    PaneOverlays::hideLoadingIndicator(m_loadingIndicator);
}

void VTRLRelicsPaneController::hideProgressIndicator()
{
    PaneOverlays::hideGroupProgressIndicator(m_paneDescription);
}

void VTRLRelicsPaneController::showNoResultsPlaceholderViewIfNeeded()
{
    // An empty result set means something only after a run, so before the first one the
    // placeholder stays away.
    if (!m_search || !m_search->didRun() || !m_search->results().empty())
        return;
    PaneOverlays::putAbove(m_placeholderView.get(), m_scrollView, false);
    m_scrollView->layoutOverlay();
}

void VTRLRelicsPaneController::hideNoResultsPlaceholderView()
{
    PaneOverlays::takeAway(m_placeholderView.get());
}

void VTRLRelicsPaneController::enableKwivo()
{
    // Opens the preferences and leaves the consent as it is; a change reaches this pane through
    // the notification that calls kwivoUsageDidChange.
    if (VTRLPaneHost* main = VTRLPaneHost::installed())
        main->showPreferencePane(QStringLiteral("GeneralPreferencePane"));
}

void VTRLRelicsPaneController::reload()
{
    if (!m_search)
        return;
    // The stop comes before the overlays are set: a stop reported to pathSearchControllerDidStop
    // hides the indicators and may put up the no-results placeholder, which would undo the lines
    // below.
    m_search->stopSearch(false);
    m_search->invalidate();
    m_relicsView->removeAllRelics();
    hideNoResultsPlaceholderView();
    showLoadingAndProgressIndicator();
    m_search->startSearch();
}

void VTRLRelicsPaneController::kwivoUsageDidChange()
{
    if (VTRLKwivoAuxiliaries::kwivoIsEnabled()) {
        hideKwivoPlaceholderView();
        // A run already under way keeps its blocks and goes on reporting. Otherwise the blocks are
        // removed first, since showKnownResults adds every known relic and would double those on
        // screen.
        if (m_search && !m_search->isRunning()) {
            m_relicsView->removeAllRelics();
            showKnownResults();
            m_search->startSearch();
        }
    }
    // Reload follows the consent through its binding.
    didChangeValueForKey(kKwivoEnabledKey);
}

void VTRLRelicsPaneController::pathSearchControllerDidAddResult(VTRLPathSearchController* controller,
                                                                const VTRLModelObjectPtr& result)
{
    Q_UNUSED(controller)
    const auto relic = std::dynamic_pointer_cast<VTRLRelic>(result);
    // A result of another kind is ignored and leaves the loading indicator up.
    if (!relic)
        return;
    // The group pane's spinner stays until the search stops.
    hideLoadingIndicator();
    const std::shared_ptr<VTRLIconCache> cache = VTRLPathSearchControllerManager::manager()->iconCache();
    // An application that already has an icon is passed over, so one belonging to several relics
    // is not requested again for each.
    for (const VTRLApplicationBundlePtr& application : VTRLSortedMembers(relic->applications())) {
        if (!application || application->icon() || application->iconDownloadURL().isEmpty() || !cache)
            continue;
        // Entries show a placeholder until the picture has come.
        std::shared_ptr<VTRLIcon> icon =
            cache->iconForFileAtURL(application->iconDownloadURL(), [view = QPointer<QWidget>(m_relicsView)] {
                // The picture may arrive after the pane has closed; the weak pointer is null by
                // then and the callback does nothing.
                if (view)
                    view->update();
            });
        // Attached before loading starts and before addRelic builds the block, so the entries can
        // take up the icon while its picture is still on the way.
        application->setIcon(icon);
        if (icon)
            icon->load();
    }
    m_relicsView->addRelic(relic);
}

void VTRLRelicsPaneController::pathSearchControllerDidRemoveResult(VTRLPathSearchController* controller,
                                                                   const VTRLModelObjectPtr& result)
{
    Q_UNUSED(controller)
    Q_UNUSED(result)
}

void VTRLRelicsPaneController::pathSearchControllerDidStop(VTRLPathSearchController* controller)
{
    Q_UNUSED(controller)
    hideLoadingIndicator();
    hideProgressIndicator();
    // Comes last, once the indicators are gone; after a run with results it changes nothing and
    // the blocks stay in view.
    showNoResultsPlaceholderViewIfNeeded();
}

// The click is counted even when no host is installed to show the application. The object travels
// in the variant as a VTRLModelObjectPtr, so the receiving pane has to unwrap that type.
void VTRLRelicsPaneController::relicContainerViewInspectEntry(VTRLRelicsContainerView* containerView,
                                                              const VTRLModelObjectPtr& object)
{
    Q_UNUSED(containerView)
    count(QStringLiteral("InspectCount"));
    if (VTRLPaneHost* host = VTRLPaneHost::installed())
        host->selectPaneForPath(QStringLiteral("applications"),
                                QVariant::fromValue<VTRLModelObjectPtr>(object));
}
