/*
 * Sets the stage for the duplicate-files tests: it writes files with chosen content, opens the
 * pane through its registered description, and reads back what its lists show. A PaneFixture is
 * constructed first, then open() makes the pane, and waitForSearch() brings the search's results
 * into it before the lists are read. User defaults, registered classes, the indicator delay and
 * the search manager are shared by the whole process, so the destructor puts them back or drops
 * them for the next test.
 */
#include "tests/app/panes/diskspace/DuplicateFilesFixtures.h"

#include "tests/support/WaitUntil.h"

#include "app/kit/bindings/VTRLArrayController.h"
#include "app/panes/PaneControllerClasses.h"
#include "app/shell/model/VTRLPaneControllerClasses.h"
#include "app/shell/pane/VTRLPaneHostingPaneController.h"
#include "app/shell/pane/VTRLPaneSelectionController.h"

#include "core/search/VTRLDuplicateFilesSearchController.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/search/VTRLPathSearchControllerProxy.h"

#include "platform/plist/Bundle.h"
#include "platform/plist/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace DuplicateFilesFixtures {

namespace {

constexpr char kPanePath[] = "more.freeDiskSpace.duplicateFiles";

// An object that is not a path gives an empty name instead of being left out, so it shows up as a
// mismatch in the compared lists.
QString nameOf(const std::shared_ptr<VTRLModelObject>& object)
{
    const auto path = std::dynamic_pointer_cast<VTRLPath>(object);
    return path ? path->url().fileName() : QString();
}

} // namespace

QString reviewFolder()
{
    const QString folder = QStringLiteral(VANTREL_BUILD_DIR "/Testing/Temporary/diskspace");
    QDir().mkpath(folder);
    return folder;
}

// A fill of 0 sets the length without writing data, and the file reads as zeros; another fill is
// built in memory at full size. An existing file is replaced, and the result is empty when the
// file cannot be opened.
QString writeSizedFile(const QString& path, qint64 size, char fill)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    if (fill == 0)
        file.resize(size);
    else
        file.write(QByteArray(size, fill));
    return path;
}

// Makes the parent folders first, as saving an image does not, and returns an empty string when
// saving fails.
QString writePNG(const QString& path, const QColor& color, const QSize& size)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image.save(path, "PNG") ? path : QString();
}

AppStrings::AppStrings()
{
    platform::Bundle::setMainBundlePath(QStringLiteral(VANTREL_APP_BUNDLE));
}

AppStrings::~AppStrings()
{
    platform::Bundle::setMainBundlePath(QString());
}

std::shared_ptr<VTRLDuplicatesGroup> groupOf(const QStringList& paths)
{
    auto group = std::make_shared<VTRLDuplicatesGroup>();
    for (const QString& path : paths)
        group->addDuplicateWithURL(QUrl::fromLocalFile(path));
    // Lets the queued additions run; without it the group could be returned before its members
    // have joined.
    serveWhatIsQueued();
    return group;
}

PaneFixture::PaneFixture()
{
    // Set before a pane is opened, so that its settings go to the test domain.
    platform::UserDefaults::setStandardDomain(QStringLiteral("vantrel.test.duplicateFilesPane"));
    registerPaneControllerClasses();
    VTRLPaneHostingPaneController::setProgressIndicatorDelay(std::chrono::milliseconds(1));
    container.resize(900, 600);
    container.show();
}

// The pane goes first, while the search and the class registry it relies on still exist. Queued
// work is then served before the manager and the classes are removed.
PaneFixture::~PaneFixture()
{
    close();
    VTRLPaneHostingPaneController::setProgressIndicatorDelay(std::chrono::milliseconds(0));
    serveWhatIsQueued();
    VTRLPathSearchControllerManager::destroy();
    VTRLPaneControllerClasses::reset();
    platform::UserDefaults::setStandardDomain(QString());
}

// Gives null when the path has no description or no pane class, or when the pane made is of
// another class. Close an open pane first: assigning the holder drops it without willBeClosed().
VTRLDuplicateFilesPaneController* PaneFixture::open(const QVariant& item)
{
    const VTRLPaneDescriptionPtr found = main.switcher->paneDescriptionForPath(QLatin1String(kPanePath));
    if (!found || !found->paneControllerClass())
        return nullptr;
    paneHolder = item.isValid() ? found->paneControllerClass()->initWithContainer(&container, found, item)
                                : found->paneControllerClass()->initWithContainer(&container, found);
    return pane();
}

// Does nothing without a pane, so the destructor can call it after a test has closed the pane
// itself.
void PaneFixture::close()
{
    if (!paneHolder)
        return;
    paneHolder->willBeClosed();
    paneHolder.reset();
}

VTRLDuplicateFilesPaneController* PaneFixture::pane() const
{
    return dynamic_cast<VTRLDuplicateFilesPaneController*>(paneHolder.get());
}

VTRLDuplicateFilesSearchController* PaneFixture::search()
{
    return VTRLBasePathSearchController::controller<VTRLDuplicateFilesSearchController>();
}

bool PaneFixture::waitForSearch() const
{
    VTRLDuplicateFilesSearchController* duplicates = search();
    // didRun() keeps a search that has not started from passing as finished.
    if (!waitUntil([duplicates] { return duplicates->didRun() && !duplicates->isRunning(); }) ||
        !serveWhatIsQueued())
        return false;
    // What the proxy still holds reaches the pane at its next tick.
    if (pane() && pane()->proxy())
        pane()->proxy()->update();
    return serveWhatIsQueued();
}

// Follows the arranged order, after filter and sorting, and leaves out groups that have no
// members.
QStringList PaneFixture::shownGroups() const
{
    QStringList names;
    if (!pane())
        return names;
    for (const QVariant& object : pane()->duplicatesGroupsController()->arrangedObjects())
        if (const auto group =
                std::dynamic_pointer_cast<VTRLDuplicatesGroup>(VTRLModelObject::fromVariant(object));
            group && !group->duplicates().isEmpty())
            names << nameOf(group->duplicates().first());
    return names;
}

QStringList PaneFixture::shownFiles() const
{
    QStringList names;
    if (!pane())
        return names;
    for (const QVariant& object : pane()->duplicatesController()->arrangedObjects())
        names << nameOf(VTRLModelObject::fromVariant(object));
    return names;
}

qint64 PaneFixture::counter() const
{
    return seams.stats().counterForStatsKey(
        QLatin1String(VTRLDuplicateFilesPaneController::kDeleteCounterKey));
}

} // namespace DuplicateFilesFixtures
