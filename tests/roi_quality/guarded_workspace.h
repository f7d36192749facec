#pragma once

// Downsampler workspaces for tests: arrays of exactly the size alloc gives
// (or a wider and higher work plane), each followed by guard ints, and filled
// with leftovers that no result may depend on.

#include "downsample.h"

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

inline constexpr size_t WORKSPACE_GUARD_INTS = 64;
inline constexpr int32_t WORKSPACE_GUARD_INT = -987654321;

// Gives `workspace` a work plane of stride x rows ints and max(stride, rows)
// scratch ints, as alloc(stride, rows) sizes them, each followed by
// WORKSPACE_GUARD_INTS guard ints, and fills both with random leftovers
// drawn from `leftover_seed`.
inline void give_guarded_arrays(DownsampleWorkspace& workspace, int32_t stride, int32_t rows,
                                std::mt19937::result_type leftover_seed) {
    const size_t plane = static_cast<size_t>(stride) * static_cast<size_t>(rows);
    const size_t scratch = static_cast<size_t>(stride > rows ? stride : rows);
    workspace.stride = stride;
    workspace.samples.reset(new int32_t[plane + WORKSPACE_GUARD_INTS]);
    workspace.row_scratch.reset(new int32_t[scratch + WORKSPACE_GUARD_INTS]);
    std::mt19937 random(leftover_seed);
    for (size_t k = 0; k < plane + WORKSPACE_GUARD_INTS; ++k) {
        workspace.samples[k] = k < plane ? static_cast<int32_t>(random()) : WORKSPACE_GUARD_INT;
    }
    for (size_t k = 0; k < scratch + WORKSPACE_GUARD_INTS; ++k) {
        workspace.row_scratch[k] =
            k < scratch ? static_cast<int32_t>(random()) : WORKSPACE_GUARD_INT;
    }
}

// Whether the guard ints after both arrays of a workspace given by
// give_guarded_arrays(workspace, stride, rows, ...) still hold their value.
inline bool workspace_guards_intact(const DownsampleWorkspace& workspace, int32_t rows) {
    const size_t plane = static_cast<size_t>(workspace.stride) * static_cast<size_t>(rows);
    const size_t scratch = static_cast<size_t>(workspace.stride > rows ? workspace.stride : rows);
    for (size_t k = 0; k < WORKSPACE_GUARD_INTS; ++k) {
        if (workspace.samples[plane + k] != WORKSPACE_GUARD_INT ||
            workspace.row_scratch[scratch + k] != WORKSPACE_GUARD_INT) {
            return false;
        }
    }
    return true;
}

// The work plane of such a workspace and its guard ints.
inline std::vector<int32_t> work_plane_of(const DownsampleWorkspace& workspace, int32_t rows) {
    const size_t plane = static_cast<size_t>(workspace.stride) * static_cast<size_t>(rows);
    return std::vector<int32_t>(workspace.samples.get(),
                                workspace.samples.get() + plane + WORKSPACE_GUARD_INTS);
}

// The scratch line of such a workspace and its guard ints.
inline std::vector<int32_t> row_scratch_of(const DownsampleWorkspace& workspace, int32_t rows) {
    const size_t scratch = static_cast<size_t>(workspace.stride > rows ? workspace.stride : rows);
    return std::vector<int32_t>(workspace.row_scratch.get(),
                                workspace.row_scratch.get() + scratch + WORKSPACE_GUARD_INTS);
}
