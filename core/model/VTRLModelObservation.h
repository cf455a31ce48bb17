#pragma once

#include "core/model/VTRLModelObject.h"

#include <memory>

// An observer of one model object that is removed when this goes away (or reset()): once
// that returned, the observer is not running and will not be called (VTRLModelObject::
// removeObserver()). It does not keep the object alive; an object that went away first is
// left alone. Movable, not copyable.
class VTRLModelObservation
{
public:
    VTRLModelObservation() = default;
    // Observes key of object (every key when key is empty), called on the thread the
    // delivery names; see VTRLModelObject::addObserver(). Views observe on the main thread.
    VTRLModelObservation(
        const std::shared_ptr<VTRLModelObject>& object, const QString& key,
        VTRLModelObject::Observer observer,
        VTRLModelObject::ObserverDelivery delivery = VTRLModelObject::ObserverDelivery::ChangingThread);
    VTRLModelObservation(VTRLModelObservation&& other) noexcept;
    VTRLModelObservation& operator=(VTRLModelObservation&& other) noexcept;
    VTRLModelObservation(const VTRLModelObservation&) = delete;
    VTRLModelObservation& operator=(const VTRLModelObservation&) = delete;
    ~VTRLModelObservation();

    void reset();

private:
    std::weak_ptr<VTRLModelObject> m_object;
    VTRLModelObject::ObserverToken m_token = 0;
};
