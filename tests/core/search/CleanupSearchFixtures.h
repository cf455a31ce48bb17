#pragma once

#include "search/VTRLPathSearchController.h"
#include "search/VTRLPathSearchControllerDelegate.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// What a search told its delegate.
class RecordingDelegate : public VTRLPathSearchControllerDelegate
{
public:
    void pathSearchControllerDidAddResult(VTRLPathSearchController*,
                                          const VTRLModelObjectPtr& result) override
    {
        added.append(result);
    }
    void pathSearchControllerDidRemoveResult(VTRLPathSearchController*,
                                             const VTRLModelObjectPtr& result) override
    {
        removed.append(result);
    }
    void pathSearchControllerWillStart(VTRLPathSearchController*) override { ++starts; }
    void pathSearchControllerDidStop(VTRLPathSearchController*) override { ++stops; }

    QList<VTRLModelObjectPtr> added;
    QList<VTRLModelObjectPtr> removed;
    int starts = 0;
    int stops = 0;
};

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

// The paths of the URLs relative to `base`, sorted.
QStringList relativePaths(const QList<QUrl>& urls, const QString& base);
