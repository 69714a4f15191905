// Freed blocks are overwritten before they go back to the heap, so a use after
// free reads 0xDD bytes: a pointer read from a dead object points nowhere and a
// virtual call through it faults at once, instead of seeming to work.
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {
void Poison(void* p) {
    if (!p) return;
    std::memset(p, 0xDD, _msize(p));
    std::free(p);
}
} // namespace

// operator new of the runtime takes its blocks from malloc, so free takes them back.
void operator delete(void* p) noexcept { Poison(p); }
void operator delete[](void* p) noexcept { Poison(p); }
void operator delete(void* p, std::size_t) noexcept { Poison(p); }
void operator delete[](void* p, std::size_t) noexcept { Poison(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Poison(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Poison(p); }
