/*
 * Builds planes and 4:2:0 pictures inside storage prefilled with a guard byte, so that a test can
 * run code on them and then ask whether anything outside the samples changed. The constructor
 * fixes the layout once, and the fill, get and set methods then reach the samples row by row
 * through the plane, skipping the gaps. The guard check works out from the plane's current size
 * and stride which bytes are samples, so changing those fields also changes what it checks. A
 * picture holds copies of its three planes' descriptions, which point to the same samples.
 */
#include "test_plane.h"

#include <cstring>
#include <stdexcept>

TestPlane::TestPlane(int32_t width, int32_t height, TestPlaneLayout layout, uint8_t value) {
    if (layout.sample_bytes != 1 && layout.sample_bytes != 2) {
        throw std::invalid_argument("TestPlane: samples of 1 or 2 bytes");
    }
    const int32_t row_bytes = width * layout.sample_bytes;
    // Any negative stride, not just -1, asks for rows without gaps.
    const int32_t stride = layout.stride < 0 ? row_bytes : layout.stride;
    if (width < 0 || height < 0 || stride < row_bytes) {
        throw std::invalid_argument("TestPlane: a negative side or a stride below the row's bytes");
    }
    // The bytes from the first sample to the last one, and the guards around
    // them; a fenced side has no guard bytes, the page takes their place.
    const size_t span = height == 0
                            ? 0
                            : static_cast<size_t>(height - 1) * static_cast<size_t>(stride) +
                                  static_cast<size_t>(row_bytes);
    // The last row counts without its gap, so that a fence after the storage touches the last
    // sample. For 5 x 3 bytes with stride 8 and offset 3, the span is 2 * 8 + 5 = 21, and with 19
    // bytes before and 16 after the storage is 56 bytes. With the fence before the plane, the
    // offset is ignored, since the first sample must touch the page.
    const size_t before = layout.fence == TestPlaneLayout::Fence::BEFORE ? 0 : 16 + layout.offset;
    const size_t after = layout.fence == TestPlaneLayout::Fence::AFTER ? 0 : 16;
    storage_size_ = before + span + after;
    if (layout.fence == TestPlaneLayout::Fence::NONE) {
        // The whole storage gets the guard value first; the loop at the end overwrites only the
        // samples, which leaves the guards in the row gaps as well.
        heap_.assign(storage_size_, TEST_GUARD_BYTE);
        storage_ = heap_.data();
    } else {
        fenced_ = std::make_unique<PageFencedBytes>(storage_size_,
                                                    layout.fence == TestPlaneLayout::Fence::AFTER
                                                        ? PageFencedBytes::Fence::AFTER
                                                        : PageFencedBytes::Fence::BEFORE);
        storage_ = fenced_->data();
        std::memset(storage_, TEST_GUARD_BYTE, storage_size_);
    }
    plane.width = width;
    plane.height = height;
    plane.stride = stride;
    plane.sample_bytes = layout.sample_bytes;
    plane.samples = storage_ + before;
    for (int32_t r = 0; r < height; ++r) {
        std::memset(plane_row(plane, r), value, static_cast<size_t>(row_bytes));
    }
}

uint16_t TestPlane::word(int32_t row, int32_t column) const {
    uint16_t value = 0;
    // memcpy is used because an odd offset or stride can put a word at an odd address, where
    // access through a uint16_t pointer would be undefined.
    std::memcpy(&value, plane_row(plane, row) + 2 * static_cast<std::ptrdiff_t>(column),
                sizeof value);
    return value;
}

void TestPlane::set_word(int32_t row, int32_t column, uint16_t value) {
    std::memcpy(plane_row(plane, row) + 2 * static_cast<std::ptrdiff_t>(column), &value,
                sizeof value);
}

void TestPlane::fill_random(std::mt19937& random) {
    for (int32_t r = 0; r < plane.height; ++r) {
        for (int32_t c = 0; c < plane.width; ++c) {
            if (plane.sample_bytes == 2) {
                // Each sample takes one draw, in row order, and keeps its high bits. Planes of
                // equal size and sample width filled from the same seed therefore hold the same
                // samples, whatever their strides, offsets or fences.
                set_word(r, c, static_cast<uint16_t>(random() >> 16));
            } else {
                at(r, c) = static_cast<uint8_t>(random() >> 24);
            }
        }
    }
}

// The plane must have 16-bit samples, as set_word writes two bytes per column. The peak is
// included: 1023 gives values from 0 to 1023.
void TestPlane::fill_random_words(std::mt19937& random, uint16_t peak) {
    std::uniform_int_distribution<uint32_t> value(0, peak);
    for (int32_t r = 0; r < plane.height; ++r) {
        for (int32_t c = 0; c < plane.width; ++c) {
            set_word(r, c, static_cast<uint16_t>(value(random)));
        }
    }
}

