#pragma once

#include <QString>

#include <map>
#include <memory>

// A node of the localized-path cache (VTRLURLLocalizationCache): one folder, its display
// name and the nodes of the folders looked up beneath it. The parent owns its children.
// Nodes are only read and changed under the cache's lock, which serialises every lookup,
// so they carry no lock of their own.
class VTRLLocalizedPathComponent
{
public:
    using Children = std::map<QString, std::unique_ptr<VTRLLocalizedPathComponent>>;

    VTRLLocalizedPathComponent() = default;
    VTRLLocalizedPathComponent(const VTRLLocalizedPathComponent&) = delete;
    VTRLLocalizedPathComponent& operator=(const VTRLLocalizedPathComponent&) = delete;

    // The node of the enclosing folder (not owned); null for the root.
    VTRLLocalizedPathComponent* parent() const { return m_parent; }
    void setParent(VTRLLocalizedPathComponent* parent) { m_parent = parent; }

    // The child nodes keyed by their plain component name; owned. Most nodes are files,
    // which have none: a node makes its table when it is first asked for one to change.
    const Children& childs() const;
    Children& childs();

    // The plain path component ("/" for the root).
    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }

    // The display name of the component.
    QString localizedName() const { return m_localizedName; }
    void setLocalizedName(const QString& localizedName) { m_localizedName = localizedName; }

private:
    VTRLLocalizedPathComponent* m_parent = nullptr;
    std::unique_ptr<Children> m_childs; // null: no children
    QString m_name;
    QString m_localizedName;
};
