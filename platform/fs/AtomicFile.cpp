#include "platform/fs/AtomicFile.h"

#include "platform/fs/WorkingItems.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

namespace {

// Permissions of a new file, less the umask (which the kernel applies).
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kModeBits = 07777;

} // namespace

bool writeFileAtomically(const QString& path, const QByteArray& bytes, std::optional<mode_t> newFileMode)
{
    const bool replaces = QFileInfo::exists(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (newFileMode && !replaces && ::fchmod(int(file.handle()), *newFileMode) != 0) {
        file.cancelWriting();
        return false;
    }
    // Flushed here and checked: a write that fails while commit() flushes what is still
    // buffered would go unnoticed, and the cut file would take the old one's place.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

AtomicFile::AtomicFile(const QString& path) : m_path(path) {}

AtomicFile::AtomicFile(ConfinedFolder folder, const QByteArray& name)
    : m_folder(std::move(folder)), m_name(name)
{}

AtomicFile::~AtomicFile()
{
    discard();
}

int AtomicFile::open()
{
    discard();
    if (!m_path.isEmpty()) {
        const QFileInfo info(m_path);
        m_name = QFile::encodeName(info.fileName());
        if (!ConfinedFolder::isSafeName(m_name))
            return EINVAL;
        errno = 0;
        m_folder = ConfinedFolder::openRoot(info.path());
    }
    if (!ConfinedFolder::isSafeName(m_name))
        return EINVAL;
    if (!m_folder.isValid())
        return errno ? errno : ENOENT;
    // Whatever a writer killed here before left behind goes first.
    m_folder.removeAbandonedWorkingItems();
    const std::optional<struct stat> old = m_folder.status(m_name);
    FileDescriptor file;
    if (const int error = m_folder.makeWorkingFile(&file, &m_workingName, kNewFileMode))
        return error;
    m_file = std::move(file);
    const std::optional<mode_t> mode = m_mode ? m_mode
                                       : old && S_ISREG(old->st_mode)
                                           ? std::optional<mode_t>(old->st_mode & kModeBits)
                                           : std::nullopt;
    if (mode && ::fchmod(m_file.get(), *mode) != 0) {
        const int error = errno;
        discard();
        return error;
    }
    WorkingItems::stopPoint("atomic-file-opened");
    return 0;
}

int AtomicFile::commit()
{
    if (!m_file)
        return EBADF;
    int error = 0;
    if (::fsync(m_file.get()) != 0)
        error = errno;
    WorkingItems::stopPoint("atomic-file-flushed");
    // An unnamed working file gets its name only now, whole and on the disk.
    if (error == 0)
        error = m_folder.nameWorkingFile(m_file.get(), &m_workingName);
    WorkingItems::stopPoint("atomic-file-named");
    if (::close(m_file.release()) != 0 && error == 0)
        error = errno;
    if (error == 0 &&
        ::renameat(m_folder.fd(), m_workingName.constData(), m_folder.fd(), m_name.constData()) != 0)
        error = errno;
    if (error != 0) {
        discard();
        return error;
    }
    m_workingName.clear();
    return 0;
}

void AtomicFile::discard()
{
    m_file.reset();
    if (!m_workingName.isEmpty())
        ::unlinkat(m_folder.fd(), m_workingName.constData(), 0);
    m_workingName.clear();
}

} // namespace platform
