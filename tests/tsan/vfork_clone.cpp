// QProcess starts a child with clone(CLONE_VM | CLONE_VFORK): until it execs,
// the child runs on the parent's memory, with the parent's thread state.
// ThreadSanitizer's clone interceptor takes every clone for a fork and sets
// up that state for the child, which here is the parent's: afterwards the
// thread that started the child has its locks and atomics unseen (every hand-off
// from it a false race) or all its accesses unseen (real races missed).
// Such clones reach the interceptor as forks, the child on its own copy of
// memory, as ThreadSanitizer does with vfork() itself. Linked into every
// executable of the thread check.

#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...) noexcept {
    // The optional arguments, as the system call takes them (unused ones are
    // ignored by the kernel unless a flag asks for them).
    va_list more;
    va_start(more, arg);
    pid_t* const parent_tid = va_arg(more, pid_t*);
    void* const tls = va_arg(more, void*);
    pid_t* const child_tid = va_arg(more, pid_t*);
    va_end(more);
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    // The thread checker's interceptor, next in line after the executable.
    static const auto next = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    if ((flags & CLONE_VM) != 0 && (flags & CLONE_THREAD) == 0) flags &= ~(CLONE_VM | CLONE_VFORK);
    return next(fn, stack, flags, arg, parent_tid, tls, child_tid);
}
