// Plane and Picture: allocation sizes, raw 4:2:0 frame transfer and the fatal
// paths of allocation, reading and writing.

#include "address_sanitizer.h"
#include "picture.h"
#include "plane.h"
#include "test_plane.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Checks planes and 4:2:0 pictures through their life: sizes are set, blocks allocated, frames
// read and written, blocks released. Tables of frame sizes drive the allocation, round-trip and
// cut-file tests, with the expected chroma sizes written out so that they don't depend on the code
// under test. Files live in a TempDir local to the test. The fatal paths run in a child process
// through EXPECT_EXIT, which compares the exit status and matches standard error against the
// patterns here. READ_MESSAGE has no anchors because one test puts it after a marker line of its
// own.
const std::string READ_MESSAGE = "\nERROR: while reading from input file!\n\n";
// The anchors make the message the whole of standard error, so extra output from the child fails
// the test too.
const std::string WRITE_FAILED = "^\nERROR: while writing for output file!\n\n$";
const std::string MALLOC_FAILED = "^\nERROR: malloc failed!\n\n$";

// The chroma sizes are half the luma sizes, rounded down: 5x3 gives 2x1, and 1x9 gives 0x4, an
// empty plane. A new table row must follow the same rounding.
struct PictureSize {
    int32_t width;
    int32_t height;
    int32_t chroma_width;
    int32_t chroma_height;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PictureSize. Without it a failing case would be printed as raw bytes.
void PrintTo(const PictureSize& s, std::ostream* os) {
    *os << s.width << "x" << s.height << " (chroma " << s.chroma_width << "x" << s.chroma_height
        << ")";
}

class PictureAllocTest : public ::testing::TestWithParam<PictureSize> {};

TEST_P(PictureAllocTest, SizesPlanesAndGivesEveryPlaneABlock) {
    const PictureSize size = GetParam();
    Picture picture;
    picture_alloc(picture, size.width, size.height);

    EXPECT_EQ(picture.y.width, size.width);
    EXPECT_EQ(picture.y.height, size.height);
    for (const Plane* chroma : {&picture.u, &picture.v}) {
        EXPECT_EQ(chroma->width, size.chroma_width);
        EXPECT_EQ(chroma->height, size.chroma_height);
    }
    // Empty planes receive a valid block too, and every block starts on a
    // cache line, as the file offsets of the usual plane sizes do.
    static_assert(PLANE_ALIGNMENT >= 64, "blocks start on a cache line");
    // Large planes start on a large page.
    for (const Plane* plane : {&picture.y, &picture.u, &picture.v}) {
        EXPECT_NE(plane->samples, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(plane->samples) % 64, 0u);
        // The stricter alignment applies from LARGE_PLANE_BYTES on. Smaller planes, the empty ones
        // included, only have to meet the 64-byte check above.
        if (plane_byte_count(*plane) >= LARGE_PLANE_BYTES) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(plane->samples) % LARGE_PLANE_ALIGNMENT, 0u);
        }
    }

    // The sum of the three planes must agree with frame_bytes, which other tests use to compute
    // file offsets. For 5x3 that is 15 + 2 + 2 = 19 bytes.
    const uint64_t frame =
        plane_byte_count(picture.y) + plane_byte_count(picture.u) + plane_byte_count(picture.v);
    EXPECT_EQ(frame, frame_bytes(size.width, size.height));

    // Every byte of every block is writable.
    std::memset(picture.y.samples, 1, static_cast<size_t>(plane_byte_count(picture.y)));
    // For a 1x9 or 8x1 picture the count is 0, and memset still needs a valid pointer then. This
    // is one reason why empty planes must have a block.
    std::memset(picture.u.samples, 2, static_cast<size_t>(plane_byte_count(picture.u)));
    std::memset(picture.v.samples, 3, static_cast<size_t>(plane_byte_count(picture.v)));

    // The release must also clear the pointers, since a null pointer is what marks a plane as
    // having no block when it is released again.
    picture_free(picture);
    EXPECT_EQ(picture.y.samples, nullptr);
    EXPECT_EQ(picture.u.samples, nullptr);
    EXPECT_EQ(picture.v.samples, nullptr);
    EXPECT_EQ(picture.u.width, size.chroma_width); // sizes survive the release
}

