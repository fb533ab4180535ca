// The C++ runtime's locks, as the runtime of mingw's win32 thread model declares them,
// made without a kernel object until two threads really meet at one.
//
// The runtime's own versions make a semaphore for every mutex they initialise, and the
// mutexes of its statics (the exception memory pool, the guard of function-local statics,
// the registry of unwind tables in the 32-bit build) are initialised while the DLL loads
// and never destroyed. A host that loads and unloads the plug-in with each page would
// lose those semaphores each time. Here a lock that nobody waits on, which is every lock
// of this single-threaded plug-in, never makes one; the first thread that has to wait
// makes it, once. Linked into the DLL only: these definitions take the place of libgcc's.
//
// One lock does not come through here: the 32-bit unwinder's registry of unwind tables
// (libgcc's too, linked in) makes its semaphore itself when the DLL's tables are
// registered at load. Its import of CreateSemaphoreW is bound below to a function that
// keeps what it made, for ReleaseRuntimeSemaphores to close at unload.
// The declarations as the runtime itself sees them: its configuration first (which keeps
// the Windows API out of the lock header), then the lock header, then the API for our use.
// clang-format off
#include <bits/c++config.h>
#include <bits/gthr.h>
#include <windows.h>
// clang-format on

#include "host/runtime_locks.h"

#include <algorithm>
#include <iterator>
#include <utility>

#ifndef __GTHR_W32_InterlockedCompareExchange
#error "the runtime of mingw's win32 thread model is needed here"
#endif

namespace {

// The semaphore of a lock, made by whichever thread needs it first.
HANDLE SemaphoreOf(void** slot) {
    if (void* existing = InterlockedCompareExchangePointer(slot, nullptr, nullptr)) return existing;
    HANDLE made = CreateSemaphoreA(nullptr, 0, 65535, nullptr);
    if (made == nullptr) return nullptr;
    if (void* earlier = InterlockedCompareExchangePointer(slot, made, nullptr)) {
        CloseHandle(made);
        return earlier;
    }
    return made;
}

bool WaitOn(void** slot) {
    HANDLE semaphore = SemaphoreOf(slot);
    return semaphore != nullptr && WaitForSingleObject(semaphore, INFINITE) == WAIT_OBJECT_0;
}

bool Wake(void** slot) {
    HANDLE semaphore = SemaphoreOf(slot);
    return semaphore != nullptr && ReleaseSemaphore(semaphore, 1, nullptr);
}

void Close(void** slot) {
    if (HANDLE semaphore = InterlockedExchangePointer(slot, nullptr)) CloseHandle(semaphore);
}

}  // namespace

