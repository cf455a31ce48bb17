/*
 * Keeps child paths and finds them by exact name; null children are refused on adding, so the
 * search can dereference each one, and the first match wins.
 */
#include "files/VTRLProtectedSystemPath.h"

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
