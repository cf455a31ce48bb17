/*
 * Sets up a made-up machine for the maintenance pane tests: mounted volumes, shell scripts in
 * place of the two volume tools, and automatic answers to dialogs. The constructor has all of it
 * ready before a test opens a pane by its path and selects a volume by name. Dialogs then reach
 * respond(), which records them and presses a button, while the tool runs are read back from the
 * elevation record. The scripts read their exit status from small files at each run, so a test can
 * change it between runs. Work goes on after a click, so tests wait for a dialog or for the end of
 * the run before they check.
 */
#include "tests/app/panes/maintenance/MaintenancePaneFixtures.h"

#include "tests/support/WaitUntil.h"

#include "app/dialogs/VTRLMessageDialog.h"
#include "app/dialogs/VTRLProgressDialog.h"
#include "app/dialogs/VTRLResultDialog.h"
#include "app/panes/PaneControllerClasses.h"
#include "app/panes/maintenance/VTRLVolumesTable.h"
#include "app/panes/maintenance/VTRLVolumesTableController.h"
#include "app/shell/model/VTRLPaneControllerClasses.h"
#include "app/shell/pane/VTRLPaneSelectionController.h"

#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/search/engine/VTRLPathSearchOperationQueue.h"
#include "core/volumes/VTRLVolumeManager.h"

#include <QDir>
#include <QFile>
#include <QPushButton>

#include <utility>

namespace MaintenancePaneFixtures {

QString reviewFolder()
{
    const QString folder = QStringLiteral(VANTREL_BUILD_DIR "/Testing/Temporary/maintenance");
    QDir().mkpath(folder);
    return folder;
}

// The volume exists only in memory: nothing is mounted at its path, and the two sizes are in
// bytes.
VTRLVolumePtr volumeWithSpace(const QString& name, quint64 total, quint64 free)
{
    auto volume = std::make_shared<VTRLVolume>();
    volume->setURL(QUrl::fromLocalFile(QStringLiteral("/Volumes/") + name));
    volume->setTotalBytes(total);
    volume->setFreeBytes(free);
    return volume;
}

bool containsColor(const QImage& image, const QRect& area, const QColor& color, int tolerance)
{
    // Clipped to the image, so pixelColor() is not asked for a point outside it. An area that
    // misses the image altogether leaves the loops empty and gives false.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Mostly transparent pixels are passed over. The tolerance holds for each channel by
            // itself and includes its ends: 10 around a red of 200 accepts 190 to 210.
            if (pixel.alpha() > 100 && std::abs(pixel.red() - color.red()) <= tolerance &&
                std::abs(pixel.green() - color.green()) <= tolerance &&
                std::abs(pixel.blue() - color.blue()) <= tolerance)
                return true;
        }
    }
    return false;
}

namespace {

void writeTool(const QString& path, const QString& name, const QString& body)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    // The script first echoes its name and arguments, then the body decides the exit status. Both
    // texts go in through one arg() call, so a percent sign with a digit in the body is not taken
    // for another place to fill.
    file.write(QStringLiteral("#!/bin/sh\necho \"%1 $*\"\n%2").arg(name, body).toUtf8());
    file.close();
    // This is mode 0755; without the execute bits the script could not be started.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                        QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

void writeText(const QString& path, const QString& text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text.toUtf8());
}

} // namespace

