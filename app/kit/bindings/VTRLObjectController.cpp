/*
 * Keeps one value under the key "content", set directly or fed by a key path observer the
 * controller owns. Each change the observer announces is read back from it and goes through
 * setContent(), so bound and direct values are announced in the same way.
 */
#include "app/kit/bindings/VTRLObjectController.h"

#include "app/kit/bindings/VTRLKeyPathObserver.h"

VTRLObjectController::VTRLObjectController(QObject* parent) : VTRLObservable(parent) {}

VTRLObjectController::~VTRLObjectController() = default;

void VTRLObjectController::setContent(const QVariant& content)
{
    m_content = content;
    didChangeValueForKey(QStringLiteral("content"));
}

void VTRLObjectController::bindContent(const QVariant& source, const QString& keyPath)
{
    // Replacing the observer destroys the former one and its connection, so the raw pointer the
    // lambda captures is not used after its observer is gone.
    m_contentBinding = std::make_unique<VTRLKeyPathObserver>(source, keyPath);
    VTRLKeyPathObserver* binding = m_contentBinding.get();
    connect(binding, &VTRLKeyPathObserver::changed, this, [this, binding] { setContent(binding->value()); });
    // The observer announces later changes; the value of this moment has to be fetched here.
    setContent(binding->value());
}

void VTRLObjectController::unbindContent()
{
    m_contentBinding.reset();
}

QVariant VTRLObjectController::valueForKey(const QString& key) const
{
    if (key == u"content")
        return m_content;
    return VTRLObservable::valueForKey(key);
}
