#pragma once

#include "tests/core/search/SearchTestKit.h"

#include "core/search/VTRLItemFolderSearchController.h"
#include "core/search/engine/VTRLPathSearchOperationQueue.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/MountFixture.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

// A fixture root and home with a mount table of their own (only the root's file system,
// unless a test mounts more), a serial queue, and item-folder searches over them that
// report to a recording delegate. Paths in the log are written short: "/Library/..." below
// the root, "~/..." below the home.
class ItemFolderSearchTest : public testing::Test
{
protected:
    using Factory = std::function<std::unique_ptr<VTRLItemFolderSearchController>(
        std::shared_ptr<platform::OperationQueue> queue)>;

    template <class T> static Factory factory()
    {
        return [](std::shared_ptr<platform::OperationQueue> queue) {
            return std::unique_ptr<VTRLItemFolderSearchController>(new T(std::move(queue), nullptr));
        };
    }

    ItemFolderSearchTest();
    ~ItemFolderSearchTest() override;

    // Makes the search with a quick watcher and makes `log` its delegate.
    VTRLItemFolderSearchController* make(const Factory& factory);
    template <class T> T* make() { return static_cast<T*>(make(factory<T>())); }
    // Stops the search's watcher and work, as its owner must before it goes, and destroys it.
    void dispose();

    // The real path of a short one; a trailing "/" makes a folder, anything else a file
    // (with its parents).
    QString real(const QString& shortPath) const;
    QString create(const QString& shortPath) const;
    void remove(const QString& shortPath) const;
    // The short form of a real path.
    QString shortPath(const QString& realPath) const;

    // The log with short paths.
    QStringList messages() const;
    // Waits until the log holds the message.
    bool logged(const QString& message) const;
    // Runs the search's initial listing and waits for its end.
    bool listed(VTRLItemFolderSearchController* search);

    FixtureTree tree;
    MountFixture mounts{tree};
    std::shared_ptr<VTRLPathSearchOperationQueue> queue;
    RecordingDelegate log;
    std::unique_ptr<VTRLItemFolderSearchController> search;
};