// Beside the usual sizes, 5x3 rounds both chroma sides down, 1x9 has chroma of zero width, 8x1 has
// chroma of zero height, and 0x0 leaves all three planes empty.
INSTANTIATE_TEST_SUITE_P(Sizes, PictureAllocTest,
                         ::testing::Values(PictureSize{176, 144, 88, 72},
                                           PictureSize{1920, 1080, 960, 540},
                                           PictureSize{2048, 1024, 1024, 512},
                                           PictureSize{1024, 1024, 512, 512},
                                           PictureSize{5, 3, 2, 1}, PictureSize{1, 9, 0, 4},
                                           PictureSize{8, 1, 4, 0}, PictureSize{0, 0, 0, 0}));

// Fixes the numbers that the cut-file table relies on: 176 * 144 = 25344 for luma, 88 * 72 = 6336
// for each chroma plane, and 25344 + 2 * 6336 = 38016.
TEST(PlaneAlloc, FrameOf176x144Is38016Bytes) {
    EXPECT_EQ(frame_bytes(176, 144), 38016u);
    Picture picture;
    picture_alloc(picture, 176, 144);
    EXPECT_EQ(plane_byte_count(picture.y), 25344u);
    EXPECT_EQ(plane_byte_count(picture.u), 6336u);
    EXPECT_EQ(plane_byte_count(picture.v), 6336u);
    picture_free(picture);
}

// The bytes that round a block up to whole alignment units are off limits
// to AddressSanitizer, so a read a few bytes past a plane is still reported.
TEST(PlaneAlloc, BytesPastTheBlockAreForbiddenUnderAddressSanitizer) {
#if defined(ROI_ADDRESS_SANITIZER)
    // With three rows, these widths put the end of the accessible bytes at different places in a
    // 64-byte unit. Width 0 leaves 1 accessible byte of 64, width 63 leaves 190 of 192, and width
    // 64 needs 193 and so grows to 256.
    for (const int32_t width : {0, 5, 10, 63, 64, 100}) {
        SCOPED_TRACE(width);
        Plane plane;
        plane.width = width;
        plane.height = 3;
        plane_alloc(plane);
        // One byte more than the samples stays accessible, so an empty plane still has one usable
        // byte. If the allocation changes that extra byte, this sum must change with it.
        const size_t used = static_cast<size_t>(plane_byte_count(plane)) + 1;
        const size_t size = (used + 63) / 64 * 64;
        // The border is checked byte by byte. AddressSanitizer can express it exactly because it
        // records how many leading bytes of an eight-byte group are accessible.
        for (size_t k = 0; k < used; ++k) {
            ASSERT_EQ(__asan_address_is_poisoned(plane.samples + k), 0) << k;
        }
        for (size_t k = used; k < size; ++k) {
            ASSERT_NE(__asan_address_is_poisoned(plane.samples + k), 0) << k;
        }
        plane_free(plane);
    }
    // A large plane's padding runs to the end of its last large page.
    Plane large;
    large.width = 1024;
    large.height = 1024;
    plane_alloc(large);
    const size_t used = static_cast<size_t>(plane_byte_count(large)) + 1;
    EXPECT_EQ(__asan_address_is_poisoned(large.samples + used - 1), 0);
    // Walking the whole padding would be long here, so a few offsets stand for it: the first two
    // forbidden bytes, one 4095 bytes further on, and the last byte of the first
    // LARGE_PLANE_ALIGNMENT bytes. The samples and the extra byte take 1048577 bytes.
    for (const size_t k : {used, used + 1, used + 4095, LARGE_PLANE_ALIGNMENT - 1}) {
        EXPECT_NE(__asan_address_is_poisoned(large.samples + k), 0) << k;
    }
    plane_free(large);
#else
    GTEST_SKIP() << "only AddressSanitizer builds mark the padding";
#endif
}

