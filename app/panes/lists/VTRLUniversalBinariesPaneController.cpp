/*
 * Lists applications and executables with architectures that can be removed, and removes them on
 * Trim. The pane has two modes, told apart by m_passedItem alone: empty means the general search,
 * whose results arrive through the delegate methods; otherwise only the given items are checked,
 * and one callback brings the answer. The delegate methods therefore ignore the general search
 * while items are set. Both modes wait until isLipoInstalled() is true; until then a placeholder
 * covers the pane, and its button arms a timer that starts the right mode later.
 */
#include "app/panes/lists/VTRLUniversalBinariesPaneController.h"

#include "app/dialogs/VTRLMessageDialog.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/kit/cells/VTRLButtonCell.h"
#include "app/kit/drawing/ValueTransformers.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/views/VTRLBarHostingScrollView.h"
#include "app/kit/views/VTRLButton.h"
#include "app/kit/views/VTRLButtonBar.h"
#include "app/kit/views/VTRLLocationView.h"
#include "app/panes/common/PaneItems.h"
#include "app/panes/common/PaneOverlays.h"
#include "app/panes/common/VTRLPanePlaceholderView.h"
#include "app/panes/lists/VTRLLipoPalceholderView.h"
#include "app/services/stats/OrbeckStats.h"
#include "app/shell/window/FillingContainer.h"
#include "app/svg/SVGData.h"

#include "core/files/VTRLFileManager.h"
#include "core/model/VTRLApplicationBundle.h"
#include "core/model/VTRLExecutableFile.h"
#include "core/search/VTRLUniversalBinariesSearchController.h"

#include <algorithm>

namespace {

using KitStrings::text;

// Shared by the description below, which names the transformer, and registerValueTransformers(),
// which registers it; the two have to agree.
constexpr char kArchitecturesTransformer[] = "VTRLUniversalBinariesArchitecturesValueTransformer";
constexpr char kNoResultsKey[] = "_UNIVERSAL_BINARIES_PANE_PLACEHOLDER_NO_RESULTS_";

// The description below stores this function's address, so building that constant does not yet ask
// for a search controller.
VTRLPathSearchController* universalBinariesSearch()
{
    return VTRLBasePathSearchController::controller<VTRLUniversalBinariesSearchController>();
}

// The values are matched to the members of Member by position, so their order must follow its
// declaration.
const VTRLListPaneTemplate::Member kUniversalBinaries{
    "UniversalBinariesPane",
    "applciationsTable",
    "applicationsController",
    "_UNIVERSAL_BINARIES_PANE_SEARCH_LABEL_",
    "UniversalBinariesSorting",
    "modificationDate",
    kArchitecturesTransformer,
    nullptr,
    0,
    VTRLListPaneTemplate::OpensItsOwnWay,
    &universalBinariesSearch,
    {kNoResultsKey, &VTRLUniversalBinariesSearchController::searchDirectories,
     SearchedFolders::Reading::Walk}};

// Empty unless setLipoCheck() has set it; isLipoInstalled() then answers true.
std::function<bool()>& lipoCheck()
{
    static std::function<bool()> check;
    return check;
}

// Shared by all panes, but copied into a pane's timer only at construction and in installLipo(),
// so a change does not reach a timer already running.
int& lipoPollInterval()
{
    static int interval = VTRLUniversalBinariesPaneController::kLipoPollInterval;
    return interval;
}

// A QSet has no fixed order; sorting gives the same text and the same argument order each time.
// The set {x86_64, i386} becomes "i386", "x86_64".
QStringList sortedNames(const QSet<QString>& names)
{
    QStringList list(names.begin(), names.end());
    list.sort();
    return list;
}

} // namespace

// Opening without an item takes the same path with an empty QVariant, so the starting mode is
// chosen in one place.
VTRLUniversalBinariesPaneController::VTRLUniversalBinariesPaneController(
    QWidget* container, const VTRLPaneDescriptionPtr& description)
    : VTRLUniversalBinariesPaneController(container, description, QVariant())
{}

