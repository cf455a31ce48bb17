/*
 * Gathers the additions and removals a search reports one by one in two lists, which a repeating
 * timer empties towards the pane through update(). Start, stop and update messages skip the lists
 * and are forwarded as they come. Every message to the pane first goes through delegate(), which
 * answers null once the pane's lifetime token has expired or the proxy was cleaned. clean() takes
 * back all that the constructor set up, and the destructor relies on it.
 */
#include "core/search/VTRLPathSearchControllerProxy.h"

#include "core/search/VTRLPathSearchController.h"
#include "core/search/VTRLPathSearchControllerProxyDelegate.h"

#include <QTimer>

#include <utility>

VTRLPathSearchControllerProxy::VTRLPathSearchControllerProxy(VTRLPathSearchController* controller,
                                                             VTRLPathSearchControllerProxyDelegate* delegate,
                                                             QObject* parent)
    : QObject(parent), m_updateTimer(std::make_unique<QTimer>()), m_delegate(delegate),
      m_delegateLifetime(delegate ? delegate->delegateLifetime() : std::weak_ptr<const void>()),
      m_controller(controller)
{
    // A null controller is accepted: the proxy then registers nowhere, and its timer ticks over
    // empty lists.
    if (controller)
        controller->addDelegate(this);
    m_updateTimer->setInterval(kUpdateInterval);
    connect(m_updateTimer.get(), &QTimer::timeout, this, &VTRLPathSearchControllerProxy::update);
    m_updateTimer->start();
}

VTRLPathSearchControllerProxy::~VTRLPathSearchControllerProxy()
{
    clean();
}

void VTRLPathSearchControllerProxy::clean()
{
    // The weak pointer turns null by itself when the controller is destroyed first, so only a
    // living controller is asked to forget this proxy.
    if (m_controller)
        m_controller->removeDelegate(this);
    m_controller.clear();
    m_delegate = nullptr;
    m_delegateLifetime.reset();
    // The timer is gone after the first call, so a second one, such as the destructor's after an
    // explicit clean(), skips this step.
    if (m_updateTimer) {
        m_updateTimer->stop();
        m_updateTimer.reset();
    }
    m_newResults.clear();
    m_oldResults.clear();
}

VTRLPathSearchControllerProxyDelegate* VTRLPathSearchControllerProxy::delegate() const
{
    // A token that was never set counts as expired too, so a proxy made without a delegate gets
    // null here.
    return m_delegateLifetime.expired() ? nullptr : m_delegate;
}

void VTRLPathSearchControllerProxy::update()
{
    // Removals first, then additions; a batch of one as the single-result message. The
    // delegate may clean (or even delete) the proxy from its handler, which ends the
    // delivery.
    const QPointer<VTRLPathSearchControllerProxy> self(this);
    if (!m_oldResults.isEmpty()) {
        // The member is emptied before the pane is called. Results reported from inside the
        // handler then wait for the next tick, and the local list outlives the proxy should the
        // handler delete it.
        const QList<VTRLModelObjectPtr> removed = std::exchange(m_oldResults, {});
        if (VTRLPathSearchControllerProxyDelegate* target = delegate()) {
            if (removed.size() == 1)
                target->pathSearchControllerDidRemoveResult(m_controller, removed.first());
            else
                target->pathSearchControllerDidRemoveResults(m_controller, removed);
        }
    }
    // A deleted proxy makes self null, so its members must not be read before that test. A proxy
    // that was merely cleaned has an empty list and stops here as well.
    if (self && !m_newResults.isEmpty()) {
        const QList<VTRLModelObjectPtr> added = std::exchange(m_newResults, {});
        if (VTRLPathSearchControllerProxyDelegate* target = delegate()) {
            if (added.size() == 1)
                target->pathSearchControllerDidAddResult(m_controller, added.first());
            else
                target->pathSearchControllerDidAddResults(m_controller, added);
        }
    }
}

void VTRLPathSearchControllerProxy::pathSearchControllerDidAddResult(VTRLPathSearchController*,
                                                                     const VTRLModelObjectPtr& result)
{
    // An object removed and added again within one tick is in both lists. As removals go out
    // first, the pane ends up with it present.
    m_newResults.append(result);
}

void VTRLPathSearchControllerProxy::pathSearchControllerDidRemoveResult(VTRLPathSearchController*,
                                                                        const VTRLModelObjectPtr& result)
{
    // Added and withdrawn within one tick: the pane never sees it. Only this very object;
    // an equal one added later is another row.
    if (m_newResults.removeOne(result))
        return;
    // With A and B added and B withdrawn before the tick, only A remains in the new list and
    // nothing is put here. Only results that are not waiting for delivery get this far.
    m_oldResults.append(result);
}

void VTRLPathSearchControllerProxy::pathSearchControllerDidUpdateResult(VTRLPathSearchController* controller,
                                                                        const VTRLModelObjectPtr& result)
{
    if (VTRLPathSearchControllerProxyDelegate* target = delegate())
        target->pathSearchControllerDidUpdateResult(controller, result);
}

void VTRLPathSearchControllerProxy::pathSearchControllerWillStart(VTRLPathSearchController* controller)
{
    if (VTRLPathSearchControllerProxyDelegate* target = delegate())
        target->pathSearchControllerWillStart(controller);
}

void VTRLPathSearchControllerProxy::pathSearchControllerDidStop(VTRLPathSearchController* controller)
{
    if (VTRLPathSearchControllerProxyDelegate* target = delegate())
        target->pathSearchControllerDidStop(controller);
}
