// Address space set aside once and backed by memory only as far as it is
// used, so that a working set sized for the largest picture costs what the
// pictures of a run really take.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cgreel::platform {

struct ReservedMemory {
    std::uint8_t* base;  // null until reserved
    std::size_t capacity;
    std::size_t committed;  // the first bytes that may be used
};

// False when the system has no address space to give.
bool reserve_memory(ReservedMemory& memory, std::size_t capacity);

// Makes the first bytes of the reservation usable; false when they pass its
// end or the system cannot back them.
bool commit_memory(ReservedMemory& memory, std::size_t bytes);

void release_memory(ReservedMemory& memory);

}  // namespace cgreel::platform
