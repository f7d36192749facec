#include "downsample_picture.h"

namespace {

// One stage on one plane: the width x height region at the plane's top left
// becomes its (width / 2) x (height / 2) corner, clipped to 0 ... 255.
void downsample_plane(Plane& plane, DownsampleWorkspace& workspace, int32_t width, int32_t height,
                      const DownsampleKernel& kernel) {
    workspace.downsample_region_in_place(plane.samples, width, height, plane.width, kernel);
}

} // namespace

void downsample_picture(Picture& picture, DownsampleWorkspace& workspace, int32_t stages) {
    if (stages <= 0) {
        return;
    }
    const DownsampleKernel kernel = DOWNSAMPLE_KERNEL;
    int32_t width = picture.y.width;
    int32_t height = picture.y.height;
    for (int32_t stage = 0; stage < stages; ++stage) {
        // A luma region narrower or lower than 2 samples yields nothing, and
        // the chroma regions are smaller still: no later stage changes a sample.
        if (width < 2 || height < 2) {
            break;
        }
        downsample_plane(picture.y, workspace, width, height, kernel);
        downsample_plane(picture.u, workspace, width / 2, height / 2, kernel);
        downsample_plane(picture.v, workspace, width / 2, height / 2, kernel);
        width /= 2;
        height /= 2;
    }
}
