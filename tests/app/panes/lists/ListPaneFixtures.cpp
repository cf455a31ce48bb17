/*
 * Sets up and tears down what a list pane test shares: the defaults domain, the registered pane
 * classes, a container and one pane held at a time. A test goes from open() to waitForSearch() and
 * then reads or selects rows through the pane's array controller. Gates noted by gated searches
 * sit in one process-wide list, which the fixture's destructor empties before it destroys the
 * searches.
 */
#include "tests/app/panes/lists/ListPaneFixtures.h"

#include "tests/support/WaitUntil.h"

#include "app/kit/bindings/VTRLArrayController.h"
#include "app/panes/PaneControllerClasses.h"
#include "app/shell/model/VTRLPaneControllerClasses.h"
#include "app/shell/pane/VTRLPaneHostingPaneController.h"
#include "app/shell/pane/VTRLPaneSelectionController.h"

#include "core/model/VTRLPath.h"

#include "platform/plist/UserDefaults.h"

#include <QDir>

#include <chrono>
#include <utility>
#include <vector>

namespace ListPaneFixtures {

QString reviewFolder()
{
    const QString folder = QStringLiteral(VANTREL_BUILD_DIR "/Testing/Temporary/lists");
    QDir().mkpath(folder);
    return folder;
}

namespace {

std::vector<std::function<void()>>& gates()
{
    static std::vector<std::function<void()>> open;
    return open;
}

} // namespace

void noteGate(std::function<void()> open)
{
    gates().push_back(std::move(open));
}

void openAllGates()
{
    // The list is emptied before the first gate opens, so a second call opens nothing and keeps no
    // pointer to a search destroyed since.
    for (const auto& open : std::exchange(gates(), {}))
        open();
}

ListPaneFixture::ListPaneFixture(const QString& defaultsDomain)
{
    platform::UserDefaults::setStandardDomain(defaultsDomain);
    registerPaneControllerClasses();
    VTRLPaneHostingPaneController::setProgressIndicatorDelay(std::chrono::milliseconds(1));
    container.resize(800, 500);
    container.show();
}

ListPaneFixture::~ListPaneFixture()
{
    // First, because a run waiting at a shut gate cannot end until it is opened.
    openAllGates();
    if (paneHolder)
        close();
    VTRLPaneHostingPaneController::setProgressIndicatorDelay(std::chrono::milliseconds(0));
    serveWhatIsQueued();
    VTRLPathSearchControllerManager::destroy();
    VTRLPaneControllerClasses::reset();
    platform::UserDefaults::setStandardDomain(QString());
}

VTRLPaneDescriptionPtr ListPaneFixture::description(const QString& path) const
{
    return main.switcher->paneDescriptionForPath(path);
}

VTRLListPaneTemplate* ListPaneFixture::open(const QString& path, const QVariant& item)
{
    const VTRLPaneDescriptionPtr found = description(path);
    if (!found || !found->paneControllerClass())
        return nullptr;
    // Assigning here would destroy a pane still held without its willBeClosed, so call close()
    // before opening another.
    paneHolder = item.isValid() ? found->paneControllerClass()->initWithContainer(&container, found, item)
                                : found->paneControllerClass()->initWithContainer(&container, found);
    return pane();
}

void ListPaneFixture::close()
{
    if (!paneHolder)
        return;
    paneHolder->willBeClosed();
    paneHolder.reset();
}

VTRLListPaneTemplate* ListPaneFixture::pane() const
{
    // Null when nothing is open, and also when the held pane is not a list pane.
    return dynamic_cast<VTRLListPaneTemplate*>(paneHolder.get());
}

bool ListPaneFixture::waitForSearch(VTRLPathSearchController* search)
{
    // A null search gives false at once; queued events are served only after the run has stopped.
    return search && waitUntil([search] { return search->didRun() && !search->isRunning(); }) &&
           serveWhatIsQueued();
}

QStringList ListPaneFixture::listedNames() const
{
    QStringList names;
    if (!pane())
        return names;
    for (const QVariant& object : pane()->arrayController()->arrangedObjects())
        if (const auto path = std::dynamic_pointer_cast<VTRLPath>(VTRLModelObject::fromVariant(object)))
            names << path->localizedFilename();
    return names;
}

// Needs an open list pane. Names that are not listed are ignored, so if none match the selection
// becomes empty.
void ListPaneFixture::select(const QStringList& names) const
{
    QVariantList chosen;
    for (const QVariant& object : pane()->arrayController()->arrangedObjects())
        if (const auto path = std::dynamic_pointer_cast<VTRLPath>(VTRLModelObject::fromVariant(object));
            path && names.contains(path->localizedFilename()))
            chosen << object;
    pane()->arrayController()->setSelectedObjects(chosen);
}

} // namespace ListPaneFixtures
