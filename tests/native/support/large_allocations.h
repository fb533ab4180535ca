#pragma once
// Makes large allocations fail, as they do in a 32-bit host whose free address space is in
// pieces: every malloc, calloc, realloc and operator new of more than a given size returns
// null (or throws) while a LargeAllocationsFail lives, smaller ones go through. Not
// available under AddressSanitizer, which owns the allocator itself.

#include <cstddef>

namespace tevtest {

class LargeAllocationsFail {
public:
    explicit LargeAllocationsFail(std::size_t largestThatSucceeds);
    ~LargeAllocationsFail();
    LargeAllocationsFail(const LargeAllocationsFail&) = delete;
    LargeAllocationsFail& operator=(const LargeAllocationsFail&) = delete;

    // Whether this build can make allocations fail (not under AddressSanitizer).
    static bool Available();
    // How many allocations failed while it lived.
    std::size_t Refused() const;
};

}  // namespace tevtest
