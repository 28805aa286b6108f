#pragma once
#include <cstdint>

// Job system start-up settings, embedded in the application configuration.
// All zero selects the defaults.
struct KST_JobSettings {
    int32_t worker_count;   // 0: logical cores - 1; negative: no workers; at most 64
    int32_t job_capacity;   // 0 or less: 1024
    uint64_t frame_memory;  // bytes of the per-frame arena; 0: 4 MiB
};
