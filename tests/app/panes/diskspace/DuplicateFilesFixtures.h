#pragma once

#include "tests/app/fixtures/PaneTestSeams.h"
#include "tests/app/fixtures/ShellFixtures.h"
#include "tests/support/FixtureTree.h"

#include "app/panes/diskspace/VTRLDuplicateFilesPaneController.h"

#include "core/search/engine/VTRLDuplicatesGroup.h"

#include <QByteArray>
#include <QStringList>
#include <QWidget>

#include <memory>

class VTRLDuplicateFilesSearchController;

namespace DuplicateFilesFixtures {

// build/Testing/Temporary/diskspace, made when missing.
QString reviewFolder();

// Writes a file of that many bytes, each the fill byte (a large one sparse).
QString writeSizedFile(const QString& path, qint64 size, char fill = 'x');
// A PNG image of one colour.
QString writePNG(const QString& path, const QColor& color, const QSize& size = QSize(40, 30));

// The application's bundle as the main bundle (its string table), for the test's life.
struct AppStrings
{
    AppStrings();
    ~AppStrings();
};

// A group of the items at the paths, its members joined on the main thread.
std::shared_ptr<VTRLDuplicatesGroup> groupOf(const QStringList& paths);

// The main window, the pane classes registered, the test seams (dialogs, a recording batch
// delete, statistics, the workspace), user defaults of a test domain and a shown container
// of 900 × 600. The duplicate-files search is the real one, made anew for each fixture.
struct PaneFixture
{
    FixtureTree fx;
    ShellFixtures::TestMainWindow main;
    PaneTestSeams seams;
    QWidget container;
    std::unique_ptr<VTRLPaneController> paneHolder;

    PaneFixture();
    ~PaneFixture();

    // The pane made in the container as the group pane makes it, or (with a valid item) as
    // the item router makes it for that item.
    VTRLDuplicateFilesPaneController* open(const QVariant& item = QVariant());
    void close();
    VTRLDuplicateFilesPaneController* pane() const;
    static VTRLDuplicateFilesSearchController* search();

    // Waits until the search has run and stopped and the proxy has handed over what it had.
    bool waitForSearch() const;
    // The shown groups' first members' file names, in the list's order.
    QStringList shownGroups() const;
    // The selected group's members' file names.
    QStringList shownFiles() const;
    qint64 counter() const;
    QUrl home(const QString& relative) const { return QUrl::fromLocalFile(fx.homePath(relative)); }
};

} // namespace DuplicateFilesFixtures
