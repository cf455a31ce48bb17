#pragma once

#include "search/VTRLPathSearchController.h"

#include "SearchTestKit.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// Tests of the duplicate-files, empty-folders and languages searches: each test gets the
// shared search manager's controllers fresh, and the manager is destroyed afterwards.
class CleanupSearchTest : public testing::Test
{
protected:
    void TearDown() override;

    // Starts the search (with the delegate added) and serves events until it said DidStop
    // and everything it queued for the main thread arrived. False when that took too long.
    static bool runToEnd(VTRLPathSearchController* controller, RecordingDelegate& delegate);
};

// The objects of the delegate's messages of one kind ("add", "remove"), in order.
QList<VTRLModelObjectPtr> objectsOf(const RecordingDelegate& delegate, const QString& word);

// The paths of the URLs relative to `base`, sorted.
QStringList relativePaths(const QList<QUrl>& urls, const QString& base);
