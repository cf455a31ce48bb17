/*
 * Decides whether an item must survive a removal by asking the system path manager up to twice:
 * with the cleaned path as written, then with its folder's links resolved. The manager is shared
 * by the whole process, while resolved folders are remembered per object, without a lock.
 */
#include "core/protection/VTRLRemovalProtection.h"

#include "core/protection/VTRLSystemPathProtectionManager.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The shipped security file, loaded once for every batch of the process (and never
// destroyed: a batch may still run while the program exits); package ownership is asked
// afresh by each question.
std::shared_ptr<VTRLSystemPathProtectionManager> sharedSystemPaths()
{
    static const auto* const manager = new std::shared_ptr<VTRLSystemPathProtectionManager>(
        std::make_shared<VTRLSystemPathProtectionManager>());
    (*manager)->loadProtection();
    return *manager;
}

} // namespace

VTRLRemovalProtection::VTRLRemovalProtection() : m_systemPaths(sharedSystemPaths()) {}

VTRLRemovalProtection::~VTRLRemovalProtection() = default;

bool VTRLRemovalProtection::isProtected(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    const QString path = url.toLocalFile();
    if (!path.startsWith(u'/'))
        return false;
    const QString clean = QDir::cleanPath(path);
    if (m_systemPaths->isProtectedSystemPathAtURL(QUrl::fromLocalFile(clean)))
        return true;
    if (clean == QLatin1String("/"))
        return false;
    const qsizetype slash = clean.lastIndexOf(u'/');
    // With the slash at 0, left() would give an empty string, so the root is named explicitly.
    const QString folder = resolvedFolder(slash == 0 ? QStringLiteral("/") : clean.left(slash));
    if (folder.isEmpty())
        return false;
    // If "/lib" links to "/usr/lib", "/lib/x.so" becomes "/usr/lib/x.so". A root folder turns into
    // an empty string to avoid "//x.so".
    const QString resolved = (folder == QLatin1String("/") ? QString() : folder) + clean.mid(slash);
    return resolved != clean && m_systemPaths->isProtectedSystemPathAtURL(QUrl::fromLocalFile(resolved));
}

QString VTRLRemovalProtection::resolvedFolder(const QString& folder)
{
    const auto known = m_folders.constFind(folder);
    if (known != m_folders.cend())
        return *known;
    const QString resolved = QFileInfo(folder).canonicalFilePath();
    // Failures are stored too, as empty strings, so many items in one folder cost a single lookup
    // on disk.
    m_folders.insert(folder, resolved);
    return resolved;
}
