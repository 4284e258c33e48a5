#include "platform/reserved_memory.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace cgreel::platform {

#if defined(_WIN32)
namespace {

// Windows backs a reservation in steps of this size, so that a block that
// grows a little at a time does not call the system every time.
constexpr std::size_t commit_step = std::size_t{1} << 20;

}  // namespace
#endif

bool reserve_memory(ReservedMemory& memory, std::size_t capacity) {
    memory = {nullptr, 0, 0};
#if defined(_WIN32)
    void* base = VirtualAlloc(nullptr, capacity, MEM_RESERVE, PAGE_NOACCESS);
    if (base == nullptr) return false;
    memory = {static_cast<std::uint8_t*>(base), capacity, 0};
#else
    // Pages of an anonymous mapping take memory only when first written.
    void* base = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) return false;
    memory = {static_cast<std::uint8_t*>(base), capacity, capacity};
#endif
    return true;
}

bool commit_memory(ReservedMemory& memory, std::size_t bytes) {
    if (memory.base == nullptr || bytes > memory.capacity) return false;
    if (bytes <= memory.committed) return true;
#if defined(_WIN32)
    std::size_t wanted = (bytes + commit_step - 1) / commit_step * commit_step;
    if (wanted > memory.capacity) wanted = memory.capacity;
    if (VirtualAlloc(memory.base + memory.committed, wanted - memory.committed, MEM_COMMIT, PAGE_READWRITE) ==
        nullptr) {
        return false;
    }
    memory.committed = wanted;
    return true;
#else
    return false;
#endif
}

void release_memory(ReservedMemory& memory) {
    if (memory.base == nullptr) return;
#if defined(_WIN32)
    VirtualFree(memory.base, 0, MEM_RELEASE);
#else
    munmap(memory.base, memory.capacity);
#endif
    memory = {nullptr, 0, 0};
}

}  // namespace cgreel::platform