VTRLUniversalBinariesPaneController::VTRLUniversalBinariesPaneController(
    QWidget* container, const VTRLPaneDescriptionPtr& description, const QVariant& item)
    : VTRLListPaneTemplate(kUniversalBinaries, container, description)
{
    // The list moves into the applications container, which the overlays then fill.
    QWidget* paneView = view();
    // A container of its own lets showLocationView() make room for the location bar by resizing
    // one widget, with the list inside it.
    m_applicationsContainer = new QWidget(paneView);
    m_applicationsContainer->setObjectName(QStringLiteral("applicationsContainer"));
    m_applicationsContainer->setGeometry(paneView->rect());
    m_applicationsContainer->show();
    scrollView()->setParent(m_applicationsContainer);
    scrollView()->setGeometry(m_applicationsContainer->rect());
    // QWidget::setParent() hides the widget it moves, so the list has to be shown again.
    scrollView()->show();

    m_locationView = std::make_unique<VTRLLocationView>();
    m_locationView->setObjectName(QStringLiteral("locationView"));
    m_locationView->setButtonIcon(SVGData::svgNamed(QStringLiteral("ListIcon.svg")));
    m_locationView->setDelegate(this);

    // The bar: Reload, then Trim (the template's Delete button, retitled).
    auto* reload = new VTRLButtonBarButton;
    reload->setObjectName(QStringLiteral("reloadButton"));
    reload->barCell()->setSvgData(SVGData::svgNamed(QStringLiteral("ReloadIcon.svg")));
    reload->barCell()->setTitle(text("_RELOAD_"));
    reload->setToolTip(text("_TOOLTIP_RELOAD_"));
    reload->setButtonAlignment(-1);
    // The local variable reload hides the method of that name, hence the explicit this->.
    connect(reload, &QAbstractButton::clicked, this, [this] { this->reload(); });
    m_reloadButton = reload;
    VTRLButtonBarButton* trim = deleteButton();
    trim->setObjectName(QStringLiteral("trimButton"));
    trim->barCell()->setSvgData(SVGData::svgNamed(QStringLiteral("TrimIcon.svg")));
    trim->barCell()->setTitle(text("_TRIM_"));
    trim->setToolTip(text("_TOOLTIP_TRIM_"));
    // No sort popover: the list keeps its order by name.
    for (VTRLButtonBarButton* button : buttonBar()->buttons())
        if (button != trim)
            buttonBar()->removeButton(button);
    // Added after the loop, which takes away every button but Trim.
    buttonBar()->addButton(reload);
    // Off while the search controller reports that it is running.
    reload->validateWithObjects({QVariant::fromValue<QObject*>(search())}, {QStringLiteral("!isRunning")});

    m_lipoPlaceholderView = std::make_unique<VTRLLipoPalceholderView>();
    m_lipoPlaceholderView->button()->cell()->setTitle(text("_INSTALL_"));
    connect(m_lipoPlaceholderView->button(), &QAbstractButton::clicked, this, [this] { installLipo(); });

    m_lipoInstallationTimer.setInterval(lipoPollInterval());
    connect(&m_lipoInstallationTimer, &QTimer::timeout, this, [this] { waitForLipoInstallation(); });

    // Set before the remover is looked for: when the placeholder is shown instead,
    // waitForLipoInstallation() still needs to know the items.
    setPassedItem(item);
    // Comes before either start below, so that this pane is the delegate when the first results
    // are reported.
    becomeSearchDelegate();
    if (!isLipoInstalled()) {
        showLipoPlaceholderView();
        return;
    }
    if (!m_passedItem.isEmpty())
        startSearchForPassedItem();
    else
        startGeneralSearch(false);
}

VTRLUniversalBinariesPaneController::~VTRLUniversalBinariesPaneController()
{
    m_lipoInstallationTimer.stop();
}

void VTRLUniversalBinariesPaneController::setLipoCheck(std::function<bool()> check)
{
    lipoCheck() = std::move(check);
}

// Zero or a negative number restores the default: with -5 the interval is kLipoPollInterval again.
void VTRLUniversalBinariesPaneController::setLipoPollInterval(int milliseconds)
{
    lipoPollInterval() = milliseconds > 0 ? milliseconds : kLipoPollInterval;
}

void VTRLUniversalBinariesPaneController::registerValueTransformers()
{
    ValueTransformers::registerTransformer(QLatin1String(kArchitecturesTransformer),
                                           &VTRLUniversalBinariesPaneController::removableArchitectures);
}

