// file-actor: does file operations itself, so that their events name this process, then
// stays until its standard input ends (a daemon can still look it up meanwhile).
//   file-actor [create PATH | rename FROM TO | delete PATH | mkdir PATH | mkdirs PATH |
//               create-many FOLDER COUNT | rename-on PATH COUNT | say TEXT | wait |
//               spawn ARGV0]...
// "mkdirs" makes the folder and those above it. "create-many" creates COUNT empty files
// FOLDER/f0, f1, ...; "rename-on" creates PATH and renames it COUNT times, each time to a name
// it never had (PATH-1, PATH-2, ...), writing a "." to standard output after each thousand.
// "say" writes TEXT and a newline to standard output; "wait" reads a line of standard input.
// "spawn ARGV0" runs the rest of the operations in a child started with that argv[0], waits
// for it, and ends this one's list. Exit status 0 when every operation succeeded.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool createFile(const char* path)
{
    const int fd = ::open(path, O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, "x", 1) == 1;
    return ::close(fd) == 0 && written;
}

void say(const char* text)
{
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, text, std::strlen(text));
}

bool makeFolders(const std::string& path)
{
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/')
            continue;
        if (::mkdir(path.substr(0, at).c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// Empty files, opened for writing and closed: a volume holds many of them.
bool createMany(const std::string& folder, long count)
{
    for (long i = 0; i < count; ++i) {
        const int fd = ::open((folder + "/f" + std::to_string(i)).c_str(),
                              O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::close(fd) != 0)
            return false;
    }
    return true;
}

bool renameOn(const std::string& path, long count)
{
    if (!createFile(path.c_str()))
        return false;
    std::string from = path;
    for (long i = 1; i <= count; ++i) {
        std::string to = path + '-' + std::to_string(i);
        if (::rename(from.c_str(), to.c_str()) != 0)
            return false;
        from = std::move(to);
        if (i % 1000 == 0)
            say(".");
    }
    return true;
}

bool waitForLine()
{
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) == 1) {
        if (byte == '\n')
            return true;
    }
    return false;
}

void waitForEndOfInput()
{
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
}

} // namespace

int main(int argc, char** argv)
{
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string op = argv[i];
        const auto has = [&](int count) { return i + count < argc; };
        bool ok = false;
        if (op == "create" && has(1)) {
            ok = createFile(argv[++i]);
        } else if (op == "rename" && has(2)) {
            ok = ::rename(argv[i + 1], argv[i + 2]) == 0;
            i += 2;
        } else if (op == "delete" && has(1)) {
            ok = ::unlink(argv[++i]) == 0;
        } else if (op == "mkdir" && has(1)) {
            ok = ::mkdir(argv[++i], 0755) == 0;
        } else if (op == "mkdirs" && has(1)) {
            ok = makeFolders(argv[++i]);
        } else if (op == "create-many" && has(2)) {
            ok = createMany(argv[i + 1], std::atol(argv[i + 2]));
            i += 2;
        } else if (op == "rename-on" && has(2)) {
            ok = renameOn(argv[i + 1], std::atol(argv[i + 2]));
            i += 2;
        } else if (op == "say" && has(1)) {
            say(argv[++i]);
            say("\n");
            ok = true;
        } else if (op == "wait") {
            ok = waitForLine();
        } else if (op == "spawn" && has(1)) {
            std::vector<char*> child{argv[i + 1]};
            for (int j = i + 2; j < argc; ++j)
                child.push_back(argv[j]);
            child.push_back(nullptr);
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::execv("/proc/self/exe", child.data());
                ::_exit(127);
            }
            int childStatus = 0;
            ok = pid > 0 && ::waitpid(pid, &childStatus, 0) == pid && WIFEXITED(childStatus) &&
                 WEXITSTATUS(childStatus) == 0;
            if (!ok)
                status = 1;
            break;
        }
        if (!ok) {
            std::fprintf(stderr, "file-actor: %s failed: %s\n", op.c_str(), std::strerror(errno));
            status = 1;
        }
    }
    waitForEndOfInput();
    return status;
}
