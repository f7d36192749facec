// End-to-end runs of roi_overlay --bit-depth=B: every sample is a 16-bit
// little-endian word, each 8-bit colour component c is drawn as
// c x 2^(B - 8), and the samples that are not drawn keep every bit.

#include "overlay_run.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

const std::string DONE = "Draw ROI is done!\n";

uint32_t word_at(const Bytes& words, size_t k) {
    return words.at(2 * k) | (uint32_t{words.at(2 * k + 1)} << 8);
}

// Every id's colour, rectangles that reach out of the picture on each side,
// zero and odd sides, over three frames and a frame whose line is empty.
const std::string ROI = "0: 1=(0,0,24,10) 2=(3,1,7,5) 3=(-4,6,9,9) 4=(20,-3,8,6)\n"
                        "1: 5=(1,1,22,8) 6=(11,0,1,10) 7=(5,5,0,3) 8=(2,7,13,2) 9=(16,2,5,5)\n"
                        "2: 0=(6,3,12,4) -7=(1,2,3,3)\n"
                        "\n";

// The 8-bit run is the reference: a sample it changes is drawn, and at B
// bits must hold that colour times 2^(B - 8); any other sample must keep its
// B-bit word. The input bytes are 1 ... 15, below every colour component,
// so that a drawn sample always differs from its input; the words add low
// bits of their own, which only the samples not drawn keep.
TEST(OverlayBitDepth, EachDepthDrawsTheColoursScaledAndKeepsEveryOtherSample) {
    const int w = 24;
    const int h = 10;
    const int frames = 4;
    Bytes input_8 = make_sequence(w, h, frames, 31);
    for (uint8_t& b : input_8) {
        b = static_cast<uint8_t>(1 + b % 15);
    }
    for (const int thickness : {1, 3}) {
        const std::vector<std::string> options = {"--thickness=" + std::to_string(thickness)};
        const Drawn at_8 = overlay(w, h, input_8, ROI, options);
        ASSERT_EQ(at_8.result.exit_status, 0) << at_8.result.err;
        ASSERT_EQ(at_8.output.size(), input_8.size());
        size_t drawn_samples = 0;
        for (size_t k = 0; k < input_8.size(); ++k) {
            drawn_samples += at_8.output[k] != input_8[k] ? 1u : 0u;
        }
        ASSERT_GT(drawn_samples, 100u);
        for (int depth = 9; depth <= 16; ++depth) {
            SCOPED_TRACE(std::to_string(depth) + " bits, thickness " + std::to_string(thickness));
            const int shift = depth - 8;
            const uint32_t low_mask = (1u << shift) - 1;
            Bytes input(2 * input_8.size());
            Bytes expected(input.size());
            const Bytes noise = make_sequence(w, h, 2 * frames, 47);
            for (size_t k = 0; k < input_8.size(); ++k) {
                const uint32_t word = (uint32_t{input_8[k]} << shift) | (noise[k] & low_mask);
                const uint32_t drawn = uint32_t{at_8.output[k]} << shift;
                const uint32_t want = at_8.output[k] != input_8[k] ? drawn : word;
                input[2 * k] = static_cast<uint8_t>(word & 0xFF);
                input[2 * k + 1] = static_cast<uint8_t>(word >> 8);
                expected[2 * k] = static_cast<uint8_t>(want & 0xFF);
                expected[2 * k + 1] = static_cast<uint8_t>(want >> 8);
            }
            std::vector<std::string> with_depth = options;
            with_depth.push_back("--bit-depth=" + std::to_string(depth));
            const Drawn r = overlay(w, h, input, ROI, with_depth);
            EXPECT_EQ(r.result.exit_status, 0) << r.result.err;
            EXPECT_EQ(r.result.out, DONE);
            EXPECT_EQ(r.result.err, "");
            ASSERT_EQ(r.output.size(), expected.size());
            size_t wrong = 0;
            size_t first_wrong = 0;
            for (size_t k = 0; k < expected.size() / 2; ++k) {
                if (word_at(r.output, k) != word_at(expected, k)) {
                    first_wrong = wrong == 0 ? k : first_wrong;
                    ++wrong;
                }
            }
            EXPECT_EQ(wrong, 0u) << "first at sample " << first_wrong << ": "
                                 << word_at(r.output, first_wrong) << " instead of "
                                 << word_at(expected, first_wrong);
        }
    }
}

// One white outline at 10 bits, byte by byte: Y 235 x 4 = 940 = 0x03AC, U and
// V 128 x 4 = 512 = 0x0200, low byte first.
TEST(OverlayBitDepth, TenBitColoursAreLittleEndianWordsOfFourTimesTheEightBitValue) {
    // 4 x 2 frame: Y 8 words, U 2 words, V 2 words, all 0x0001 before.
    const Bytes input = widen_samples(Bytes(12, 1), 0);
    const Drawn r = overlay(4, 2, input, "0 1 0 0 2 2\n", {"--bit-depth=10"});
    ASSERT_EQ(r.result.exit_status, 0) << r.result.err;
    const Bytes expected = {
        0xAC, 0x03, 0xAC, 0x03, 0x01, 0x00, 0x01, 0x00, // Y row 0
        0xAC, 0x03, 0xAC, 0x03, 0x01, 0x00, 0x01, 0x00, // Y row 1
        0x00, 0x02, 0x01, 0x00,                         // U
        0x00, 0x02, 0x01, 0x00,                         // V
    };
    EXPECT_EQ(r.output, expected);

    // At 16 bits: 235 x 256 = 0xEB00, 128 x 256 = 0x8000.
    const Drawn sixteen = overlay(4, 2, input, "0 1 0 0 2 2\n", {"--bit-depth=16"});
    ASSERT_EQ(sixteen.result.exit_status, 0) << sixteen.result.err;
    EXPECT_EQ(Bytes(sixteen.output.begin(), sixteen.output.begin() + 4),
              (Bytes{0x00, 0xEB, 0x00, 0xEB}));
    EXPECT_EQ(Bytes(sixteen.output.begin() + 16, sixteen.output.begin() + 18), (Bytes{0x00, 0x80}));
}

// A frame is twice the bytes at B > 8: the count, the partial-frame warning
// and the frames without a whole frame follow.
TEST(OverlayBitDepth, FramesAreTwiceTheBytesAboveEightBits) {
    // 8 x 8: 96 samples, 192 bytes a frame at 10 bits; 2 frames and 100 bytes.
    Bytes input = make_sequence_16(8, 8, 3, 5, 10);
    input.resize(2 * 192 + 100);
    TempDir dir;
    write_file(dir.file("in.yuv"), input);
    write_file(dir.file("roi.txt"), "0 1 0 0 8 8\n1 1 0 0 8 8\n");
    const RunResult r =
        run_program(ROI_OVERLAY_PATH, {"--bit-depth=10", "8", "8", dir.file("in.yuv"),
                                       dir.file("roi.txt"), dir.file("out.yuv")});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, DONE);
    EXPECT_EQ(r.err, "warning: input file '" + dir.file("in.yuv") +
                         "' holds 484 bytes, not a whole number of 8x8 frames of 192 bytes: 100 "
                         "bytes are left over (a wrong size, a wrong bit depth, or a file with a "
                         "header?)\n");
    EXPECT_EQ(read_file(dir.file("out.yuv")).size(), 384u);
}

} // namespace