// Gives the text of the architectures column. An executable answers for itself, a bundle with the
// union over its executables: {i386} and {i386, x86_64} give "i386, x86_64". Any other object, or
// none, gives an empty string.
QVariant VTRLUniversalBinariesPaneController::removableArchitectures(const QVariant& object)
{
    const VTRLModelObjectPtr model = VTRLModelObject::fromVariant(object);
    QSet<QString> names;
    if (const auto file = std::dynamic_pointer_cast<VTRLExecutableFile>(model))
        names = file->deletableArchitectures();
    else if (const auto bundle = std::dynamic_pointer_cast<VTRLApplicationBundle>(model))
        for (const auto& executable : bundle->executableFiles())
            if (executable)
                names.unite(executable->deletableArchitectures());
    return sortedNames(names).join(QStringLiteral(", "));
}

bool VTRLUniversalBinariesPaneController::isLipoInstalled() const
{
    // The file manager's own writer removes architectures: nothing needs installing.
    return lipoCheck() ? lipoCheck()() : true;
}

// The items and the placeholder's text change together, as the text names the folders that were
// looked at.
void VTRLUniversalBinariesPaneController::setPassedItem(const QVariant& item)
{
    m_passedItem = PaneItems::directoriesOfItem(item);
    updateNoResultsText();
}

void VTRLUniversalBinariesPaneController::updateNoResultsText()
{
    // A check of given items looks only at them.
    placeholderView()->setInfoString(
        m_passedItem.isEmpty()
            ? noResultsText()
            : SearchedFolders::text(kNoResultsKey, m_passedItem, SearchedFolders::Reading::Walk));
}

// ---- Modes --------------------------------------------------------------------------------------

void VTRLUniversalBinariesPaneController::showLocationView()
{
    QWidget* paneView = view();
    // The layout is done only when the bar is not up yet; a further call just changes the
    // location. In a pane lower than the bar the container gets height 0, not a negative one.
    if (m_locationView->parentWidget() != paneView) {
        m_locationView->setParent(paneView);
        m_locationView->setGeometry(0, 0, paneView->width(), kLocationViewHeight);
        m_locationView->show();
        m_applicationsContainer->setGeometry(0, kLocationViewHeight, paneView->width(),
                                             std::max(0, paneView->height() - kLocationViewHeight));
    }
    // A single item is passed as itself; several go as one list.
    m_locationView->setLocation(m_passedItem.size() == 1 ? QVariant(m_passedItem.first())
                                                         : QVariant::fromValue(m_passedItem));
}

void VTRLUniversalBinariesPaneController::hideLocationView()
{
    if (m_locationView->parentWidget()) {
        m_locationView->hide();
        // Having no parent is also how showLocationView() sees that the bar must be placed again.
        m_locationView->setParent(nullptr);
    }
    m_applicationsContainer->setGeometry(view()->rect());
}

// Stops the general search, empties the list and asks for the given items only. The answer comes
// through the callback, which alone ends the indicators, so it has to do so for a failed check as
// well.
void VTRLUniversalBinariesPaneController::startSearchForPassedItem()
{
    auto* universal = qobject_cast<VTRLUniversalBinariesSearchController*>(search());
    if (!universal)
        return;
    universal->stopSearch();
    arrayController()->setContent({});
    showLocationView();
    hideNoResultsPlaceholderView();
    showLoadingAndProgressIndicator();
    // The callback may come after the pane is gone, so it holds a QPointer and not this.
    const QPointer<VTRLUniversalBinariesPaneController> pane(this);
    universal->universalBinariesOfApplciationAtURLs(
        m_passedItem, [pane](const std::optional<VTRLUniversalBinariesSearchController::BundleSet>& bundles) {
            if (!pane || pane->m_willBeClosed)
                return;
            QVariantList objects;
            // No set at all is treated like an empty one: nothing is added and the placeholder
            // appears.
            if (bundles)
                for (const auto& bundle : VTRLSortedMembers(*bundles))
                    objects << VTRLModelObject::variant(bundle);
            pane->arrayController()->addObjects(objects);
            pane->hideLoadingIndicator();
            pane->hideProgressIndicator();
            if (objects.isEmpty())
                pane->showNoResultsPlaceholderView();
        });
}

