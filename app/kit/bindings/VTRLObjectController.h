#pragma once

#include "app/kit/bindings/VTRLObservable.h"

#include <QVariant>

#include <memory>

class VTRLKeyPathObserver;

// Holds one object for bindings to read through ("content.selectedDuplicates.@count"):
// the key "content", announced with valueChanged when it is set. Main thread only.
class VTRLObjectController : public VTRLObservable
{
    Q_OBJECT

public:
    explicit VTRLObjectController(QObject* parent = nullptr);
    ~VTRLObjectController() override;

    QVariant content() const { return m_content; }
    void setContent(const QVariant& content);

    // Keeps the content equal to the value at the key path of the source until
    // unbindContent() or another binding; set at once.
    void bindContent(const QVariant& source, const QString& keyPath);
    void unbindContent();

    QVariant valueForKey(const QString& key) const override;

private:
    QVariant m_content;
    std::unique_ptr<VTRLKeyPathObserver> m_contentBinding;
};
