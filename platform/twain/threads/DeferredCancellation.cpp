// SANE backends that read in a thread of their own (sanei_thread) switch that
// thread to asynchronous cancellation and cancel it when a scan is cancelled.
// Asynchronous cancellation may strike inside any C library call: the test
// backend's reader, told by the closed pipe that its scan is gone, is usually
// in strerror then, which holds the locale lock for gettext; killed there it
// leaves the lock taken, and the exit handlers (p11-kit frees a locale) wait
// for it for ever. Killed in its start-up allocations it leaves the
// allocator's lock taken. This definition, exported by the executable, comes
// before the C library's in every library's lookup and keeps every thread at
// deferred cancellation: a reader still ends at its next cancellation point
// (its blocked write to the pipe), with every lock released.

#include <dlfcn.h>
#include <pthread.h>

extern "C" int pthread_setcanceltype(int iType, int* pOldType)
{
    using Fn = int (*)(int, int*);
    static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "pthread_setcanceltype"));
    if (!real)
        return 0;
    return real(iType == PTHREAD_CANCEL_ASYNCHRONOUS ? PTHREAD_CANCEL_DEFERRED : iType, pOldType);
}
