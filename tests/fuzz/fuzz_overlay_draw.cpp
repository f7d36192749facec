// Fuzz target: one frame of the overlay's drawing with arbitrary rectangles on
// pictures of arbitrary small sizes.
//
// Input: a mode byte, the picture (or plane) size, then rectangles until the
// input ends (see fuzz_rect_value for how each field is chosen). Even modes
// draw every rectangle with roi_rect_draw into a Picture, odd modes draw them
// with plane_draw_outline into a single Plane in a colour of their own. Bits 1
// and 2 of the mode give the gap between rows: each plane's stride is its
// width plus 0 to 3 bytes. The blocks end right after the last sample, so
// that AddressSanitizer sees every access beyond them. After each rectangle
// every byte of the blocks must equal a simple model: a sample takes the
// colour exactly when it lies on the outline rule's rows or columns, clipped
// to the plane, and every other byte, the gaps between rows included, keeps
// its value.

#include "fuzz_support.h"
#include "roi_rect_draw.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int MAX_RECTS = 12;

// Outline colours by id, 1 to 8, independent of the program's table.
constexpr uint8_t COLOURS[8][3] = {
    {235, 128, 128}, {161, 44, 142}, {131, 156, 44}, {112, 72, 58},
    {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128},
};

// (id - 1) mod 8, ids repeating the table every eight.
FUZZ_MODEL int colour_entry(int32_t id) {
    const int64_t r = (static_cast<int64_t>(id) - 1) % 8;
    return static_cast<int>(r < 0 ? r + 8 : r);
}

// A plane with rows `gap` bytes apart beyond its width, in a block that ends
// with its last sample, next to the model of what the whole block must hold.
struct TestPlane {
    Plane plane;
    std::unique_ptr<uint8_t[]> block;
    std::vector<uint8_t> model;

    TestPlane(int32_t width, int32_t height, int32_t gap, uint8_t seed) {
        const int32_t stride = width + gap;
        const size_t n = height == 0
                             ? 0
                             : static_cast<size_t>(height - 1) * static_cast<size_t>(stride) +
                                   static_cast<size_t>(width);
        block.reset(new uint8_t[n]);
        for (size_t k = 0; k < n; ++k) {
            block[k] = static_cast<uint8_t>(k * 29 + seed);
        }
        model.assign(block.get(), block.get() + n);
        plane.width = width;
        plane.height = height;
        plane.stride = stride;
        plane.samples = block.get();
    }
    TestPlane(const TestPlane&) = delete;
    TestPlane& operator=(const TestPlane&) = delete;
    ~TestPlane() { plane.samples = nullptr; } // the block is not the Plane's to free

    // The model of drawing the outline of (x, y, w, h) in `colour`.
    FUZZ_MODEL void draw_model(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t colour) {
        const int64_t left = x;
        const int64_t top = y;
        const int64_t right = left + w - 1;
        const int64_t bottom = top + h - 1;
        for (int64_t row = 0; row < plane.height; ++row) {
            for (int64_t column = 0; column < plane.width; ++column) {
                const bool on_row =
                    w > 0 && (row == top || row == bottom) && column >= left && column <= right;
                const bool on_column =
                    h > 0 && (column == left || column == right) && row >= top && row <= bottom;
                if (on_row || on_column) {
                    model[static_cast<size_t>(row * plane.stride + column)] = colour;
                }
            }
        }
    }

    bool matches() const {
        return model.empty() || std::memcmp(model.data(), block.get(), model.size()) == 0;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes in(data, size);
    const uint8_t mode = in.byte();
    const int32_t gap = (mode >> 1) % 4;
    if (mode % 2 == 0) {
        // A whole Picture of 1 to 64 luma samples a side, drawn like a frame.
        const int32_t w = 1 + in.byte() % 64;
        const int32_t h = 1 + in.byte() % 64;
        TestPlane y(w, h, gap, 1);
        TestPlane u(w / 2, h / 2, gap, 2);
        TestPlane v(w / 2, h / 2, gap, 3);
        Picture picture;
        picture.y = y.plane;
        picture.u = u.plane;
        picture.v = v.plane;
        picture.width = w;
        picture.height = h;
        for (int k = 0; k < MAX_RECTS && in.remaining() > 0; ++k) {
            RoiRect rect;
            rect.id = fuzz_rect_value(in);
            rect.x = fuzz_rect_value(in);
            rect.y = fuzz_rect_value(in);
            rect.width = fuzz_rect_value(in);
            rect.height = fuzz_rect_value(in);
            roi_rect_draw(picture, rect);
            const uint8_t* colour = COLOURS[colour_entry(rect.id)];
            y.draw_model(rect.x, rect.y, rect.width, rect.height, colour[0]);
            // Chroma: each field halved on its own, truncating toward zero.
            u.draw_model(rect.x / 2, rect.y / 2, rect.width / 2, rect.height / 2, colour[1]);
            v.draw_model(rect.x / 2, rect.y / 2, rect.width / 2, rect.height / 2, colour[2]);
            FUZZ_CHECK(y.matches());
            FUZZ_CHECK(u.matches());
            FUZZ_CHECK(v.matches());
        }
        // Drawing changes samples only, never a Plane's size, stride or block.
        FUZZ_CHECK(picture.y.width == w && picture.y.height == h && picture.y.stride == w + gap);
        FUZZ_CHECK(picture.y.samples == y.block.get() && picture.u.samples == u.block.get() &&
                   picture.v.samples == v.block.get());
        picture = Picture{};
    } else {
        // One plane of 0 to 64 samples a side: the outline writer on its own.
        const int32_t w = in.byte() % 65;
        const int32_t h = in.byte() % 65;
        TestPlane p(w, h, gap, 4);
        for (int k = 0; k < MAX_RECTS && in.remaining() > 0; ++k) {
            const int32_t x = fuzz_rect_value(in);
            const int32_t y = fuzz_rect_value(in);
            const int32_t rw = fuzz_rect_value(in);
            const int32_t rh = fuzz_rect_value(in);
            const uint8_t colour = in.byte();
            plane_draw_outline(p.plane, x, y, rw, rh, colour);
            p.draw_model(x, y, rw, rh, colour);
            FUZZ_CHECK(p.matches());
        }
        FUZZ_CHECK(p.plane.width == w && p.plane.height == h && p.plane.stride == w + gap);
    }
    return 0;
}
