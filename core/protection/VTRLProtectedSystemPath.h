#pragma once

#include <QList>
#include <QString>

#include <memory>

// One node of the tree of protected system paths: a path component and the nodes below
// it, in file order. The tree is built once and not changed after it was published, so
// readers on any thread need no lock.
class VTRLProtectedSystemPath
{
public:
    using Pointer = std::shared_ptr<VTRLProtectedSystemPath>;

    VTRLProtectedSystemPath() = default;
    explicit VTRLProtectedSystemPath(const QString& name) : m_pathName(name) {}
    VTRLProtectedSystemPath(const VTRLProtectedSystemPath&) = delete;
    VTRLProtectedSystemPath& operator=(const VTRLProtectedSystemPath&) = delete;
    // Releases the nodes below without recursing, so a tree of any depth is freed
    // within a bounded stack.
    ~VTRLProtectedSystemPath();

    // Appends a child (ignored when null).
    void addSubPath(const Pointer& subPath);
    // True when a child has the same name as the given node.
    bool containsSubPath(const VTRLProtectedSystemPath& subPath) const;
    // The first child with exactly this name (case-sensitive), or null.
    Pointer subPathWithName(const QString& name) const;

    const QList<Pointer>& subPaths() const { return m_subPaths; }
    void setSubPaths(const QList<Pointer>& subPaths) { m_subPaths = subPaths; }
    QString pathName() const { return m_pathName; }
    void setPathName(const QString& name) { m_pathName = name; }

private:
    QList<Pointer> m_subPaths;
    QString m_pathName;
};
