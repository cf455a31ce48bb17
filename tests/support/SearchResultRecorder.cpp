/*
 * Registers itself as a delegate of a search and keeps the results and counts it is told of; run()
 * uses the stop count to know when a search has ended.
 */
#include "SearchResultRecorder.h"

#include "WaitUntil.h"

#include "model/VTRLPath.h"
#include "search/VTRLPathSearchController.h"

SearchResultRecorder::SearchResultRecorder(VTRLPathSearchController* search) : m_search(search)
{
    if (search)
        search->addDelegate(this);
}

SearchResultRecorder::~SearchResultRecorder()
{
    // The QPointer is null once the search is gone, so the recorder may outlive it.
    if (m_search)
        m_search->removeDelegate(this);
}

void SearchResultRecorder::pathSearchControllerDidAddResult(VTRLPathSearchController*,
                                                            const VTRLModelObjectPtr& result)
{
    added.append(result);
}

void SearchResultRecorder::pathSearchControllerDidRemoveResult(VTRLPathSearchController*,
                                                               const VTRLModelObjectPtr& result)
{
    removed.append(result);
}

bool SearchResultRecorder::run()
{
    if (!m_search)
        return false;
    // Taken before the start, so that stops of earlier runs do not count and one sent during
    // startSearch() does.
    const int before = stops;
    m_search->startSearch();
    return waitUntil([&] { return stops > before; });
}

QStringList publishedPaths(const VTRLPathSearchController* search)
{
    QStringList paths;
    for (const VTRLModelObjectPtr& result : search->results())
        if (const auto path = std::dynamic_pointer_cast<VTRLPath>(result))
            paths.append(path->url().toLocalFile());
    // Sorted so that comparisons do not depend on the order of the results.
    paths.sort();
    return paths;
}
