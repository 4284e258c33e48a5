// A command's working sets, far too large for the stack: made on the heap
// once, when the command line has been read, by the layer that uses them,
// and owned until the command ends.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace cgreel {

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

}  // namespace cgreel