// Releasing works on a plane that never had a block, and again after a release, because the
// pointer is null in both cases. Width and height are kept, so the plane can be allocated again
// without setting them.
TEST(PlaneFree, ReleasingTwiceIsHarmless) {
    Plane plane;
    plane.width = 7;
    plane.height = 3;
    plane_free(plane); // never allocated
    EXPECT_EQ(plane.samples, nullptr);

    plane_alloc(plane);
    ASSERT_NE(plane.samples, nullptr);
    plane_free(plane);
    EXPECT_EQ(plane.samples, nullptr);
    plane_free(plane);
    EXPECT_EQ(plane.samples, nullptr);
    EXPECT_EQ(plane.width, 7);
    EXPECT_EQ(plane.height, 3);

    Picture picture;
    picture_alloc(picture, 5, 3);
    picture_free(picture);
    picture_free(picture);
    EXPECT_EQ(picture.y.samples, nullptr);
    EXPECT_EQ(picture.v.samples, nullptr);
}

// The product of the two sides is about 2^62 bytes. It fits a 64-bit integer but no allocator can
// supply it, so the request has to end the program with the malloc message. A product taken in 32
// bits would wrap to a small size and miss this.
TEST(PlaneAllocDeathTest, ImpossibleSizeIsFatal) {
    EXPECT_EXIT(
        {
            Plane plane;
            plane.width = std::numeric_limits<int32_t>::max();
            plane.height = std::numeric_limits<int32_t>::max();
            plane_alloc(plane);
        },
        ::testing::ExitedWithCode(1), MALLOC_FAILED);
    EXPECT_EXIT(
        {
            Picture picture;
            picture_alloc(picture, std::numeric_limits<int32_t>::max(),
                          std::numeric_limits<int32_t>::max());
        },
        ::testing::ExitedWithCode(1), MALLOC_FAILED);
}

// A negative side must be caught before it becomes a size: -4 * 4 is -16, which turns into a huge
// number when converted to an unsigned type. The refusal uses the same message and status as a
// failed allocation.
TEST(PlaneAllocDeathTest, NegativeSizeIsRefusedNotAllocated) {
    EXPECT_EXIT(
        {
            Plane plane;
            plane.width = -4;
            plane.height = 4;
            plane_alloc(plane);
        },
        ::testing::ExitedWithCode(1), MALLOC_FAILED);
    EXPECT_EXIT(
        {
            Picture picture;
            picture_alloc(picture, 4, -1);
        },
        ::testing::ExitedWithCode(1), MALLOC_FAILED);
}

// Copies one contiguous run from the first sample, so it suits planes whose stride equals their
// width, not planes with gaps between rows.
std::vector<uint8_t> plane_bytes(const Plane& plane) {
    return std::vector<uint8_t>(plane.samples,
                                plane.samples + static_cast<size_t>(plane_byte_count(plane)));
}

// The range is not checked: offset + count must not exceed the size of `bytes`. A count of 0 gives
// an empty vector, which is what an empty chroma plane compares equal to.
std::vector<uint8_t> slice(const std::vector<uint8_t>& bytes, uint64_t offset, uint64_t count) {
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
    return std::vector<uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(count));
}

class PictureTransferTest : public ::testing::TestWithParam<PictureSize> {};

