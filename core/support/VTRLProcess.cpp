/*
 * Builds a snapshot of one process from the kernel's data and derives the application it belongs
 * to from the executable's path. processWithID() and currentProcess() fetch that data first and,
 * like parentProcess(), end in processWithInfo(), whose constructor call does the file system
 * work. The parent is resolved only on request, one level at a time, and then kept in the record.
 */
#include "core/support/VTRLProcess.h"

#include "core/support/VTRLSystemAuxiliaries.h"

#include "core/files/VTRLFileManager.h"

#include "platform/plist/Bundle.h"

#include <unistd.h>

namespace {

// A bundle that is an application; its Info.plist supplies the identifier.
bool isApplicationBundle(VTRLFileManager& fileManager, const QString& path)
{
    const QUrl url = QUrl::fromLocalFile(path);
    return fileManager.isBundleAtURL(url) && fileManager.isApplicationAtURL(url);
}

// The innermost application bundle on the path: a helper application inside another
// application is the helper.
QString innermostApplication(const QString& executable)
{
    QString candidate;
    VTRLFileManager* fileManager = VTRLFileManager::sharedInstance();
    if (!fileManager)
        return candidate;
    const QStringList components = executable.split(u'/', Qt::SkipEmptyParts);
    QString prefix;
    for (qsizetype i = 0; i + 1 < components.size(); ++i) { // the executable itself is no bundle
        prefix += u'/' + components[i];
        // For /A.app/Contents/B.app/Contents/MacOS/B the prefixes grow from /A.app to
        // /A.app/Contents/B.app/Contents/MacOS; when both bundles are applications, the deeper
        // match replaces the earlier one.
        if (isApplicationBundle(*fileManager, prefix))
            candidate = prefix;
    }
    return candidate;
}

} // namespace

VTRLProcess::VTRLProcess() = default;

VTRLProcess::VTRLProcess(const platform::ProcessInfo& info) : m_info(info), m_pid(info.pid), m_uid(info.uid)
{
    // processURL() writes only while both targets are still unset, which holds here because the
    // members have just been default-initialised.
    VTRLSystemAuxiliaries::processURL(&m_url, &m_name, info);
    if (m_url.isEmpty())
        return;
    const QString bundle = innermostApplication(m_url.toLocalFile());
    if (bundle.isEmpty())
        return;
    m_bundleURL = QUrl::fromLocalFile(bundle);
    const QString identifier = platform::Bundle::atPath(bundle).bundleIdentifier();
    // An empty identifier is not stored, so the member stays null and description() prints
    // "(null)" instead of nothing.
    if (!identifier.isEmpty())
        m_bundleIdentifier = identifier;
}

std::shared_ptr<VTRLProcess> VTRLProcess::processWithInfo(const platform::ProcessInfo& info)
{
    return std::make_shared<VTRLProcess>(info);
}

std::shared_ptr<VTRLProcess> VTRLProcess::processWithID(pid_t pid)
{
    platform::ProcessInfo info;
    if (!VTRLSystemAuxiliaries::processInfo(&info, pid))
        return nullptr;
    return processWithInfo(info);
}

std::shared_ptr<VTRLProcess> VTRLProcess::currentProcess()
{
    return processWithID(getpid());
}

std::shared_ptr<VTRLProcess> VTRLProcess::parentProcess()
{
    if (m_parentProcessSearchPerformed)
        return m_parentProcess;
    platform::ProcessInfo parent;
    if (VTRLSystemAuxiliaries::processInfo(&parent, m_info.ppid))
        m_parentProcess = processWithInfo(parent);
    m_parentProcessSearchPerformed = true;
    return m_parentProcess;
}

QString VTRLProcess::description() const
{
    // Only null strings are replaced; an empty one prints as nothing. The uid goes through int
    // below, so the default record's 4294967295 shows as -1.
    auto orNull = [](const QString& s) { return s.isNull() ? QStringLiteral("(null)") : s; };
    // One multi-argument arg(), so a "%2" inside a name is never substituted again.
    return QStringLiteral(
               "Process %1: pid = %2, uid = %3, path = %4, bundle path = %5, bundle identifier = %6")
        .arg(orNull(m_name), QString::number(m_pid), QString::number(int(m_uid)),
             orNull(m_url.isEmpty() ? QString() : m_url.toLocalFile()),
             orNull(m_bundleURL.isEmpty() ? QString() : m_bundleURL.toLocalFile()),
             orNull(m_bundleIdentifier));
}
