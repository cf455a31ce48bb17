#pragma once

#include "platform/fs/FileDescriptor.h"

#include <QString>

#include <functional>

#include <sys/types.h>

namespace platform {

// A program that a root process starts, opened once, checked, and started from the
// descriptor that was checked.
//
// Checked by path and then started by path, a program can be exchanged between the two
// by anyone who may write to a folder on its way. Here the program is opened once (its
// folders reached under PathResolver's rule, no link at its own place), and it must be a
// regular file that a trusted owner owns and nobody else may write, in a folder that
// passes TrustedPlaces::folderChainRefusal(): no folder from "/" down to it lets anyone
// else replace it. A link at the program's place is refused, or (where the caller allows
// it: system programs such as /usr/sbin/rmmod -> /bin/kmod) followed when a trusted owner
// owns it and its own folders pass the same check. A script ("#!") names its interpreter
// by an absolute path, and the interpreter passes the same checks (the kernel opens it by
// that path, which nobody else can redirect once checked); an interpreter that is a
// script itself is refused. The process started is the one behind the descriptor
// (execveat), never what a path leads to by then.
class CheckedProgram
{
public:
    CheckedProgram() = default;
    CheckedProgram(CheckedProgram&&) noexcept = default;
    CheckedProgram& operator=(CheckedProgram&&) noexcept = default;

    // What a link at the program's own place means.
    enum class LinkAtItsPlace
    {
        Refused,         // a job's program: the one named, never another
        TrustedFollowed, // a system program: a trusted owner's link is followed
    };

    // Opens and checks the program at the absolute path. `what` names it in a refusal
    // ("the program"), followed by its path.
    static CheckedProgram open(const QString& path, LinkAtItsPlace link = LinkAtItsPlace::TrustedFollowed,
                               const QString& what = QStringLiteral("the program"));

    // True when the program was opened and passed every check.
    bool isValid() const { return m_file.isValid() && m_refusal.isEmpty(); }
    // Why the program may not run, in a sentence naming the program or the folder that
    // fails; empty when it may.
    const QString& refusal() const { return m_refusal; }
    const QString& path() const { return m_path; }

    // Called right before the start: runs the test hook, then checks that the path still
    // leads to the program that was checked. False (with a refusal, and nothing left to
    // start) when it does not: whatever took its place was never checked.
    bool confirm();

    // In a forked child only (it makes system calls and nothing else): replaces the child
    // with the checked program. A script keeps the descriptor open for its interpreter,
    // which reads it as /dev/fd/N; anything else keeps it close-on-exec. Answers the errno
    // when the start fails.
    int execute(char* const argv[], char* const envp[]) const;

    // Starts the program in a child process with argv and envp, its standard input,
    // output and error on the given descriptors (-1: the null device), every other
    // descriptor closed and SIGPIPE at its default. Answers the child's pid, or -1 with
    // errno telling why (EPERM when the program is not valid).
    pid_t spawn(char* const argv[], char* const envp[], int in = -1, int out = -1, int err = -1) const;

    // Tests: a step run between every check and start (by confirm()), so that a test can
    // exchange the program there. Empty: none.
    static void setBeforeStartHookForTesting(std::function<void(const QString& path)> hook);

private:
    FileDescriptor m_file;
    QString m_path;
    QString m_refusal;
    LinkAtItsPlace m_link = LinkAtItsPlace::TrustedFollowed;
    bool m_script = false;
};

} // namespace platform