MaintenanceFixture::MaintenanceFixture()
{
    // The machine's volumes.
    fx.writeFile(fx.path(QStringLiteral("/etc/os-release")), "ID=debian\n");
    // The mounts below refer to devices by number, so 8:17 must be the same here and there. The
    // partitions name their disk as parent, while the nfs share has no block device at all.
    mounts.addBlockDevice(QStringLiteral("sdb"), 8, 16);
    mounts.addBlockDevice(QStringLiteral("sdb1"), 8, 17, QStringLiteral("sdb"));
    mounts.addBlockDevice(QStringLiteral("sdc"), 8, 32);
    mounts.addBlockDevice(QStringLiteral("sdc1"), 8, 33, QStringLiteral("sdc"));
    mounts.addBlockDevice(QStringLiteral("loop0"), 7, 0);
    mounts.setLoopBackingFile(QStringLiteral("loop0"), fx.base() + QStringLiteral("/Downloads/Image.img"));
    mounts.mount(8, 17, volumePath(QStringLiteral("Backup")), QStringLiteral("ext4"),
                 QStringLiteral("/dev/sdb1"));
    mounts.mount(8, 33, volumePath(QStringLiteral("archive")), QStringLiteral("ext4"),
                 QStringLiteral("/dev/sdc1"));
    mounts.mount(0, 50, volumePath(QStringLiteral("Share")), QStringLiteral("nfs4"),
                 QStringLiteral("server:/share"));
    mounts.mount(7, 0, volumePath(QStringLiteral("Image")), QStringLiteral("iso9660"),
                 QStringLiteral("/dev/loop0"));
    // Drops a manager left from an earlier test, so that the next one is built on the mounts
    // above.
    VTRLVolumeManager::destroyVolumeManager();

    // The tools.
    const QString folder = fx.mkdir(fx.base() + QStringLiteral("/tools"));
    m_diskTool = folder + QStringLiteral("/diskutil");
    m_indexTool = folder + QStringLiteral("/mdutil");
    // Without a status file the script falls back to 0, so the tool succeeds until a test says
    // otherwise.
    writeTool(m_diskTool, QStringLiteral("diskutil"),
              QStringLiteral("exit $(cat '%1/diskutil-status' 2>/dev/null || echo 0)\n").arg(folder));
    // The second argument is compared with the failing volume by stripping the name from its end.
    // With "Backup" a path ending in "/Backup" gets shorter and the run exits with failing-status;
    // one ending in "/archive" stays the same and takes the general status. The test for an empty
    // name is needed because otherwise just a trailing slash would be stripped and count as a
    // match.
    writeTool(m_indexTool, QStringLiteral("mdutil"),
              QStringLiteral(
                  "f=$(cat '%1/failing' 2>/dev/null)\n"
                  "if [ -n \"$f\" ] && [ \"${2%/$f}\" != \"$2\" ]; then exit $(cat '%1/failing-status'); fi\n"
                  "exit $(cat '%1/mdutil-status' 2>/dev/null || echo 0)\n")
                  .arg(folder));
    tools.set("VANTREL_DISKUTIL", QFile::encodeName(m_diskTool));
    tools.set("VANTREL_MDUTIL", QFile::encodeName(m_indexTool));

    // Must come before open(), which gets the pane's class from its description and gives null
    // without one.
    registerPaneControllerClasses();
    seams.respondToDialogs([this](VTRLDialog& dialog) { respond(dialog); });
    container.resize(800, 500);
    container.show();
}

// The order matters: the pane closes, running operations end and queued events are served before
// the shared managers are destroyed, since that work may still use them.
MaintenanceFixture::~MaintenanceFixture()
{
    if (paneHolder)
        close();
    waitForRunEnd();
    serveWhatIsQueued();
    VTRLPathSearchControllerManager::destroy();
    VTRLPaneControllerClasses::reset();
    VTRLVolumeManager::destroyVolumeManager();
}

QString MaintenanceFixture::volumePath(const QString& name) const
{
    return fx.path(QStringLiteral("/Volumes/") + name);
}

void MaintenanceFixture::setDiskToolStatus(int status)
{
    writeText(QFileInfo(m_diskTool).path() + QStringLiteral("/diskutil-status"), QString::number(status));
}

// Volumes other than the failing one get the general status, and an empty name turns the exception
// off. All three files are rewritten on each call, so nothing lingers from an earlier one.
void MaintenanceFixture::setIndexToolStatus(int status, const QString& failingVolume, int failingStatus)
{
    const QString folder = QFileInfo(m_indexTool).path();
    writeText(folder + QStringLiteral("/mdutil-status"), QString::number(status));
    writeText(folder + QStringLiteral("/failing"), failingVolume);
    writeText(folder + QStringLiteral("/failing-status"), QString::number(failingStatus));
}

