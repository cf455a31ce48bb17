#pragma once

#include "core/model/VTRLModelObject.h"
#include "core/model/VTRLPath.h"

#include <QUrl>

#include <memory>
#include <optional>

class VTRLContainer;

// One typed part of a sandbox container: its top-level items, kind, size and folder,
// with a back reference to the container, which sets it (VTRLContainer::setContents())
// and which turns null when the container goes away.
//
// type, filesize and directoryURL are locked fields; rootPaths and the back reference
// are not locked. Equality is identity.
class VTRLContainerContent : public VTRLModelObject
{
public:
    // The kinds of part.
    enum Type : qint64
    {
        Other = 0,
        Documents = 1,
        Caches = 2,
        Preferences = 3,
        ApplicationSupport = 4,
        SavedApplicationState = 5,
    };

    VTRLContainerContent() = default;

    static const VTRLModelClass& staticModelClass();
    const VTRLModelClass& modelClass() const override { return staticModelClass(); }

    // The top-level items of the part.
    const VTRLPathSet& rootPaths() const { return m_rootPaths; }
    // Stores the set, then sets filesize() to the sum of the items' sizes (an item
    // without size counts 0; an empty set gives 0).
    void setRootPaths(const VTRLPathSet& rootPaths);

    qint64 type() const { return loadAtomic(m_type); }
    void setType(qint64 type);
    // Size of the part in bytes; nullopt until rootPaths or a size is set.
    std::optional<quint64> filesize() const { return loadAtomic(m_filesize); }
    void setFilesize(std::optional<quint64> filesize);
    // The container's folder this part stands for.
    QUrl directoryURL() const { return loadAtomic(m_directoryURL); }
    void setDirectoryURL(const QUrl& url);

    // The container that holds the part; null when none does (any more).
    std::shared_ptr<VTRLContainer> container() const { return m_container.lock(); }
    void setContainer(const std::shared_ptr<VTRLContainer>& container) { m_container = container; }

    // Always a VTRLContainerContent with rootPaths, type, directoryURL, container and the
    // size (an explicitly set size is kept).
    std::shared_ptr<VTRLModelObject> copy() const override;

    QString sortKey() const override;
    // Archives hold "rootPaths", "type", "filesize", "directoryURL"; the container sets
    // the back reference when it reads its contents. A part read without a size takes the
    // sum of its root paths.

private:
    struct Fields; // the field table

    VTRLPathSet m_rootPaths;
    qint64 m_type = Other;
    std::optional<quint64> m_filesize;
    QUrl m_directoryURL;
    std::weak_ptr<VTRLContainer> m_container;
};

using VTRLContainerContentPtr = std::shared_ptr<VTRLContainerContent>;
