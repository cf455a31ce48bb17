/*
 * Finds system programs by name, runs them and relays what they print, and looks up mount points
 * in the mount table. Whether a user asked for the run decides if the environment may add program
 * folders. runRelayed() joins the program's output and error output in one pipe, copies it until
 * end of file, and only then collects the exit status, so the closing status line follows the
 * output it belongs to.
 */
#include "platform/proc/AdapterRun.h"

#include "platform/fs/FileDescriptor.h"
#include "platform/proc/CheckedProgram.h"
#include "platform/proc/Elevation.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform::AdapterRun {

namespace {

const QStringList kSystemFolders = QString::fromLatin1(Elevation::kSystemPath).split(u':');

// Writes all of the bytes; false when the output is gone.
bool writeOut(std::FILE* out, const char* bytes, size_t size)
{
    return std::fwrite(bytes, 1, size, out) == size && std::fflush(out) == 0;
}

} // namespace

QList<MountEntry> mountTable()
{
    return MountTable::read(Elevation::askedByUser() ? QStringLiteral("/proc/self/mountinfo") : QString());
}

// Paths are compared after cleanPath(), so "/mnt/a/" matches "/mnt/a"; symbolic links are not
// resolved. The result points into `table` and is valid only while that list lives unchanged.
const MountEntry* volumeAt(const QList<MountEntry>& table, const QString& path)
{
    if (!path.startsWith(u'/'))
        return nullptr;
    const QString clean = QDir::cleanPath(path);
    const MountEntry* found = nullptr;
    for (const MountEntry& e : table) {
        // No break here: a later entry for the same mount point has to replace an earlier one.
        if (QDir::cleanPath(e.mountPoint) == clean)
            found = &e;
    }
    return found;
}

QStringList programFolders()
{
    QStringList folders;
    // A run a user asked for takes neither the mount table nor the programs from the
    // environment, even when an elevation keeps it.
    if (!Elevation::askedByUser()) {
        for (const QString& folder :
             qEnvironmentVariable("VANTREL_TOOLS_PATH").split(u':', Qt::SkipEmptyParts)) {
            // A relative folder is skipped, as its meaning would depend on the current directory.
            if (folder.startsWith(u'/'))
                folders << folder;
        }
    }
    return folders + kSystemFolders;
}

QString findProgram(const QString& name)
{
    // A slash would let the name lead out of the listed folders.
    if (name.isEmpty() || name.contains(u'/'))
        return {};
    for (const QString& folder : programFolders()) {
        const QString candidate = folder + u'/' + name;
        struct stat st
        {};
        const QByteArray encoded = QFile::encodeName(candidate);
        // stat() follows symbolic links, so a link to an executable regular file is accepted,
        // while a folder is not, although it may carry the execute bit.
        if (::stat(encoded.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(encoded.constData(), X_OK) == 0)
            return candidate;
    }
    return {};
}

void say(const QString& line, std::FILE* out)
{
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    writeOut(out, bytes.constData(), size_t(bytes.size()));
}

Ending runRelayed(const QString& program, const QStringList& arguments, std::FILE* out)
{
    Ending ending;
    int ends[2] = {-1, -1};
    // Both ends close on exec, so that no program started meanwhile keeps a copy of the write end
    // and holds off end of file.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        say(QStringLiteral("could not start %1: %2")
                .arg(program, QString::fromLocal8Bit(std::strerror(errno))),
            out);
        return ending;
    }
    FileDescriptor readEnd(ends[0]);
    FileDescriptor writeEnd(ends[1]);

    std::vector<QByteArray> words;
    words.push_back(QFile::encodeName(program));
    for (const QString& argument : arguments)
        words.push_back(QFile::encodeName(argument));
    // These pointers lead into the buffers of `words`, which must therefore be complete before
    // they are taken and stay untouched until the program is started. The null pointer marks the
    // end of the list.
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    // Started from the descriptor it was checked through: nothing exchanged on its way
    // meanwhile runs as root.
    CheckedProgram checked = CheckedProgram::open(program);
    pid_t pid = -1;
    int startError = 0;
    if (checked.confirm()) {
        pid = checked.spawn(argv.data(), environ, -1, writeEnd.get(), writeEnd.get());
        // Saved at once, because closing the write end and printing may both change errno.
        startError = pid < 0 ? errno : 0;
    }
    // This process must give up its own write end before reading; otherwise read() would wait
    // forever after the program has ended.
    writeEnd = FileDescriptor();
    if (!checked.refusal().isEmpty()) {
        say(QStringLiteral("not started: %1").arg(checked.refusal()), out);
        return ending;
    }
    if (pid < 0) {
        say(QStringLiteral("could not start %1: %2")
                .arg(program, QString::fromLocal8Bit(std::strerror(startError))),
            out);
        return ending;
    }

    qsizetype relayed = 0;
    bool dropped = false;
    bool endsWithNewline = true;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // With 1,040,000 bytes relayed and 65,536 just read, 8,576 are still kept to reach
        // 1,048,576. After that this is 0 and the loop only drains the pipe, so the program does
        // not block on a full one.
        const qsizetype kept = std::min<qsizetype>(n, kMaximumRelayedOutput - relayed);
        if (kept > 0) {
            writeOut(out, buffer, size_t(kept));
            relayed += kept;
            endsWithNewline = buffer[kept - 1] == '\n';
        }
        dropped = dropped || kept < n;
    }
    // Closed before waiting: had reading stopped on an error, a program still writing would
    // otherwise block on the full pipe and waitpid() would never return.
    readEnd = FileDescriptor();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            // Marks a status that could not be collected; it is tested before the wait macros
            // below, which would misread it.
            status = -1;
            break;
        }
    }
    // Keeps the lines that follow from being joined to an unfinished last line. The flag starts
    // true, so a silent program causes no blank line.
    if (!endsWithNewline)
        writeOut(out, "\n", 1);
    if (dropped)
        say(QStringLiteral("(the rest of the output is left out)"), out);
    if (status != -1 && WIFEXITED(status)) {
        ending.kind = Ending::Kind::Exited;
        ending.exitStatus = WEXITSTATUS(status);
        say(QStringLiteral("exit status %1").arg(ending.exitStatus), out);
    } else {
        ending.kind = Ending::Kind::Crashed;
        say(status != -1 && WIFSIGNALED(status) ? QStringLiteral("ended by signal %1").arg(WTERMSIG(status))
                                                : QStringLiteral("ended without an exit status"),
            out);
    }
    return ending;
}

} // namespace platform::AdapterRun
