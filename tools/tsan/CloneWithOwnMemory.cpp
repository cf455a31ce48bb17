// Linked into every program of the ThreadSanitizer build only (tools/test --tsan).
//
// QProcess starts programs with clone(CLONE_VM | CLONE_VFORK): the child runs in the
// parent's memory until it execs, and the sanitizer's bookkeeping that the child does
// meanwhile lands in the parent's thread state, which is left broken (its locks are no
// longer seen, so every later report is noise). Here a program's own clone() comes first
// and drops the shared memory: the child gets a copy, as with fork(), and the sanitizer
// handles it as the fork it then is. What the child does before exec is unchanged.
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    va_list rest;
    va_start(rest, arg);
    pid_t* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    pid_t* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const auto next = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    if ((flags & CLONE_VM) && (flags & CLONE_VFORK))
        flags &= ~(CLONE_VM | CLONE_VFORK);
    return next(fn, stack, flags, arg, parentTid, tls, childTid);
}
