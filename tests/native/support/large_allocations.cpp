/*
 * Replaces the C allocation entry points with wrappers that refuse any request above a shared size
 * limit, counting each refusal and setting ENOMEM, and pass every other request to glibc's __libc_
 * functions. LargeAllocationsFail sets that limit and resets the counter when constructed and sets
 * the limit back to SIZE_MAX when destroyed. Under AddressSanitizer the wrappers are compiled out,
 * and Available reports false.
 */
#include "large_allocations.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "child_run.h"

// The C library's own allocator, under the names glibc gives it beside malloc and friends.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

#if defined(__SANITIZE_ADDRESS__)
#define TEVTEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TEVTEST_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

// SIZE_MAX means no size is refused; the guard lowers it while it lives.
std::size_t limit = SIZE_MAX;
std::size_t refused = 0;

// A size equal to the limit still succeeds; only larger ones are refused.
[[maybe_unused]] bool Refuse(std::size_t size) {
    if (size <= limit) return false;
    ++refused;
    errno = ENOMEM;
    return true;
}

}  // namespace

#if !defined(TEVTEST_ADDRESS_SANITIZER)

extern "C" {

void* malloc(std::size_t size) { return Refuse(size) ? nullptr : __libc_malloc(size); }

void* calloc(std::size_t count, std::size_t size) {
    // When count times size would overflow, the call goes straight to the library's calloc without
    // being compared with the limit or counted.
    if (size != 0 && count > SIZE_MAX / size) return __libc_calloc(count, size);
    return Refuse(count * size) ? nullptr : __libc_calloc(count, size);
}

// A refused realloc never reaches the library, so the old block stays as it was.
void* realloc(void* block, std::size_t size) { return Refuse(size) ? nullptr : __libc_realloc(block, size); }

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return Refuse(size) ? nullptr : __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
    // A refusal returns ENOMEM and leaves *result untouched.
    if (Refuse(size)) return ENOMEM;
    *result = __libc_memalign(alignment, size);
    return *result ? 0 : ENOMEM;
}

}  // extern "C"

#endif

namespace tevtest {

bool LargeAllocationsFail::Available() { return !UnderAddressSanitizer(); }

LargeAllocationsFail::LargeAllocationsFail(std::size_t largestThatSucceeds) {
    // The counter is reset so that Refused() covers only this guard's life.
    refused = 0;
    limit = largestThatSucceeds;
}

// Restores SIZE_MAX, not an earlier limit, so a guard made inside another lifts the outer limit
// when it ends.
LargeAllocationsFail::~LargeAllocationsFail() { limit = SIZE_MAX; }

std::size_t LargeAllocationsFail::Refused() const { return refused; }

}  // namespace tevtest