void MaintenanceFixture::respond(VTRLDialog& dialog)
{
    Shown record;
    record.className = QString::fromLatin1(dialog.metaObject()->className());
    record.dialog = &dialog;
    if (auto* message = qobject_cast<VTRLMessageDialog*>(&dialog)) {
        record.title = message->title();
        record.message = message->message();
        record.buttons = message->buttons();
        record.confirmButton = message->confirmButtonTitle();
        record.denyButton = message->denyButtonTitle();
        // Recorded before the click, so the list keeps the order of appearance even if the click
        // brings up the next dialog.
        shown << record;
        // Notices have only their confirm button.
        const bool asks = (message->buttons() & VTRLMessageDialog::kDenyButton) != 0;
        if (asks && !confirm)
            message->denyButton()->click();
        else
            message->confirmButton()->click();
    } else if (auto* progress = qobject_cast<VTRLProgressDialog*>(&dialog)) {
        record.title = progress->title();
        shown << record;
        progressDialogs << &dialog;
        // The hook is taken out before it is called, so it runs for one progress dialog only and
        // may itself set a new one. The dialog is not closed here; waitForRunEnd() waits for that.
        if (onProgress)
            std::exchange(onProgress, {})();
    } else if (auto* result = qobject_cast<VTRLResultDialog*>(&dialog)) {
        record.title = result->title();
        record.message = result->result();
        shown << record;
        result->close();
    } else {
        shown << record;
    }
}

// Null means an unknown path, a description without a class, or a pane of another kind, which is
// still held then. Call close() before opening a second pane, as the assignment alone does not
// tell the first one that it closes.
VolumeMaintenancePane* MaintenanceFixture::open(const QString& path)
{
    const VTRLPaneDescriptionPtr found = main.switcher->paneDescriptionForPath(path);
    if (!found || !found->paneControllerClass())
        return nullptr;
    paneHolder = found->paneControllerClass()->initWithContainer(&container, found);
    return pane();
}

void MaintenanceFixture::close()
{
    if (!paneHolder)
        return;
    // The pane is told while it is still whole, and only then released. A second close() finds no
    // pane and does nothing.
    paneHolder->willBeClosed();
    paneHolder.reset();
}

VolumeMaintenancePane* MaintenanceFixture::pane() const
{
    return dynamic_cast<VolumeMaintenancePane*>(paneHolder.get());
}

QStringList MaintenanceFixture::listedNames() const
{
    QStringList names;
    if (!pane())
        return names;
    for (const QVariant& row : pane()->volumesTableController()->volumes()) {
        const auto volume = std::dynamic_pointer_cast<VTRLVolume>(VTRLModelObject::fromVariant(row));
        // A row that is no volume still gets an entry, so positions in this list match the table's
        // rows, which select() relies on.
        names << (volume ? volume->localizedFilename() : QStringLiteral("*"));
    }
    return names;
}

// Needs an open pane. A name that is not listed clears the selection instead of keeping the old
// one.
void MaintenanceFixture::select(const QString& name) const
{
    VTRLVolumesTable* table = pane()->volumesTableController()->volumesTable();
    const qsizetype row = listedNames().indexOf(name);
    if (row < 0)
        table->deselectAll();
    else
        table->selectRowIndexes({int(row)}, false);
}

QList<QStringList> MaintenanceFixture::toolRuns() const
{
    QList<QStringList> runs;
    for (QStringList run : elevation.runs()) {
        // The record may hold other commands too; only runs of the two scripts count. The path is
        // taken off a copy, so the result holds bare arguments and the record stays intact.
        if (run.isEmpty() || (run.first() != m_diskTool && run.first() != m_indexTool))
            continue;
        run.removeFirst();
        runs << run;
    }
    return runs;
}

// The search begins at index "after" of the recorded dialogs: passing the count taken before an
// action skips the older ones. False means that none came in time.
bool MaintenanceFixture::waitForDialog(const QString& className, int after)
{
    return waitUntil([&] {
        for (qsizetype i = after; i < shown.size(); ++i)
            if (shown.at(i).className == className)
                return true;
        return false;
    });
}

bool MaintenanceFixture::waitForRunEnd()
{
    const auto queue = VTRLPathSearchControllerManager::manager()->ioOperationQueue();
    return waitUntil([&] {
        // A dialog that has been deleted leaves a null pointer and counts as closed. The queue is
        // looked at as well, since operations can still be running when no dialog is open.
        for (const QPointer<VTRLDialog>& dialog : progressDialogs)
            if (dialog && dialog->isOpen())
                return false;
        return !queue || queue->operationCount() == 0;
    });
}

} // namespace MaintenancePaneFixtures