// The row gaps are left out, so planes with different strides can be compared directly.
std::vector<uint8_t> TestPlane::samples() const {
    std::vector<uint8_t> values;
    values.reserve(static_cast<size_t>(plane_byte_count(plane)));
    for (int32_t r = 0; r < plane.height; ++r) {
        const uint8_t* row = plane_row(plane, r);
        values.insert(values.end(), row, row + plane_row_bytes(plane));
    }
    return values;
}

void TestPlane::set_samples(const std::vector<uint8_t>& values) {
    if (values.size() != plane_byte_count(plane)) {
        throw std::invalid_argument("TestPlane: wrong number of samples");
    }
    const auto row_bytes = static_cast<size_t>(plane_row_bytes(plane));
    for (int32_t r = 0; r < plane.height; ++r) {
        // With empty rows, the vector's data pointer may be null, which memcpy does not allow even
        // for a length of zero.
        if (row_bytes != 0) {
            std::memcpy(plane_row(plane, r), values.data() + static_cast<size_t>(r) * row_bytes,
                        row_bytes);
        }
    }
}

std::vector<uint16_t> TestPlane::words() const {
    std::vector<uint16_t> values;
    for (int32_t r = 0; r < plane.height; ++r) {
        for (int32_t c = 0; c < plane.width; ++c) {
            values.push_back(word(r, c));
        }
    }
    return values;
}

void TestPlane::set_words(const std::vector<uint16_t>& values) {
    // The check comes before any write, so a refused call leaves the plane as it was.
    if (plane.sample_bytes != 2 ||
        values.size() != static_cast<size_t>(plane.width) * static_cast<size_t>(plane.height)) {
        throw std::invalid_argument("TestPlane: not a plane of that many 16-bit samples");
    }
    size_t k = 0;
    for (int32_t r = 0; r < plane.height; ++r) {
        for (int32_t c = 0; c < plane.width; ++c) {
            set_word(r, c, values[k++]);
        }
    }
}

bool TestPlane::guards_intact() const {
    const uint8_t* first = plane.samples;
    for (size_t k = 0; k < storage_size_; ++k) {
        // The offset is signed because the guards before the first sample lie at negative
        // distances from it.
        const auto offset = static_cast<std::ptrdiff_t>(k) - (first - storage_);
        bool sample = false;
        // A plane of width 0 without gaps has stride 0, so this test prevents a division by zero
        // and leaves every byte a guard. For 5 x 3 bytes with stride 8, offset 6 is row 0, column
        // 6, a gap; 17 is row 2, column 1, a sample; 21 is row 2, column 5, already past the end.
        if (offset >= 0 && plane.stride > 0) {
            const std::ptrdiff_t row = offset / plane.stride;
            const std::ptrdiff_t column = offset % plane.stride;
            sample = row < plane.height && column < plane_row_bytes(plane);
        }
        if (!sample && storage_[k] != TEST_GUARD_BYTE) {
            return false;
        }
    }
    return true;
}

TestPlaneLayout TestPicture::chroma_layout(TestPlaneLayout layout) {
    if (layout.stride >= 0) {
        // The halving is done in samples so that the result stays a whole number of them: a stride
        // of 70 bytes with 16-bit samples is 35 samples, which become 18, or 36 bytes. The luma
        // plane is constructed first and rejects any sample size but 1 or 2, so the division never
        // meets a zero.
        layout.stride = (layout.stride / layout.sample_bytes + 1) / 2 * layout.sample_bytes;
    }
    return layout;
}

// Odd sides round down for chroma: a luma width of 7 gives 3 chroma columns.
TestPicture::TestPicture(int32_t width, int32_t height, TestPlaneLayout layout)
    : y(width, height, layout), u(width / 2, height / 2, chroma_layout(layout)),
      v(width / 2, height / 2, chroma_layout(layout)) {
    // These are copies of the descriptions: a sample written through either is seen by both, but a
    // size changed in the picture does not reach the TestPlane.
    picture.y = y.plane;
    picture.u = u.plane;
    picture.v = v.plane;
    picture.width = width;
    picture.height = height;
    picture.chroma_width = width / 2;
    picture.chroma_height = height / 2;
    picture.bit_depth = layout.sample_bytes == 2 ? 16 : 8;
}

void TestPicture::fill_random(std::mt19937& random) {
    y.fill_random(random);
    u.fill_random(random);
    v.fill_random(random);
}

// The guards are judged by the TestPlanes' own sizes, so narrowing a plane in the picture does not
// turn its samples into guards.
bool TestPicture::guards_intact() const {
    return y.guards_intact() && u.guards_intact() && v.guards_intact();
}

std::vector<uint8_t> TestPicture::samples() const {
    std::vector<uint8_t> values;
    // The sizes come from the picture, so a test that changed them there gets the samples of the
    // changed planes.
    for (const Plane* p : {&picture.y, &picture.u, &picture.v}) {
        for (int32_t r = 0; r < p->height; ++r) {
            const uint8_t* row = plane_row(*p, r);
            values.insert(values.end(), row, row + plane_row_bytes(*p));
        }
    }
    return values;
}
