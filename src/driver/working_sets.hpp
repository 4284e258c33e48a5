// A command's working sets, far too large for the stack: made on the heap
// once, when the command line has been read, and owned by the driver until
// the command ends.
#pragma once

#include <memory>
#include <new>

#include "platform/console.hpp"

namespace cgreel::driver {

// Left as the memory comes: each stage starts afresh what it reads. Null
// when the memory is not to be had.
template <typename Work>
std::unique_ptr<Work> make_working_set() {
    return std::unique_ptr<Work>(new (std::nothrow) Work);
}

template <typename Work>
std::unique_ptr<Work[]> make_working_sets(int count) {
    return std::unique_ptr<Work[]>(new (std::nothrow) Work[static_cast<std::size_t>(count)]);
}

// Says that a command's working sets could not be made; returns the exit
// status.
int refuse_without_memory(platform::Console& console);

}  // namespace cgreel::driver
