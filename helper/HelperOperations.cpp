#include "helper/HelperOperations.h"

#include "platform/fs/DirectoryWalker.h"
#include "platform/fs/FileDescriptor.h"
#include "platform/fs/FileOperations.h"
#include "platform/fs/PathResolver.h"
#include "platform/fs/Trash.h"
#include "platform/plist/KeyedArchive.h"
#include "platform/proc/CheckedProgram.h"
#include "platform/proc/Launcher.h"
#include "platform/proc/ToolPaths.h"
#include "platform/proc/UserDatabase.h"
#include "platform/system/DomainFolders.h"
#include "platform/system/OwnFolders.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace helper {

std::atomic<bool> interrupted{false};

namespace {

namespace FileOperations = platform::FileOperations;

constexpr char kModuleUnloadTool[] = "/usr/sbin/rmmod";
// The longest number an owner or group may be written as (uid_t holds ten digits).
constexpr qsizetype kMaxIdDigits = 10;
// Four octal digits reach 07777, every permission and set-id bit.
constexpr qsizetype kMaxModeDigits = 4;

// Runs the program with the arguments, its standard input, output and error on
// /dev/null unless stdinFd is given, and a default SIGPIPE. The program is opened once,
// checked (CheckedProgram) and started from that descriptor; a refused one is not started
// and the reason goes to standard error. Answers the child's pid or -1.
pid_t spawn(const char* command, const char* program, const std::vector<const char*>& arguments,
            int stdinFd = -1)
{
    std::vector<char*> argv;
    for (const char* argument : arguments)
        argv.push_back(const_cast<char*>(argument));
    argv.push_back(nullptr);
    platform::CheckedProgram checked = platform::CheckedProgram::open(QFile::decodeName(program));
    if (!checked.confirm()) {
        std::fprintf(stderr, "VantrelCoreHelper: %s: not started: %s\n", command,
                     checked.refusal().toLocal8Bit().constData());
        return -1;
    }
    return checked.spawn(argv.data(), environ, stdinFd);
}

bool exitedWithZero(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

bool itemExistsAtPath(const char* path)
{
    return FileOperations::itemExists(QByteArray(path));
}

bool moveItemToTrash(const char* path)
{
    return platform::moveToTrash(QByteArray(path), platform::TrashOwner::invokingUser()) == 0;
}

bool removeItemAtPath(const char* path)
{
    return FileOperations::removeItem(QByteArray(path)) == 0;
}

bool createDirectoryAtPath(const char* path)
{
    return FileOperations::createDirectory(QByteArray(path)) == 0;
}

bool copyItemToPath(const char* source, const char* destination)
{
    return FileOperations::copyItem(QByteArray(source), QByteArray(destination), &interrupted) == 0;
}

bool runLaunchctl(const char* verb, const char* propertyListPath)
{
    // The job runs as root in every sense, whoever started this run.
    if (::setuid(0) != 0)
        return false;
    const QString path = QFile::decodeName(propertyListPath);
    QString refusal;
    bool done = false;
    if (std::strcmp(verb, "load") == 0)
        done = platform::Launcher::load(path, &refusal);
    else if (std::strcmp(verb, "unload") == 0)
        done = platform::Launcher::unload(path, platform::Launcher::kStopTimeout, &refusal);
    // A job refused for its file or its program says why: whoever asked sees it.
    if (!refusal.isEmpty())
        std::fprintf(stderr, "VantrelCoreHelper: job not %sed: %s\n", verb,
                     refusal.toLocal8Bit().constData());
    return done;
}

bool moveEarlierDaemonInstallation()
{
    QString why;
    const bool moved = platform::moveServiceOutOfLibrary(&why);
    if (!moved)
        std::fprintf(stderr, "VantrelCoreHelper: %s\n", why.toLocal8Bit().constData());
    return moved;
}

bool unloadKernelExtension(const char* identifier)
{
    const QByteArray tool = QFile::encodeName(platform::systemPath(QString::fromLatin1(kModuleUnloadTool)));
    // "--" keeps a name that starts with "-" from being read as an option.
    const pid_t pid = spawn("--ukext", tool.constData(), {tool.constData(), "--", identifier});
    return pid > 0 && exitedWithZero(pid);
}

bool runBashScript(const char* script)
{
    if (::setgid(0) != 0 || ::setuid(0) != 0)
        return false;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    platform::FileDescriptor readEnd(fds[0]);
    platform::FileDescriptor writeEnd(fds[1]);
    const QByteArray bash = QFile::encodeName(platform::toolPath(platform::Tool::Bash));
    const pid_t pid = spawn("--bash", bash.constData(), {bash.constData()}, readEnd.get());
    readEnd.reset();
    if (pid <= 0)
        return false;
    // A shell that ends before reading everything closes the pipe: that ends the
    // writing (SIGPIPE is ignored in this process), not the run.
    platform::writeFully(writeEnd.get(), script, std::strlen(script));
    writeEnd.reset();
    return exitedWithZero(pid);
}

namespace {

// A file root creates gets kNewFileMode exactly: under the caller's umask 000 it would
// otherwise be everyone's to write.
int touchWithFixedMode(const char* path, FileOperations::Touch touch)
{
    const mode_t callersMask = ::umask(0);
    const int error = FileOperations::touchFile(QByteArray(path), touch, mode_t(kNewFileMode));
    ::umask(callersMask);
    return error;
}

} // namespace

bool touchFileAtPath(const char* path)
{
    return touchWithFixedMode(path, FileOperations::Touch::CreateOrTruncate) == 0;
}

bool createFileAtPath(const char* path)
{
    return touchWithFixedMode(path, FileOperations::Touch::CreateOnly) == 0;
}

namespace {

bool refuse(const char* command, const char* why, const char* text)
{
    std::fprintf(stderr, "VantrelCoreHelper: %s: %s: '%s'\n", command, why, text);
    return false;
}

bool failed(const char* command, const QByteArray& path, int error)
{
    std::fprintf(stderr, "VantrelCoreHelper: %s: %s: %s\n", command, path.constData(), std::strerror(error));
    return false;
}

// The number one to maxDigits digits of the base (at most ten) write; nothing for any
// other text (no sign, no blanks).
std::optional<quint64> digitsValue(const QByteArray& text, int base, qsizetype maxDigits)
{
    if (text.isEmpty() || text.size() > maxDigits)
        return std::nullopt;
    quint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c >= '0' + base)
            return std::nullopt;
        value = value * quint64(base) + quint64(c - '0');
    }
    return value;
}

// A user or group id written in decimal; nothing for any other text, and for -1, which
// fchownat reads as "unchanged".
std::optional<unsigned> decimalId(const QByteArray& text)
{
    const std::optional<quint64> value = digitsValue(text, 10, kMaxIdDigits);
    if (!value || *value >= std::numeric_limits<uid_t>::max())
        return std::nullopt;
    return unsigned(*value);
}

std::optional<uid_t> userId(const QByteArray& text)
{
    if (const auto number = decimalId(text))
        return uid_t(*number);
    if (const auto user = platform::UserDatabase::userNamed(text))
        return user->uid;
    return std::nullopt;
}

std::optional<gid_t> groupId(const QByteArray& text)
{
    if (const auto number = decimalId(text))
        return gid_t(*number);
    const QString name = QString::fromUtf8(text);
    if (name.toUtf8() != text)
        return std::nullopt;
    return platform::groupIdForName(name);
}

// The permissions that one to four octal digits give.
std::optional<mode_t> octalMode(const QByteArray& text)
{
    const std::optional<quint64> value = digitsValue(text, 8, kMaxModeDigits);
    return value ? std::optional<mode_t>(mode_t(*value)) : std::nullopt;
}

// Opens the item at the path itself (O_PATH, a link at the place not followed), its
// folder reached through PathResolver. Answers 0 or the errno.
int openItem(const QByteArray& path, platform::FileDescriptor& item)
{
    platform::PathResolver::Location place;
    if (const int error = platform::PathResolver::locate(path, place))
        return error;
    if (place.name == "." || place.name == "..")
        return EINVAL;
    item.reset(::openat(place.folder.get(), place.name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    return item ? 0 : errno;
}

QByteArray nativePath(const platform::WalkEntry& entry)
{
    return QByteArray(entry.nativePath().data(), qsizetype(entry.nativePath().size()));
}

// Opens the item an absolute path names, as openItem does; says why not on standard error.
bool openNamedItem(const char* command, const char* path, platform::FileDescriptor& item)
{
    if (path[0] != '/')
        return refuse(command, "the path is not absolute", path);
    if (const int error = openItem(QByteArray(path), item))
        return failed(command, QByteArray(path), error);
    return true;
}

} // namespace

bool changeOwnerAtPath(const char* owner, const char* path, bool recursive)
{
    constexpr char kCommand[] = "--chown";
    const QByteArray text(owner);
    const qsizetype colon = text.indexOf(':');
    const std::optional<uid_t> uid = userId(colon < 0 ? text : text.left(colon));
    if (!uid)
        return refuse(kCommand, "not a user", owner);
    gid_t gid = gid_t(-1); // "unchanged"
    if (colon >= 0) {
        const std::optional<gid_t> group = groupId(text.mid(colon + 1));
        if (!group)
            return refuse(kCommand, "not a group", owner);
        gid = *group;
    }
    const QByteArray itemPath(path);
    platform::FileDescriptor item;
    if (!openNamedItem(kCommand, path, item))
        return false;
    if (::fchownat(item.get(), "", *uid, gid, AT_EMPTY_PATH) != 0)
        return failed(kCommand, itemPath, errno);
    struct stat status;
    if (!recursive || ::fstat(item.get(), &status) != 0 || !S_ISDIR(status.st_mode))
        return true;

    // Each entry as (its open folder, its name), never its path; links stay links.
    bool everyOne = true;
    platform::DirectoryWalker::walkAt(
        item.get(), itemPath, {},
        [&](const platform::WalkEntry& entry) {
            if (::fchownat(entry.parentFd(), entry.nativeName().data(), *uid, gid, AT_SYMLINK_NOFOLLOW) !=
                0) {
                const int error = errno;
                everyOne = failed(kCommand, nativePath(entry), error);
            }
            return platform::WalkAction::Continue;
        },
        {},
        [&](const platform::WalkEntry& folder, int error) {
            everyOne = failed(kCommand, nativePath(folder), error);
            return platform::WalkAction::Continue;
        });
    return everyOne;
}

bool changeModeAtPath(const char* mode, const char* path)
{
    constexpr char kCommand[] = "--chmod";
    const std::optional<mode_t> permissions = octalMode(QByteArray(mode));
    if (!permissions)
        return refuse(kCommand, "not an octal mode", mode);
    const QByteArray itemPath(path);
    platform::FileDescriptor item;
    if (!openNamedItem(kCommand, path, item))
        return false;
    struct stat status;
    if (::fstat(item.get(), &status) != 0)
        return failed(kCommand, itemPath, errno);
    if (S_ISLNK(status.st_mode))
        return failed(kCommand, itemPath, ELOOP);
    // The descriptor's own name in /proc leads to the very item opened, whatever lies at
    // the path by now; chmod has no form that takes an O_PATH descriptor on this kernel.
    char opened[64];
    std::snprintf(opened, sizeof opened, "/proc/self/fd/%d", item.get());
    if (::chmod(opened, *permissions) != 0)
        return failed(kCommand, itemPath, errno);
    return true;
}

namespace {

// A keyed archive of {file URL of each entry: its size}, entries in name order. Names
// that are not valid UTF-8 cannot become URLs and are left out (the walker skips them).
QByteArray listingArchive(const QByteArray& folder)
{
    // Entries are named by absolute URLs, whatever form the folder was given in; the
    // folder is opened by that absolute path too (root resolves no relative one).
    QByteArray absolute = folder;
    if (!absolute.startsWith('/'))
        absolute.prepend(QFile::encodeName(QDir::currentPath()) + '/');
    const QByteArray base = absolute.endsWith('/') ? absolute : absolute + '/';
    platform::KeyedArchive::Dictionary listing;
    platform::FileDescriptor opened;
    if (platform::PathResolver::openFolder(absolute, opened) == 0) {
        platform::DirectoryWalker::Options oneLevel;
        oneLevel.maxDepth = 1;
        platform::DirectoryWalker::walkAt(opened.get(), {}, oneLevel, [&](const platform::WalkEntry& entry) {
            const QByteArray name(entry.nativeName().data(), qsizetype(entry.nativeName().size()));
            const QString path = QString::fromUtf8(base + name);
            if (QFile::encodeName(path) == base + name) // a folder path that is no text names nothing
                listing.entries.append(
                    {QUrl::fromLocalFile(path),
                     QVariant::fromValue<quint64>(FileOperations::itemSizeAt(entry.parentFd(), name))});
            return platform::WalkAction::Continue;
        });
    }
    return platform::KeyedArchive::archivedData(QVariant::fromValue(listing));
}

} // namespace

bool printDirectoryListing(const char* folder)
{
    const QByteArray text = listingArchive(QByteArray(folder)).toBase64();
    const bool written = std::fwrite(text.constData(), 1, size_t(text.size()), stdout) == size_t(text.size());
    return std::fflush(stdout) == 0 && written;
}

} // namespace helper
