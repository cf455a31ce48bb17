/*
 * Finds out which processor architectures a binary holds, picks those that may be deleted and
 * removes them. A query goes from the URL through the first bytes of the file to its slices and
 * their names; the deletable ones are filtered from that list. Removal works on the path directly
 * and tells a failure to the current transaction, if there is one. The lookups between CPU
 * families and their subtypes use m_architectureMap instead of a file.
 */
#include "core/files/VTRLFileManager.h"

#include "platform/binaries/FatBinary.h"
#include "platform/binaries/MachOArchitectures.h"
#include "platform/fs/FileContents.h"

#include <QFile>

#include <cerrno>

#include <unistd.h>

namespace {

constexpr char kDeletablePrefix[] = "ppc";

// The first bytes of a regular file (links followed), at most `limit`; empty when it
// cannot be read or is not a regular file.
std::optional<QByteArray> firstBytes(const QString& path, qsizetype limit)
{
    if (path.isEmpty())
        return std::nullopt;
    const platform::FileDescriptor fd = platform::openRegularFile(QFile::encodeName(path));
    if (!fd)
        return std::nullopt;
    QByteArray bytes(limit, '\0');
    qsizetype got = 0;
    // read() may deliver less than asked for, so the loop goes on until the limit or the end of
    // the file; a call interrupted by a signal is repeated.
    while (got < limit) {
        const ssize_t n = ::read(fd.get(), bytes.data() + got, size_t(limit - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    // Drops the unused zero bytes: with a limit of 100 and a file of 40 bytes, 40 remain.
    bytes.truncate(got);
    return bytes;
}

} // namespace

QMap<QString, QStringList> VTRLFileManager::buildArchitectureMap()
{
    QMap<QString, QStringList> map;
    for (const platform::MachO::ArchitectureInfo& info : platform::MachO::allArchitectureInfos()) {
        // An entry whose CPU type has no generic entry is left out, since there is no family name
        // to file it under.
        const platform::MachO::ArchitectureInfo* family =
            platform::MachO::genericArchitectureInfo(info.cpuType);
        if (family)
            map[QLatin1String(family->name)] << QLatin1String(info.name);
    }
    return map;
}

void VTRLFileManager::swapHeader(std::span<std::byte> bytes)
{
    platform::MachO::swapHeader(bytes);
}

bool VTRLFileManager::isMultiArchitectureBinaryAtURL(const QUrl& url) const
{
    // One name in the list is enough, so a binary with a single architecture counts too.
    const auto architectures = architecturesOfApplicationAtURL(url);
    return architectures && !architectures->isEmpty();
}

std::optional<QStringList> VTRLFileManager::architecturesOfApplicationAtURL(const QUrl& url) const
{
    if (!fileExistsAtURL(url))
        return std::nullopt;
    const auto bytes = firstBytes(url.toLocalFile(), platform::MachO::kHeaderReadSize);
    if (!bytes)
        return std::nullopt;
    const auto slices = platform::MachO::slicesFromHeader(*bytes);
    if (!slices || slices->isEmpty())
        return std::nullopt;
    return platform::MachO::architectureNamesOfSlices(*slices);
}

bool VTRLFileManager::isDeletableArchitecture(const QString& name, const QStringList& architectures)
{
    Q_UNUSED(architectures);
    // Decides by the name alone: "ppc" and "ppc64" match the prefix, "x86_64" does not.
    return name.startsWith(QLatin1String(kDeletablePrefix));
}

QStringList VTRLFileManager::deletableArchitecturesOfApplicationAtURL(const QUrl& url) const
{
    QStringList deletable;
    // A missing file or one without slices gives an empty list here, the same answer as a binary
    // with nothing to delete.
    const QStringList all = architecturesOfApplicationAtURL(url).value_or(QStringList());
    for (const QString& name : all) {
        if (isDeletableArchitecture(name, all))
            deletable << name;
    }
    return deletable;
}

bool VTRLFileManager::removeArchitecture(const QString& name, const QUrl& ofApplicatonAtURL)
{
    return removeArchitectures({name}, ofApplicatonAtURL) == VTRLFileManagerResult::Done;
}

int VTRLFileManager::removeArchitectures(const QStringList& names, const QUrl& ofApplicatonAtURL)
{
    const QString path = ofApplicatonAtURL.toLocalFile();
    const platform::MachO::RemoveError error = platform::MachO::removeArchitectures(path, names);
    if (error == platform::MachO::RemoveError::None)
        return VTRLFileManagerResult::Done;
    // The texts are worked out only when a transaction can collect them. The checks run after the
    // failure, most specific cause first: a missing item, then a locked one, then the remover's
    // own words. Code 0 does not count as a failed privileged step, so it does not stop a
    // StopAtFailure transaction.
    if (currentTransaction()) {
        const QString shown = localizedPath(ofApplicatonAtURL);
        if (!fileExistsAtURL(ofApplicatonAtURL))
            recordError(QStringLiteral("FILE_MANAGER_ERROR_FILE_DOES_NOT_EXISTS"), {shown}, 0, shown, path,
                        VTRLFileManagerError::systemReasonForError(ENOENT));
        else if (isLockedFileAtURL(ofApplicatonAtURL))
            recordError(QStringLiteral("FILE_MANAGER_ERROR_FILE_LOCKED"), {shown}, 0, shown, path,
                        VTRLFileManagerError::systemReasonForError(EPERM));
        else
            recordError(QStringLiteral("FILE_MANAGER_ERROR_ARCHITECTURE_COULD_NOT_BE_DELETED"), {}, 0, shown,
                        path, platform::MachO::removeErrorText(error));
    }
    return VTRLFileManagerResult::Failed;
}

QString VTRLFileManager::CPUTypeForSubtype(const QString& subtype) const
{
    // Searches the families in key order and answers the first that lists exactly this name; null
    // when none does.
    for (auto it = m_architectureMap.cbegin(); it != m_architectureMap.cend(); ++it) {
        if (it.value().contains(subtype))
            return it.key();
    }
    return {};
}

std::optional<QStringList> VTRLFileManager::CPUSubtypesForType(const QString& type) const
{
    const auto it = m_architectureMap.constFind(type);
    // An unknown type gives an empty optional, not an empty list, so callers can tell the two
    // apart.
    if (it == m_architectureMap.cend())
        return std::nullopt;
    return it.value();
}
