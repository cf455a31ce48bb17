#pragma once

#include "model/VTRLModelObject.h"

#include <memory>

// An observer of one model object that is removed when this goes away (or reset()).
// It does not keep the object alive; an object that went away first is left alone.
// Movable, not copyable.
class VTRLModelObservation
{
public:
    VTRLModelObservation() = default;
    // Observes key of object (every key when key is empty); see VTRLModelObject::addObserver().
    VTRLModelObservation(const std::shared_ptr<VTRLModelObject>& object, const QString& key,
                         VTRLModelObject::Observer observer);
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
