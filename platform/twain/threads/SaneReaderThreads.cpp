// SANE backends that read in a thread of their own (sanei_thread) were written
// for a reader process of their own, and their reader changes process-wide
// state. These definitions, exported by the executable, come before the C
// library's in every library's lookup and keep that state the program's:
//
// - The reader switches itself to asynchronous cancellation and is cancelled
//   when its scan is. Asynchronous cancellation may strike inside any C
//   library call: the test backend's reader, told by the closed pipe that its
//   scan is gone, is usually in strerror then, which holds the locale lock for
//   gettext; killed there it leaves the lock taken, and the exit handlers
//   (p11-kit frees a locale) wait for it for ever. Killed in its start-up
//   allocations it leaves the allocator's lock taken. Every thread stays at
//   deferred cancellation: a reader still ends at its next cancellation point
//   (its blocked write to the pipe), with every lock released.
// - The reader sets SIGTERM back to its default action, for its own process;
//   in a thread that is the program's, whose SIGTERM ends the session and
//   saves the settings. Only the main thread changes SIGTERM's action.

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

extern "C" int pthread_setcanceltype(int iType, int* pOldType)
{
    using Fn = int (*)(int, int*);
    static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "pthread_setcanceltype"));
    if (!real)
        return 0;
    return real(iType == PTHREAD_CANCEL_ASYNCHRONOUS ? PTHREAD_CANCEL_DEFERRED : iType, pOldType);
}

extern "C" int sigaction(int iSignal, const struct sigaction* pAction, struct sigaction* pOld)
{
    using Fn = int (*)(int, const struct sigaction*, struct sigaction*);
    static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "sigaction"));
    if (!real)
        return -1;
    if (iSignal == SIGTERM && pAction && ::gettid() != ::getpid())
        return real(iSignal, nullptr, pOld);
    return real(iSignal, pAction, pOld);
}
