/*
 * Ties an observer's registration to the lifetime of one C++ object. The token from addObserver()
 * is the state: 0 means nothing to remove, so a null object, a move and reset() all leave 0
 * behind.
 */
#include "core/model/VTRLModelObservation.h"

VTRLModelObservation::VTRLModelObservation(const std::shared_ptr<VTRLModelObject>& object, const QString& key,
                                           VTRLModelObject::Observer observer,
                                           VTRLModelObject::ObserverDelivery delivery)
    : m_object(object), m_token(object ? object->addObserver(key, std::move(observer), delivery) : 0)
{}

VTRLModelObservation::VTRLModelObservation(VTRLModelObservation&& other) noexcept
    : m_object(std::move(other.m_object)), m_token(std::exchange(other.m_token, 0))
{}

VTRLModelObservation& VTRLModelObservation::operator=(VTRLModelObservation&& other) noexcept
{
    // Without this check a self-move would remove its own observer.
    if (this != &other) {
        reset();
        m_object = std::move(other.m_object);
        m_token = std::exchange(other.m_token, 0);
    }
    return *this;
}

VTRLModelObservation::~VTRLModelObservation()
{
    reset();
}

void VTRLModelObservation::reset()
{
    if (m_token != 0) {
        // The lock keeps the object alive until removeObserver() has returned.
        if (std::shared_ptr<VTRLModelObject> object = m_object.lock())
            object->removeObserver(m_token);
    }
    m_object.reset();
    m_token = 0;
}
