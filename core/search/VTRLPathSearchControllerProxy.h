#pragma once

#include "core/search/VTRLPathSearchControllerDelegate.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>

class QTimer;
class VTRLPathSearchController;
class VTRLPathSearchControllerProxyDelegate;

// Sits between a search and one pane (the empty-folders and duplicate-files panes) and
// hands the search's additions and removals to the pane in batches, at most one of each
// kind per kUpdateInterval: removals first, then additions, each in order of arrival. A
// result added and withdrawn within one interval (the same object) is dropped from the
// batch and never reaches the pane. WillStart, DidStop and DidUpdate pass straight
// through, so DidStop can come before the last batch of additions.
//
// Lives on the main thread, where the search tells its delegates and the timer ticks.
// The controller and the delegate are not owned and held weakly.
class VTRLPathSearchControllerProxy : public QObject, public VTRLPathSearchControllerDelegate
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kUpdateInterval{250};

    // Becomes a delegate of the search and starts the repeating timer.
    VTRLPathSearchControllerProxy(VTRLPathSearchController* controller,
                                  VTRLPathSearchControllerProxyDelegate* delegate, QObject* parent = nullptr);
    ~VTRLPathSearchControllerProxy() override; // clean()

    // Ends delivery: no longer a delegate of the search, no delegate, no timer. What was
    // collected is dropped.
    void clean();

    // One tick: delivers what was collected since the last one.
    void update();

    void pathSearchControllerDidAddResult(VTRLPathSearchController* controller,
                                          const VTRLModelObjectPtr& result) override;
    void pathSearchControllerDidRemoveResult(VTRLPathSearchController* controller,
                                             const VTRLModelObjectPtr& result) override;
    void pathSearchControllerDidUpdateResult(VTRLPathSearchController* controller,
                                             const VTRLModelObjectPtr& result) override;
    void pathSearchControllerWillStart(VTRLPathSearchController* controller) override;
    void pathSearchControllerDidStop(VTRLPathSearchController* controller) override;

private:
    // The delegate while it lives and the proxy is not cleaned; else null.
    VTRLPathSearchControllerProxyDelegate* delegate() const;

    QList<VTRLModelObjectPtr> m_newResults;
    QList<VTRLModelObjectPtr> m_oldResults;
    std::unique_ptr<QTimer> m_updateTimer;
    VTRLPathSearchControllerProxyDelegate* m_delegate = nullptr;
    std::weak_ptr<const void> m_delegateLifetime;
    QPointer<VTRLPathSearchController> m_controller;
};
