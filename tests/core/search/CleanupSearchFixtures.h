#pragma once

#include "core/search/VTRLFolderSearchController.h"

#include "tests/core/search/SearchTestKit.h"
#include "tests/support/FixtureTree.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// Tests of the duplicate-files, empty-folders and languages searches: each test gets the
// shared search manager's controllers fresh, a fixture tree and a delegate; afterwards the
// manager is destroyed and the walker's listing fault is taken away.
class CleanupSearchTest : public testing::Test
{
protected:
    void TearDown() override;

    // Starts the search (with the delegate added) and serves events until it said DidStop
    // and everything it queued for the main thread arrived. False when that took too long.
    static bool runToEnd(VTRLPathSearchController* controller, RecordingDelegate& delegate);
    // The same through these folders from scratch: what earlier runs found is forgotten.
    static bool runInFolders(VTRLFolderSearchController* controller, const QStringList& folders,
                             RecordingDelegate& delegate);

    FixtureTree fx;
    RecordingDelegate delegate;
};

// The objects of the delegate's messages of one kind ("add", "remove"), in order.
QList<VTRLModelObjectPtr> objectsOf(const RecordingDelegate& delegate, const QString& word);

// The paths of the URLs relative to `base`, sorted.
QStringList relativePaths(const QList<QUrl>& urls, const QString& base);
