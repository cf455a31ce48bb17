#include "core/protection/VTRLProtectedSystemPath.h"

#include <utility>
#include <vector>

VTRLProtectedSystemPath::~VTRLProtectedSystemPath()
{
    // A node held only here gives up its children before it goes, so none of the
    // destructors below has anything left to release but its own name.
    std::vector<Pointer> pending(m_subPaths.begin(), m_subPaths.end());
    m_subPaths.clear();
    while (!pending.empty()) {
        Pointer node = std::move(pending.back());
        pending.pop_back();
        if (node && node.use_count() == 1) {
            for (Pointer& child : node->m_subPaths)
                pending.push_back(std::move(child));
            node->m_subPaths.clear();
        }
    }
}

void VTRLProtectedSystemPath::addSubPath(const Pointer& subPath)
{
    if (subPath)
        m_subPaths.append(subPath);
}

bool VTRLProtectedSystemPath::containsSubPath(const VTRLProtectedSystemPath& subPath) const
{
    return bool(subPathWithName(subPath.pathName()));
}

VTRLProtectedSystemPath::Pointer VTRLProtectedSystemPath::subPathWithName(const QString& name) const
{
    for (const Pointer& child : m_subPaths)
        if (child->pathName() == name)
            return child;
    return nullptr;
}
