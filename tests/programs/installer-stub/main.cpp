// A stand-in for the logging service's installer, for tests of whoever starts it.
//
// Records what it was started with into a file of its own in the folder named by
// VANTREL_INSTALLER_STUB_RECORDS (nothing when unset), then exits 0. The file,
// "<pid>.record", appears whole (written under another name, then renamed); one line per
// fact, a name and a value separated by a tab:
//   argv     each argument, in order
//   uid      real, effective and saved uid;  gid  the same for the group
//   groups   the supplementary groups, space-separated
//   cwd      the working folder
//   env      each "NAME=VALUE" of the environment
//   fd       each open descriptor (besides the one that lists them)
//   sigblk, sigign   the blocked and the ignored signals, as /proc/self/status shows them
//
// It links nothing but the C++ library: it is copied into fixtures that another user
// runs, where no library of the system is to be found.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <grp.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string statusLine(const std::string& name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name + ":", 0) == 0) {
            const std::size_t value = line.find_first_not_of(" \t", name.size() + 1);
            return value == std::string::npos ? std::string() : line.substr(value);
        }
    }
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    const char* folder = std::getenv("VANTREL_INSTALLER_STUB_RECORDS");
    if (!folder || !*folder)
        return 0;

    std::ostringstream record;
    for (int i = 0; i < argc; ++i)
        record << "argv\t" << argv[i] << '\n';

    uid_t ruid, euid, suid;
    gid_t rgid, egid, sgid;
    getresuid(&ruid, &euid, &suid);
    getresgid(&rgid, &egid, &sgid);
    record << "uid\t" << ruid << ' ' << euid << ' ' << suid << '\n';
    record << "gid\t" << rgid << ' ' << egid << ' ' << sgid << '\n';

    std::vector<gid_t> groups(size_t(std::max(0, getgroups(0, nullptr))));
    groups.resize(size_t(std::max(0, getgroups(int(groups.size()), groups.data()))));
    record << "groups\t";
    for (std::size_t i = 0; i < groups.size(); ++i)
        record << (i ? " " : "") << groups[i];
    record << '\n';

    std::vector<char> cwd(4096);
    record << "cwd\t" << (getcwd(cwd.data(), cwd.size()) ? cwd.data() : "") << '\n';

    for (char** entry = environ; entry && *entry; ++entry)
        record << "env\t" << *entry << '\n';

    if (DIR* fds = opendir("/proc/self/fd")) {
        const int own = dirfd(fds);
        while (const dirent* entry = readdir(fds)) {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && std::stoi(name) != own)
                record << "fd\t" << name << '\n';
        }
        closedir(fds);
    }
    record << "sigblk\t" << statusLine("SigBlk") << '\n';
    record << "sigign\t" << statusLine("SigIgn") << '\n';

    const std::string path = std::string(folder) + '/' + std::to_string(getpid()) + ".record";
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial);
        out << record.str();
        if (!out)
            return 1;
    }
    return std::rename(partial.c_str(), path.c_str()) == 0 ? 0 : 1;
}