// With restart the search is stopped and invalidated first, so it begins afresh. Without it,
// results the controller already holds are shown at once and the search goes on from there.
void VTRLUniversalBinariesPaneController::startGeneralSearch(bool restart)
{
    VTRLPathSearchController* general = search();
    if (!general)
        return;
    if (restart) {
        general->stopSearch(true);
        general->invalidate();
    }
    hideLocationView();
    hideNoResultsPlaceholderView();
    QVariantList results;
    for (const VTRLModelObjectPtr& result : VTRLSortedMembers(general->results()))
        results << VTRLModelObject::variant(result);
    // Set before startSearch(), because a result reported during the start would otherwise be
    // overwritten by this older list.
    arrayController()->setContent(results);
    general->startSearch();
    // Results from before are worth looking at, so the indicators come only when the list shows
    // nothing.
    if (arrayController()->arrangedObjects().isEmpty())
        showLoadingAndProgressIndicator();
}

// Takes a new item, or none, into an open pane. While the placeholder is up the item is only
// remembered, and waitForLipoInstallation() picks it up.
void VTRLUniversalBinariesPaneController::updateItem(const QVariant& item)
{
    setPassedItem(item);
    if (m_lipoPlaceholderView->parentWidget())
        return; // The check of the item waits for the remover.
    if (m_passedItem.isEmpty())
        startGeneralSearch(true);
    else
        startSearchForPassedItem();
}

// Repeats the mode the pane is in: the given items are checked again, or the general search
// restarts from nothing.
void VTRLUniversalBinariesPaneController::reload()
{
    if (!m_passedItem.isEmpty()) {
        startSearchForPassedItem();
        return;
    }
    startGeneralSearch(true);
}

// Leaves the check of given items for the general search.
void VTRLUniversalBinariesPaneController::locationViewSelectFile(VTRLLocationView* view)
{
    Q_UNUSED(view)
    if (VTRLPathSearchController* general = search())
        general->stopSearch();
    // Must be empty before startSearch() below, or the delegate methods would drop everything the
    // search reports.
    m_passedItem.clear();
    updateNoResultsText();
    arrayController()->setContent({});
    hideLocationView();
    hideNoResultsPlaceholderView();
    showLoadingAndProgressIndicator();
    if (VTRLPathSearchController* general = search())
        general->startSearch();
}

// ---- The remover --------------------------------------------------------------------------------

void VTRLUniversalBinariesPaneController::showLipoPlaceholderView()
{
    // updateItem() takes a parent on this view as the sign that the remover is still awaited.
    PaneOverlays::putOnTop(m_lipoPlaceholderView.get(), view());
}

void VTRLUniversalBinariesPaneController::hideLipoPlaceholderView()
{
    PaneOverlays::takeAway(m_lipoPlaceholderView.get());
}

void VTRLUniversalBinariesPaneController::installLipo()
{
    // Nothing to start: the remover is part of the file manager. Only the poll is armed.
    if (!m_lipoInstallationTimer.isActive()) {
        // Read again here, so an interval set since the pane was made takes effect.
        m_lipoInstallationTimer.setInterval(lipoPollInterval());
        m_lipoInstallationTimer.start();
    }
}

// One tick of the poll. While the remover is not found the timer simply runs on; once it is, the
// start that the constructor put off is made up for.
void VTRLUniversalBinariesPaneController::waitForLipoInstallation()
{
    if (m_willBeClosed) {
        m_lipoInstallationTimer.stop();
        return;
    }
    if (!isLipoInstalled())
        return;
    // Stopped before the search starts, or the next tick would start it a second time.
    m_lipoInstallationTimer.stop();
    hideLipoPlaceholderView();
    if (!m_passedItem.isEmpty())
        startSearchForPassedItem();
    else
        startGeneralSearch(false);
}

// ---- Overlays and the search --------------------------------------------------------------------

void VTRLUniversalBinariesPaneController::showNoResultsPlaceholderView()
{
    // The list sits in the applications container, so the placeholder goes over the list and the
    // location bar stays in view.
    PaneOverlays::putAbove(placeholderView(), scrollView());
}

void VTRLUniversalBinariesPaneController::pathSearchControllerDidAddResult(
    VTRLPathSearchController* controller, const VTRLModelObjectPtr& result)
{
    // What the general search finds does not belong to a list of routed items.
    if (!m_passedItem.isEmpty())
        return;
    VTRLListPaneTemplate::pathSearchControllerDidAddResult(controller, result);
}

// The counterpart of the method above: a removal by the general search must not touch the list of
// given items either.
void VTRLUniversalBinariesPaneController::pathSearchControllerDidRemoveResult(
    VTRLPathSearchController* controller, const VTRLModelObjectPtr& result)
{
    if (!m_passedItem.isEmpty())
        return;
    VTRLListPaneTemplate::pathSearchControllerDidRemoveResult(controller, result);
}

