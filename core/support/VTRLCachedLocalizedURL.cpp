#include "core/support/VTRLCachedLocalizedURL.h"

#include "core/support/VTRLLocalizedPathComponent.h"

#include <QVarLengthArray>

QUrl VTRLCachedLocalizedURL::url() const
{
    if (!m_node)
        return m_url;
    // The display names from the node up to the root's child, then the root's (the
    // startup volume's) unless it is left out.
    QVarLengthArray<const VTRLLocalizedPathComponent*, 32> levels;
    const VTRLLocalizedPathComponent* root = m_node.get();
    for (; root->parent(); root = root->parent())
        levels.append(root);
    if (!m_withoutVolumeName)
        levels.append(root);
    QString path;
    qsizetype length = 1;
    for (const VTRLLocalizedPathComponent* level : levels)
        length += level->localizedName().size() + 1;
    path.reserve(length);
    path += u'/';
    for (auto level = levels.crbegin(); level != levels.crend(); ++level) {
        if (level != levels.crbegin())
            path += u'/';
        path += (*level)->localizedName();
    }
    return QUrl::fromLocalFile(path);
}
