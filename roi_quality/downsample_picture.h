#pragma once

#include "downsample_workspace.h"
#include "picture.h"

#include <cstdint>

// Halves the picture `stages` times in place with the fixed kernel
// DOWNSAMPLE_KERNEL. After s stages of a W x H picture the top-left
// (W / 2^s) x (H / 2^s) samples of `y` and (W / 2^(s+1)) x (H / 2^(s+1))
// samples of `u` and `v` hold the result; every plane keeps its width as row
// stride, no Plane field changes, and samples outside the result regions keep
// their values. With stages 0 or less nothing is touched. The workspace must
// have been sized with alloc for at least the `y` plane's width and height.
void downsample_picture(Picture& picture, DownsampleWorkspace& workspace, int32_t stages);
