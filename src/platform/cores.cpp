/*
 * Counts the cores in the process's affinity mask, then falls back to the standard library's count
 * and at last to 1.
 */
#include "platform/cores.hpp"

#include <bit>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <sched.h>
#endif

namespace cgreel::platform {

int usable_cores() {
    int cores = 0;
#if defined(_WIN32)
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) != 0) {
        cores = std::popcount(static_cast<std::uintptr_t>(process_mask));
    }
#elif defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
#endif
    // Zero here means the mask query failed or does not exist; hardware_concurrency may itself
    // return 0.
    if (cores <= 0) cores = static_cast<int>(std::thread::hardware_concurrency());
    return cores > 0 ? cores : 1;
}

}  // namespace cgreel::platform