// Each frame read lands plane by plane in Y, U, V order, overwrites the
// previous frame completely, and written back unchanged reproduces the file.
TEST_P(PictureTransferTest, ReadThenWriteIsByteIdentical) {
    const PictureSize size = GetParam();
    const int frames = 3;
    const uint64_t frame = frame_bytes(size.width, size.height);
    const uint64_t luma = static_cast<uint64_t>(size.width) * static_cast<uint64_t>(size.height);
    const uint64_t chroma =
        static_cast<uint64_t>(size.chroma_width) * static_cast<uint64_t>(size.chroma_height);
    const std::vector<uint8_t> sequence = make_sequence(size.width, size.height, frames, 7);

    TempDir dir;
    write_file(dir.file("in.yuv"), sequence);
    std::FILE* in = std::fopen(dir.file("in.yuv").c_str(), "rb");
    std::FILE* out = std::fopen(dir.file("out.yuv").c_str(), "wb");
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);

    Picture picture;
    picture_alloc(picture, size.width, size.height);
    for (int k = 0; k < frames; ++k) {
        // Frames lie back to back. For 5x3, frame 1 starts at byte 19, with Y at 19 to 33, U at 34
        // and 35, and V at 36 and 37.
        const uint64_t base = static_cast<uint64_t>(k) * frame;
        picture_read(picture, in);
        // The position shows that a read consumed exactly one frame. An error here would shift the
        // frames that follow.
        EXPECT_EQ(static_cast<uint64_t>(std::ftell(in)), base + frame) << "frame " << k;
        EXPECT_EQ(plane_bytes(picture.y), slice(sequence, base, luma)) << "frame " << k;
        EXPECT_EQ(plane_bytes(picture.u), slice(sequence, base + luma, chroma)) << "frame " << k;
        EXPECT_EQ(plane_bytes(picture.v), slice(sequence, base + luma + chroma, chroma))
            << "frame " << k;
        picture_write(picture, out);
    }
    // The end of the file must come right after the last frame, so the reads left no byte over.
    EXPECT_EQ(std::fgetc(in), EOF);
    picture_free(picture);
    std::fclose(in);
    // Closing flushes the buffered output, so it has to succeed before the file is read back and
    // compared.
    ASSERT_EQ(std::fclose(out), 0);

    EXPECT_EQ(read_file(dir.file("out.yuv")), sequence);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PictureTransferTest,
                         ::testing::Values(PictureSize{176, 144, 88, 72},
                                           PictureSize{1920, 1080, 960, 540},
                                           PictureSize{2048, 1024, 1024, 512},
                                           PictureSize{5, 3, 2, 1}, PictureSize{1, 6, 0, 3},
                                           PictureSize{6, 1, 3, 0}, PictureSize{2, 2, 1, 1}));

// One way of cutting a two-frame file. `name` becomes part of the test's name and says where the
// cut falls.
struct ShortFile {
    const char* name;
    int32_t width;
    int32_t height;
    uint64_t bytes; // file length; the second frame is cut short
};

void PrintTo(const ShortFile& c, std::ostream* os) {
    *os << c.width << "x" << c.height << ", " << c.bytes << " bytes";
}

class PictureShortReadDeathTest : public ::testing::TestWithParam<ShortFile> {};

