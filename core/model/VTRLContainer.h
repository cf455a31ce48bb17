#pragma once

#include "core/model/VTRLContainerContent.h"
#include "core/model/VTRLDirectory.h"

// The sandbox container of one application, with its typed content parts.
//
// bundleIdentifier, name and application are locked fields; contents is not locked.
class VTRLContainer : public VTRLDirectory
{
public:
    using Contents = VTRLObjectSet<VTRLContainerContent>;

    VTRLContainer() = default;
    // Clears the back references of its parts.
    ~VTRLContainer() override;

    static const VTRLModelClass& staticModelClass();
    const VTRLModelClass& modelClass() const override { return staticModelClass(); }

    // The parts of the container.
    const Contents& contents() const { return m_contents; }
    // Clears the container of every old part, stores the new set and makes this object
    // the container of every new part; announces "containerContents" once. The object
    // must be held by a shared_ptr for the parts to point back to it.
    void setContents(const Contents& contents);

    // The container folder's name: the owning application's bundle identifier.
    QString bundleIdentifier() const { return loadAtomic(m_bundleIdentifier); }
    void setBundleIdentifier(const QString& bundleIdentifier);
    // The display name.
    QString name() const { return loadAtomic(m_name); }
    void setName(const QString& name);
    // The installed application that owns the container; empty when none is installed.
    QUrl application() const { return loadAtomic(m_application); }
    void setApplication(const QUrl& application);

    // Archives hold the keys of VTRLPath, then "bundleIdentifier", "contents", "name" (not
    // the application).

protected:
    // The copy holds copies of the parts, which point to the copy.
    void copyFieldsTo(VTRLModelObject& copy) const override;

private:
    struct Fields; // the field table

    Contents m_contents;
    QString m_bundleIdentifier;
    QString m_name;
    QUrl m_application;
};

using VTRLContainerPtr = std::shared_ptr<VTRLContainer>;
