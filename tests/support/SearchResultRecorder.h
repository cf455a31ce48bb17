#pragma once

#include "search/VTRLPathSearchControllerDelegate.h"

#include <QList>
#include <QPointer>
#include <QStringList>

class VTRLPathSearchController;

// Records what a search tells its delegates, for the life of the object (on the main
// thread, where the messages arrive).
class SearchResultRecorder : public VTRLPathSearchControllerDelegate
{
public:
    explicit SearchResultRecorder(VTRLPathSearchController* search); // becomes its delegate
    ~SearchResultRecorder() override;                                // and stops being it

    void pathSearchControllerDidAddResult(VTRLPathSearchController*,
                                          const VTRLModelObjectPtr& result) override;
    void pathSearchControllerDidRemoveResult(VTRLPathSearchController*,
                                             const VTRLModelObjectPtr& result) override;
    void pathSearchControllerWillStart(VTRLPathSearchController*) override { ++starts; }
    void pathSearchControllerDidStop(VTRLPathSearchController*) override { ++stops; }

    // Starts the search and serves events until it said it stopped; false on time-out.
    bool run();

    QList<VTRLModelObjectPtr> added;
    QList<VTRLModelObjectPtr> removed;
    int starts = 0;
    int stops = 0;

private:
    QPointer<VTRLPathSearchController> m_search;
};

// The local paths of the search's published results, sorted.
QStringList publishedPaths(const VTRLPathSearchController* search);
