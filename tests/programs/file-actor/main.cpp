// file-actor: does file operations itself, so that their events name this process, then
// stays until its standard input ends (a daemon can still look it up meanwhile).
//   file-actor [create PATH | rename FROM TO | delete PATH | mkdir PATH | spawn ARGV0]...
// "spawn ARGV0" runs the rest of the operations in a child started with that argv[0], waits
// for it, and ends this one's list. Exit status 0 when every operation succeeded.
#include <cerrno>
#include <cstdio>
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
