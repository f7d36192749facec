#pragma once

// Planes and pictures owned by a test, laid out to catch a kernel that reads
// or writes a sample it must not: the rows lie `stride` bytes apart, and
// guard bytes of a fixed value fill the gap after each row, the bytes before
// the first row and after the last one. Optionally a page the process may not
// touch lies right after the last sample (or right before the first one), so
// that an access one byte beyond the plane ends the test with a fault even
// where the sanitizers would see a valid block.

#include "page_fenced_bytes.h"
#include "picture.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

inline constexpr uint8_t TEST_GUARD_BYTE = 0x5A;

struct TestPlaneLayout {
    int32_t stride = -1; // bytes between row starts; -1 for the row's bytes (no gaps)
    size_t offset = 0;   // guard bytes before the first row, which set its alignment
    enum class Fence { NONE, AFTER, BEFORE } fence = Fence::NONE;
    int32_t sample_bytes = 1; // 1: 8-bit samples; 2: 16-bit words
};

class TestPlane {
  public:
    // Every byte of every sample holds `value` (a 16-bit sample holds
    // value * 257).
    TestPlane(int32_t width, int32_t height, TestPlaneLayout layout = {}, uint8_t value = 0);
    TestPlane(const TestPlane&) = delete;
    TestPlane& operator=(const TestPlane&) = delete;

    // The plane; its samples point into the test's storage.
    Plane plane;

    uint8_t& at(int32_t row, int32_t column) {
        return plane.samples[static_cast<std::ptrdiff_t>(row) * plane.stride + column];
    }
    uint8_t at(int32_t row, int32_t column) const {
        return plane.samples[static_cast<std::ptrdiff_t>(row) * plane.stride + column];
    }

    // The 16-bit sample at row, column of a plane of 16-bit samples.
    uint16_t word(int32_t row, int32_t column) const;
    void set_word(int32_t row, int32_t column, uint16_t value);

    // Every sample drawn from `random`: bytes, or words over the whole 16-bit range.
    void fill_random(std::mt19937& random);
    // Every 16-bit sample drawn uniformly from 0 ... peak.
    void fill_random_words(std::mt19937& random, uint16_t peak);
    // The bytes of the width x height samples, row by row (for 8-bit
    // samples, the samples).
    std::vector<uint8_t> samples() const;
    // Sets the samples from the bytes `values` (plane_byte_count of them, row by row).
    void set_samples(const std::vector<uint8_t>& values);
    // The width x height 16-bit samples, row by row, and setting them.
    std::vector<uint16_t> words() const;
    void set_words(const std::vector<uint16_t>& values);
    // Whether every byte of the storage outside the samples still holds
    // TEST_GUARD_BYTE.
    bool guards_intact() const;

  private:
    uint8_t* storage_ = nullptr;
    size_t storage_size_ = 0;
    std::vector<uint8_t> heap_;
    std::unique_ptr<PageFencedBytes> fenced_;
};

// A 4:2:0 picture of luma size width x height whose three planes are
// TestPlanes with the same layout (the stride, when given, is the luma stride;
// the chroma planes take half of its samples, rounded up). A layout of 16-bit
// samples gives a picture of bit depth 16, which a test may lower.
class TestPicture {
  public:
    TestPicture(int32_t width, int32_t height, TestPlaneLayout layout = {});
    TestPicture(const TestPicture&) = delete;
    TestPicture& operator=(const TestPicture&) = delete;

    Picture picture;
    TestPlane y;
    TestPlane u;
    TestPlane v;

    // Every sample drawn from `random`.
    void fill_random(std::mt19937& random);
    bool guards_intact() const;
    // The planes' present sizes and samples, for comparing two pictures.
    std::vector<uint8_t> samples() const;

  private:
    static TestPlaneLayout chroma_layout(TestPlaneLayout layout);
};

// Where a kernel test places a rectangle that leaves `free_columns` and
// `free_rows` of a region around it: two random places, then the four
// corners of the region.
struct TestRectPosition {
    int32_t x = 0;
    int32_t y = 0;
};

inline std::vector<TestRectPosition> test_rect_positions(std::mt19937& random, int32_t free_columns,
                                                         int32_t free_rows) {
    std::uniform_int_distribution<int32_t> column(0, free_columns);
    std::uniform_int_distribution<int32_t> row(0, free_rows);
    std::vector<TestRectPosition> positions;
    for (int k = 0; k < 2; ++k) {
        const int32_t x = column(random);
        positions.push_back({x, row(random)});
    }
    positions.push_back({0, 0});
    positions.push_back({free_columns, 0});
    positions.push_back({0, free_rows});
    positions.push_back({free_columns, free_rows});
    return positions;
}