// The end of the general search says nothing about a check of given items, whose own callback
// hides the indicators.
void VTRLUniversalBinariesPaneController::pathSearchControllerDidStop(VTRLPathSearchController* controller)
{
    if (!m_passedItem.isEmpty())
        return;
    VTRLListPaneTemplate::pathSearchControllerDidStop(controller);
}

void VTRLUniversalBinariesPaneController::willBeClosed()
{
    // Set before the base closes the pane, so a check's answer or a timer tick that comes from now
    // on finds it and does nothing.
    m_willBeClosed = true;
    m_lipoInstallationTimer.stop();
    VTRLListPaneTemplate::willBeClosed();
}

// ---- Trim ---------------------------------------------------------------------------------------

void VTRLUniversalBinariesPaneController::deleteSelection()
{
    const int count = int(arrayController()->selectedObjects().size());
    if (count == 0)
        return;
    const auto dialog = VTRLMessageDialog::dialog();
    dialog->setButtons(VTRLMessageDialog::kConfirmButton | VTRLMessageDialog::kDenyButton);
    dialog->setTitle(text("_UNIVERSAL_BINARIES_TRIM_MESSAGE_TITLE_"));
    // One item gets a message without a number; for 3 items the text "3" is put into the other
    // message.
    dialog->setMessage(
        count < 2 ? text("_UNIVERSAL_BINARIES_PANE_TRIM_SINGLE_COMPONENT_MESSAGE_")
                  : KitStrings::localizedFormat(QStringLiteral("_UNIVERSAL_BINARIES_PANE_TRIM_MESSAGE_"),
                                                {QString::number(count)}));
    dialog->setConfirmButtonTitle(text("_TRIM_"));
    dialog->setDenyButtonTitle(text("_CANCEL_"));
    const QPointer<VTRLUniversalBinariesPaneController> pane(this);
    dialog->beginModalForWindow(nullptr, [pane](int result) {
        if (result != VTRLMessageDialog::kConfirmTag || !pane)
            return;
        // From here the run must reach endTransaction() below. The loop therefore skips items with
        // continue, and nothing in between returns.
        const auto [selected, search, files] = beginPrivilegedRun(*pane);
        QList<VTRLModelObjectPtr> trimmed;
        QVariantList trimmedObjects;
        for (const QVariant& object : selected) {
            const VTRLModelObjectPtr model = VTRLModelObject::fromVariant(object);
            if (const auto file = std::dynamic_pointer_cast<VTRLExecutableFile>(model)) {
                // Only a result of 1 counts as trimmed; with any other the file stays in the list.
                if (files->removeArchitectures(sortedNames(file->deletableArchitectures()), file->url()) ==
                    1) {
                    trimmed << model;
                    trimmedObjects << object;
                }
                continue;
            }
            const auto bundle = std::dynamic_pointer_cast<VTRLApplicationBundle>(model);
            if (!bundle)
                continue;
            // A copy, so that executables can be taken out while the loop walks the bundle's own
            // list.
            QList<std::shared_ptr<VTRLExecutableFile>> remaining = bundle->executableFiles();
            for (const auto& executable : bundle->executableFiles()) {
                if (executable &&
                    files->removeArchitectures(sortedNames(executable->deletableArchitectures()),
                                               executable->url()) == 1)
                    remaining.removeOne(executable);
            }
            // With three executables of which two are trimmed, one remains: the bundle stays
            // listed and keeps only that one, so its architectures column now speaks for what is
            // left. With none remaining the whole bundle leaves the list.
            if (remaining.isEmpty()) {
                trimmed << model;
                trimmedObjects << object;
            } else {
                bundle->setExecutableFiles(remaining);
            }
        }
        // The trimmed items are still on disk, but they have nothing more to remove, so the search
        // is told to treat them as gone. This does not depend on the pane.
        if (search)
            search->notePathsWereDeleted(trimmed);
        // Tested again, as the pane may have gone away while the files were being worked on.
        if (pane) {
            pane->arrayController()->removeObjects(trimmedObjects);
        }
        files->endTransaction();
        // Partly trimmed bundles were changed in place, without any change to the array
        // controller's content, so the table has to be told to read its rows anew.
        if (pane && pane->tableView())
            pane->tableView()->reloadData();
    });
}