TEST_P(PictureShortReadDeathTest, FileEndingInsideAPlaneIsFatal) {
    const ShortFile c = GetParam();
    TempDir dir;
    const std::vector<uint8_t> sequence = make_sequence(c.width, c.height, 2, 3);
    // Keeps the first c.bytes of two whole frames. In the 5x3 case 19 + 18 of 38 bytes remain, so
    // the second read lacks just the last V byte. In the 1x8 case 8 + 7 of 16 remain, and luma is
    // one byte short.
    write_file(dir.file("in.yuv"), slice(sequence, 0, c.bytes));
    const std::string path = dir.file("in.yuv");
    // The marker line proves that the first frame was read without an error. If the second read
    // returned, the child would exit with status 0 and the test would fail.
    EXPECT_EXIT(
        {
            std::FILE* in = std::fopen(path.c_str(), "rb");
            Picture picture;
            picture_alloc(picture, c.width, c.height);
            picture_read(picture, in); // the whole first frame is there
            std::fputs("first frame read\n", stderr);
            picture_read(picture, in);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "^first frame read\n" + READ_MESSAGE + "$");
}

// 176x144: Y 25344, U 6336, V 6336, frame 38016 bytes.
INSTANTIATE_TEST_SUITE_P(Cuts, PictureShortReadDeathTest,
                         ::testing::Values(ShortFile{"AtFrameEnd", 176, 144, 38016},
                                           ShortFile{"InsideY", 176, 144, 38016 + 100},
                                           ShortFile{"OneShortOfY", 176, 144, 38016 + 25343},
                                           ShortFile{"AtEndOfY", 176, 144, 38016 + 25344},
                                           ShortFile{"InsideU", 176, 144, 38016 + 25344 + 3000},
                                           ShortFile{"InsideV", 176, 144, 38016 + 25344 + 6336 + 1},
                                           ShortFile{"OneShortOfV", 176, 144, 2 * 38016 - 1},
                                           ShortFile{"OddSizeInsideV", 5, 3, 19 + 18},
                                           ShortFile{"ZeroWidthChroma", 1, 8, 8 + 7}),
                         [](const ::testing::TestParamInfo<ShortFile>& param_info) {
                             // GoogleTest requires these names to be unique and made of letters,
                             // digits and underscores, so new table rows must keep to that.
                             return std::string(param_info.param.name);
                         });

// A 1 x H frame is just its H luma bytes; the empty chroma planes neither
// consume nor need any input.
TEST(PictureTransfer, ZeroWidthChromaMovesOnlyLuma) {
    TempDir dir;
    write_file(dir.file("in.yuv"), std::string("abcde"));
    std::FILE* in = std::fopen(dir.file("in.yuv").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    Picture picture;
    picture_alloc(picture, 1, 5);
    picture_read(picture, in);
    // The chroma planes are 0x2 here, so the frame ends after its five luma bytes.
    EXPECT_EQ(std::ftell(in), 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(picture.y.samples), 5), "abcde");

    // A stream that accepts no bytes at all is still fine for empty planes.
    plane_write(picture.u, in);
    plane_write(picture.v, in);
    // The stream already stands at its end, so a read that asked for even one byte would end the
    // program.
    plane_read(picture.u, in);
    EXPECT_EQ(std::ftell(in), 5);
    std::fclose(in);
    picture_free(picture);
}

// On Linux, /dev/full can be opened for writing but fails each write with "no space left".
// Elsewhere it may not exist, hence the skip.
TEST(PictureWriteDeathTest, DeviceFullIsFatal) {
    if (!file_exists("/dev/full")) {
        GTEST_SKIP() << "/dev/full is not available";
    }
    // A luma plane of 25344 bytes does not fit into the stream's buffer, so the
    // block write itself meets the full device.
    EXPECT_EXIT(
        {
            std::FILE* out = std::fopen("/dev/full", "wb");
            Picture picture;
            picture_alloc(picture, 176, 144);
            std::memset(picture.y.samples, 0x80, 25344);
            picture_write(picture, out);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), WRITE_FAILED);
}

// Eight luma bytes would fit into a stream's buffer, but a stream opened for reading refuses the
// write at once. The failure therefore doesn't depend on a later flush.
TEST(PictureWriteDeathTest, ReadOnlyStreamIsFatal) {
    TempDir dir;
    write_file(dir.file("ro.yuv"), std::string(64, 'x'));
    const std::string path = dir.file("ro.yuv");
    EXPECT_EXIT(
        {
            std::FILE* out = std::fopen(path.c_str(), "rb");
            Picture picture;
            picture_alloc(picture, 4, 2);
            std::memset(picture.y.samples, 1, 8);
            picture_write(picture, out);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), WRITE_FAILED);
}

} // namespace