extern "C" {

int __gthr_win32_once(__gthread_once_t* once, void (*function)(void)) {
    if (once == nullptr || function == nullptr) return EINVAL;
    if (!once->done) {
        if (InterlockedIncrement(&once->started) == 0) {
            function();
            once->done = TRUE;
        } else {
            while (!once->done) Sleep(0);
        }
    }
    return 0;
}

int __gthr_win32_key_create(__gthread_key_t* key, void (*destructor)(void*)) {
    const DWORD index = TlsAlloc();
    if (index == TLS_OUT_OF_INDEXES) return static_cast<int>(GetLastError());
    *key = index;
    return destructor != nullptr ? __mingwthr_key_dtor(index, destructor) : 0;
}

int __gthr_win32_key_delete(__gthread_key_t key) {
    return TlsFree(key) ? 0 : static_cast<int>(GetLastError());
}

void* __gthr_win32_getspecific(__gthread_key_t key) {
    const DWORD error = GetLastError();  // TlsGetValue clears it; callers may still want it
    void* value = TlsGetValue(key);
    SetLastError(error);
    return value;
}

int __gthr_win32_setspecific(__gthread_key_t key, const void* value) {
    return TlsSetValue(key, const_cast<void*>(value)) ? 0 : static_cast<int>(GetLastError());
}

// counter: -1 free, 0 held, n > 0 held with n threads waiting.
void __gthr_win32_mutex_init_function(__gthread_mutex_t* mutex) {
    mutex->counter = -1;
    mutex->sema = nullptr;
}

void __gthr_win32_mutex_destroy(__gthread_mutex_t* mutex) { Close(&mutex->sema); }

int __gthr_win32_mutex_lock(__gthread_mutex_t* mutex) {
    if (InterlockedIncrement(&mutex->counter) == 0 || WaitOn(&mutex->sema)) return 0;
    InterlockedDecrement(&mutex->counter);
    return 1;
}

int __gthr_win32_mutex_trylock(__gthread_mutex_t* mutex) {
    return InterlockedCompareExchange(&mutex->counter, 0, -1) < 0 ? 0 : 1;
}

int __gthr_win32_mutex_unlock(__gthread_mutex_t* mutex) {
    if (InterlockedDecrement(&mutex->counter) >= 0) return Wake(&mutex->sema) ? 0 : 1;
    return 0;
}

void __gthr_win32_recursive_mutex_init_function(__gthread_recursive_mutex_t* mutex) {
    mutex->counter = -1;
    mutex->depth = 0;
    mutex->owner = 0;
    mutex->sema = nullptr;
}

int __gthr_win32_recursive_mutex_destroy(__gthread_recursive_mutex_t* mutex) {
    Close(&mutex->sema);
    return 0;
}

int __gthr_win32_recursive_mutex_lock(__gthread_recursive_mutex_t* mutex) {
    const DWORD me = GetCurrentThreadId();
    if (InterlockedIncrement(&mutex->counter) == 0) {
        mutex->depth = 1;
        mutex->owner = me;
    } else if (mutex->owner == me) {
        InterlockedDecrement(&mutex->counter);
        ++mutex->depth;
    } else if (WaitOn(&mutex->sema)) {
        mutex->depth = 1;
        mutex->owner = me;
    } else {
        InterlockedDecrement(&mutex->counter);
        return 1;
    }
    return 0;
}

int __gthr_win32_recursive_mutex_trylock(__gthread_recursive_mutex_t* mutex) {
    const DWORD me = GetCurrentThreadId();
    if (InterlockedCompareExchange(&mutex->counter, 0, -1) < 0) {
        mutex->depth = 1;
        mutex->owner = me;
    } else if (mutex->owner == me) {
        ++mutex->depth;
    } else {
        return 1;
    }
    return 0;
}

int __gthr_win32_recursive_mutex_unlock(__gthread_recursive_mutex_t* mutex) {
    if (--mutex->depth == 0) {
        mutex->owner = 0;
        if (InterlockedDecrement(&mutex->counter) >= 0) return Wake(&mutex->sema) ? 0 : 1;
    }
    return 0;
}

}  // extern "C"

#if defined(__i386__)

namespace {

// The semaphores the unwinder made, at most a few (one for each of its locks).
HANDLE unwinderSemaphores[4];
LONG unwinderSemaphoreCount = 0;

HANDLE WINAPI KeptCreateSemaphoreW(LPSECURITY_ATTRIBUTES security, LONG initial, LONG maximum, LPCWSTR name) {
    HANDLE made = name == nullptr ? CreateSemaphoreA(security, initial, maximum, nullptr) : nullptr;
    if (made == nullptr) return nullptr;
    const LONG slot = InterlockedIncrement(&unwinderSemaphoreCount) - 1;
    if (slot < static_cast<LONG>(std::size(unwinderSemaphores))) unwinderSemaphores[slot] = made;
    return made;
}

}  // namespace

// The import slot the unwinder calls through, bound here instead of to the system's.
extern "C" decltype(&KeptCreateSemaphoreW) unwinderCreateSemaphore __asm__("__imp__CreateSemaphoreW@16");
decltype(&KeptCreateSemaphoreW) unwinderCreateSemaphore = &KeptCreateSemaphoreW;

void tevpng::host::ReleaseRuntimeSemaphores() {
    // The unwinder's lock is taken once more after this, as the DLL's tables are removed,
    // by the only thread left in our code: uncontended, it never touches its semaphore.
    const LONG count = std::min<LONG>(InterlockedExchange(&unwinderSemaphoreCount, 0),
                                      static_cast<LONG>(std::size(unwinderSemaphores)));
    for (LONG i = 0; i < count; ++i) CloseHandle(std::exchange(unwinderSemaphores[i], nullptr));
}

#else

// The 64-bit runtime unwinds through the system's tables: nothing is made at load.
void tevpng::host::ReleaseRuntimeSemaphores() {}

#endif
