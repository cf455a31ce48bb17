#include "HelperOperations.h"

#include "platform/fs/DirectoryWalker.h"
#include "platform/fs/FileDescriptor.h"
#include "platform/fs/FileOperations.h"
#include "platform/fs/PathResolver.h"
#include "platform/fs/Trash.h"
#include "platform/plist/KeyedArchive.h"
#include "platform/proc/Launcher.h"
#include "platform/proc/ToolPaths.h"
#include "platform/system/DomainFolders.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace helper {

std::atomic<bool> interrupted{false};

namespace {

namespace FileOperations = platform::FileOperations;

constexpr char kModuleUnloadTool[] = "/usr/sbin/rmmod";
constexpr mode_t kTouchPermissions = 0777;

// Runs the program with the arguments, its standard input, output and error on
// /dev/null unless stdinFd is given, and a default SIGPIPE. Answers the child's pid or -1.
pid_t spawn(const char* program, const std::vector<const char*>& arguments, int stdinFd = -1)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    if (stdinFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdinFd, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv;
    for (const char* argument : arguments)
        argv.push_back(const_cast<char*>(argument));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program, &actions, &attributes, argv.data(), environ) != 0)
        pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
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

bool unloadKernelExtension(const char* identifier)
{
    const QByteArray tool = QFile::encodeName(platform::systemPath(QString::fromLatin1(kModuleUnloadTool)));
    // "--" keeps a name that starts with "-" from being read as an option.
    const pid_t pid = spawn(tool.constData(), {tool.constData(), "--", identifier});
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
    const pid_t pid = spawn(bash.constData(), {bash.constData()}, readEnd.get());
    readEnd.reset();
    if (pid <= 0)
        return false;
    // A shell that ends before reading everything closes the pipe: that ends the
    // writing (SIGPIPE is ignored in this process), not the run.
    platform::writeFully(writeEnd.get(), script, std::strlen(script));
    writeEnd.reset();
    return exitedWithZero(pid);
}

bool touchFileAtPath(const char* path)
{
    return FileOperations::touchFile(QByteArray(path), FileOperations::Touch::CreateOrTruncate,
                                     kTouchPermissions) == 0;
}

bool createFileAtPath(const char* path)
{
    return FileOperations::touchFile(QByteArray(path), FileOperations::Touch::CreateOnly,
                                     kTouchPermissions) == 0;
}

namespace {

// A keyed archive of {file URL of each entry: its size}, entries in name order. Names
// that are not valid UTF-8 cannot become URLs and are left out (the walker skips them).
QByteArray listingArchive(const QByteArray& folder)
{
    // Entries are named by absolute URLs, whatever form the folder was given in.
    QByteArray base = folder.endsWith('/') ? folder : folder + '/';
    if (!base.startsWith('/'))
        base.prepend(QFile::encodeName(QDir::currentPath()) + '/');
    platform::KeyedArchive::Dictionary listing;
    platform::FileDescriptor opened;
    if (platform::PathResolver::openFolder(folder, opened) == 0) {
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