// A plane whose rows lie further apart than its width (a region of a larger
// block) reads and writes exactly its own samples, row after row, and leaves
// the bytes between its rows alone; a plane without gaps moves the same bytes.
TEST(PlaneTransfer, RowsWithGapsMoveOnlyTheirSamples) {
    // The strides cover no gap, a gap of one byte, and gaps wider than the row. The last two cases
    // have no samples at all, one by zero width and one by zero height.
    const struct {
        int32_t width;
        int32_t height;
        int32_t stride;
    } cases[] = {{7, 5, 7}, {7, 5, 8}, {7, 5, 64}, {1, 9, 3}, {40, 1, 41}, {0, 4, 5}, {6, 0, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " stride " << c.stride);
        const auto count = static_cast<size_t>(c.width) * static_cast<size_t>(c.height);
        std::vector<uint8_t> data(count);
        for (size_t k = 0; k < count; ++k) {
            // The factor 37 is odd, so 256 consecutive values modulo 256 all differ, and the
            // largest case has 40 samples. A sample or row that lands in the wrong place therefore
            // shows up: k = 0, 1 and 7 give 11, 48 and 14.
            data[k] = static_cast<uint8_t>(k * 37 + 11);
        }
        TempDir dir;
        write_file(dir.file("in.raw"), data);
        std::FILE* in = std::fopen(dir.file("in.raw").c_str(), "rb");
        ASSERT_NE(in, nullptr);
        TestPlane plane(c.width, c.height, TestPlaneLayout{c.stride, 3});
        plane_read(plane.plane, in);
        std::fclose(in);
        EXPECT_EQ(plane.samples(), data);
        EXPECT_TRUE(plane.guards_intact());

        std::FILE* out = std::fopen(dir.file("out.raw").c_str(), "wb");
        ASSERT_NE(out, nullptr);
        // The file must hold the rows without their gaps: 7x5 with stride 64 still gives 35 bytes.
        plane_write(plane.plane, out);
        ASSERT_EQ(std::fclose(out), 0);
        EXPECT_EQ(read_file(dir.file("out.raw")), data);
    }
}

// A picture whose planes were made smaller (as the downsampler leaves them)
// reads its next frame at the frame size again.
TEST(PictureTransfer, ReadRestoresTheFrameSize) {
    const int32_t width = 16;
    const int32_t height = 8;
    const std::vector<uint8_t> sequence = make_sequence(width, height, 2, 3);
    TempDir dir;
    write_file(dir.file("in.yuv"), sequence);
    std::FILE* in = std::fopen(dir.file("in.yuv").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    Picture picture;
    picture_alloc(picture, width, height);
    // The picture keeps the frame size apart from its planes' own sizes. That copy is what a later
    // read can restore the planes from.
    EXPECT_EQ(picture.width, width);
    EXPECT_EQ(picture.height, height);
    EXPECT_EQ(picture.y.stride, width);
    EXPECT_EQ(picture.u.stride, width / 2);
    picture_read(picture, in);
    // Shrinks luma to 8x4 and chroma to 4x2 but leaves the strides and blocks as they were, so a
    // full frame still fits.
    for (Plane* p : {&picture.y, &picture.u, &picture.v}) {
        p->width /= 2;
        p->height /= 2;
    }
    picture_read(picture, in);
    // Both reads must take 192 bytes each, 384 in all. A second read at the shrunken sizes would
    // take only 32 + 8 + 8 = 48.
    EXPECT_EQ(static_cast<uint64_t>(std::ftell(in)), 2 * frame_bytes(width, height));
    EXPECT_EQ(picture.y.width, width);
    EXPECT_EQ(picture.y.height, height);
    EXPECT_EQ(picture.u.width, width / 2);
    EXPECT_EQ(picture.v.height, height / 2);
    EXPECT_EQ(picture.y.stride, width);
    const auto luma = static_cast<size_t>(width * height);
    // The luma must be that of the second frame, bytes 192 to 319 of the sequence, and not samples
    // left from the first.
    EXPECT_EQ(
        std::vector<uint8_t>(picture.y.samples, picture.y.samples + luma),
        std::vector<uint8_t>(
            sequence.begin() + static_cast<std::ptrdiff_t>(frame_bytes(width, height)),
            sequence.begin() + static_cast<std::ptrdiff_t>(frame_bytes(width, height) + luma)));
    picture_free(picture);
    std::fclose(in);
}
