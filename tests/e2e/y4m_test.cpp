// roi_quality on Y4M inputs: each input whose first bytes are "YUV4MPEG2 "
// is read as Y4M and measures as the same frames read raw; its header sets
// the bit depth; sizes and depths that do not fit the run, colour spaces
// other than 4:2:0 and bad frame lines end the run with a message naming the
// file.

#include "expected_warnings.h"
#include "quality_model.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Every instance owns a temporary directory, so a test can hold a raw or reference set next to the
// set under test without their paths clashing. The paths are built from dir, which therefore has
// to stay declared before them. The tests write the contents themselves, and have to do so before
// calling quality.
struct Files {
    TempDir dir;
    std::string org = dir.file("org");
    std::string rec = dir.file("rec");
    std::string roi = dir.file("roi.txt");
};

// Puts the command line together in the order options, width and height, original, reconstruction,
// ROI file, then rest. The last group is there for the optional argument after the ROI file, the s
// that reduces the reconstruction's size.
RunResult quality(const Files& f, const std::vector<std::string>& options,
                  const std::vector<std::string>& sizes,
                  const std::vector<std::string>& rest = {}) {
    std::vector<std::string> args = options;
    args.insert(args.end(), sizes.begin(), sizes.end());
    args.insert(args.end(), {f.org, f.rec, f.roi});
    args.insert(args.end(), rest.begin(), rest.end());
    return run_program(ROI_QUALITY_PATH, args);
}

// Samples take one byte at depth 8 and two bytes at any greater depth, so a 16x8 frame is 192
// bytes at 8 bits and 384 at 9 to 16.
Bytes frames_at(int32_t w, int32_t h, int frames, uint32_t seed, int depth) {
    return depth == 8 ? make_sequence(w, h, frames, seed)
                      : make_sequence_16(w, h, frames, seed, depth);
}

// The reconstruction: the original with every fourth sample replaced, so
// that the PSNR is finite and differs between frames and planes.
Bytes distorted(Bytes frames, uint32_t seed, int depth) {
    // A picture as wide as the whole buffer and one row high has at least one luma byte for each
    // byte of frames, so other[k] and other[k + 1] stay in range below.
    const Bytes other = frames_at(static_cast<int32_t>(frames.size()), 1, 1, seed, 8);
    // The step is in bytes: four samples are 4 bytes at depth 8 and 8 bytes at greater depths.
    const size_t step = depth > 8 ? 8 : 4;
    for (size_t k = 0; k < frames.size(); k += step) {
        frames[k] = other[k];
        if (depth > 8) {
            // The second byte is the high one and may only hold the bits above the lowest eight.
            // At depth 10 the mask is 3, which keeps the sample at or below 3 * 256 + 255 = 1023;
            // at depth 16 it is 255 and changes nothing.
            frames[k + 1] = static_cast<uint8_t>(other[k + 1] & ((1u << (depth - 8)) - 1));
        }
    }
    return frames;
}

// One line for each of the three frames that the sequences have: the frame number, then id, x, y,
// width and height of each rectangle. Frame 0 has two, id 1 over the whole 16x8 picture and id 2
// at (3,1) with size 9x5. All of them lie inside 16x8.
const std::string ROI = "0 1 0 0 16 8 2 3 1 9 5\n1 1 2 2 12 4\n2 1 0 0 16 8\n";

// For each header the same samples are measured raw first, and that report is the reference that
// the Y4M runs must match byte for byte.
TEST(Y4mQuality, EveryFourTwoZeroHeaderMeasuresAsTheSameFramesReadRaw) {
    const struct {
        std::string name;
        std::string tags; // after "YUV4MPEG2 W16 H8"
        // Used both to generate the samples and as the --bit-depth of the raw run, so it has to
        // agree with the depth that the tags declare; without a C tag that is 8.
        int depth;
    } cases[] = {
        {"no C tag", " F25:1 Ip A1:1", 8},
        {"C420", " C420", 8},
        {"C420jpeg", " F30000:1001 C420jpeg XYSCSS=420JPEG", 8},
        {"C420mpeg2", " C420mpeg2 XYSCSS=420MPEG2", 8},
        {"C420paldv", " C420paldv", 8},
        {"C420p9", " C420p9", 9},
        {"C420p10", " F25:1 Ip A1:1 C420p10 XYSCSS=420P10 XCOLORRANGE=LIMITED", 10},
        {"C420p16", " C420p16", 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes org = frames_at(16, 8, 3, 1, c.depth);
        const Bytes rec = distorted(org, 2, c.depth);
        const uint64_t frame = y4m_frame_bytes(16, 8, c.depth);
        const std::string header = "YUV4MPEG2 W16 H8" + c.tags + "\n";
        Files raw;
        write_file(raw.org, org);
        write_file(raw.rec, rec);
        write_file(raw.roi, ROI);
        // Raw files carry no depth, so the reference run is told it on the command line.
        const RunResult expected =
            quality(raw, {"--bit-depth=" + std::to_string(c.depth)}, {"16", "8"});
        ASSERT_EQ(expected.exit_status, 0) << expected.err;
        // Without this check, a report with no frames in it could equal another such report and
        // the comparisons below would prove nothing.
        ASSERT_EQ(model::parse_report(expected.out).frames.size(), 3u) << expected.out;

        // Both Y4M; the original Y4M and the reconstruction raw; the other
        // way round. The header's depth is the run's.
        for (int y4m_inputs = 0; y4m_inputs < 3; ++y4m_inputs) {
            SCOPED_TRACE(y4m_inputs == 0   ? "both Y4M"
                         : y4m_inputs == 1 ? "Y4M original"
                                           : "Y4M reconstruction");
            Files f;
            // Value 0 wraps both files, 1 only the original and 2 only the reconstruction, hence
            // the crossed comparisons here and in the next line.
            write_file(f.org, y4m_inputs != 2 ? make_y4m(header, org, frame) : org);
            write_file(f.rec, y4m_inputs != 1 ? make_y4m(header, rec, frame) : rec);
            write_file(f.roi, ROI);
            // No --bit-depth here: the depth can only come from a header, and in the mixed cases
            // it has to hold for the raw file too.
            const RunResult r = quality(f, {}, {"16", "8"});
            EXPECT_EQ(r.exit_status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out, expected.out);
            // An agreeing --bit-depth changes nothing.
            EXPECT_EQ(quality(f, {"--bit-depth=" + std::to_string(c.depth)}, {"16", "8"}).out,
                      expected.out);
        }
    }
}

// With s > 0 the reconstruction's header gives the reduced size.
TEST(Y4mQuality, AReducedReconstructionsHeaderGivesTheReducedSize) {
    TempDir sample;
    ASSERT_EQ(
        run_program(ROI_SAMPLE_GEN_PATH, {sample.path(), "64", "32", "3", "1", "10"}).exit_status,
        0);
    const Bytes org = read_file(sample.file("original.yuv"));
    const Bytes rec = read_file(sample.file("reconstructed.yuv"));
    // The reference run on the raw files needs both the depth and the trailing 1, which halves
    // each side of the reconstruction: 64x32 becomes 32x16.
    const RunResult raw = run_program(
        ROI_QUALITY_PATH, {"--bit-depth=10", "64", "32", sample.file("original.yuv"),
                           sample.file("reconstructed.yuv"), sample.file("roi.txt"), "1"});
    ASSERT_EQ(raw.exit_status, 0) << raw.err;
    Files f;
    write_file(f.org,
               make_y4m("YUV4MPEG2 W64 H32 F25:1 C420p10\n", org, y4m_frame_bytes(64, 32, 10)));
    write_file(f.rec,
               make_y4m("YUV4MPEG2 W32 H16 F25:1 C420p10\n", rec, y4m_frame_bytes(32, 16, 10)));
    write_file(f.roi, read_file(sample.file("roi.txt")));
    // The sizes given are still those of the original; the reconstruction's header is compared
    // with the size derived from them and s.
    const RunResult r = quality(f, {}, {"64", "32"}, {"1"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, raw.out);

    // A reconstruction at the full size does not fit.
    write_file(f.rec, make_y4m("YUV4MPEG2 W64 H32 C420p10\n", org, y4m_frame_bytes(64, 32, 10)));
    // Only the reconstruction was rewritten, so the original still passes and the message has to
    // name the second file, with the derived 32x16 and not the 64x32 typed on the command line.
    const RunResult wrong = quality(f, {}, {"64", "32"}, {"1"});
    EXPECT_EQ(wrong.exit_status, 1);
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(wrong.err, "\nERROR: Y4M reconstructed file '" + f.rec +
                             "' is 64x32, but the command line gives 32x16 for it!\n\n");
}

// Each case breaks one or two header properties and expects the exact message, no report and exit
// status 1. Where both sizes are wrong, the original is the one reported.
TEST(Y4mQuality, HeadersThatDoNotFitTheRunEndItBeforeAnyFrame) {
    // Starts with the quote that closes the colour space's name, so a case ends its message with
    // the bare name: '422 followed by this text.
    const std::string colour = "' is not 4:2:0 (only 420, 420jpeg, 420mpeg2, 420paldv and 420p9 "
                               "... 420p16 are read)";
    const struct {
        std::string name;
        std::string org_header; // "" for a raw original
        std::string rec_header; // "" for a raw reconstruction
        // Decides what a depth is compared with: --bit-depth when it is given, otherwise the
        // original's header. The two cases with 12 and 10 bits differ only in this, and so in the
        // end of their message.
        std::vector<std::string> options;
        // Held without the leading "ERROR: " and the closing exclamation mark, which the last
        // check adds.
        std::string message; // {org} and {rec} stand for the paths
    } cases[] = {
        {"the original's size",
         "YUV4MPEG2 W16 H16\n",
         "YUV4MPEG2 W16 H8\n",
         {},
         "Y4M original file '{org}' is 16x16, but the command line gives 16x8 for it"},
        {"the reconstruction's size",
         "",
         "YUV4MPEG2 W8 H8 C420p10\n",
         {},
         "Y4M reconstructed file '{rec}' is 8x8, but the command line gives 16x8 for it"},
        {"both sizes: the original's first",
         "YUV4MPEG2 W32 H8\n",
         "YUV4MPEG2 W8 H8\n",
         {},
         "Y4M original file '{org}' is 32x8, but the command line gives 16x8 for it"},
        {"4:2:2 original",
         "YUV4MPEG2 W16 H8 C422\n",
         "",
         {},
         "Y4M header of original file '{org}': colour space '422" + colour},
        {"4:4:4 reconstruction",
         "",
         "YUV4MPEG2 W16 H8 C444\n",
         {},
         "Y4M header of reconstructed file '{rec}': colour space '444" + colour},
        {"monochrome original",
         "YUV4MPEG2 W16 H8 Cmono\n",
         "",
         {},
         "Y4M header of original file '{org}': colour space 'mono" + colour},
        {"4:2:2 at 10 bits",
         "YUV4MPEG2 W16 H8 C422p10\n",
         "",
         {},
         "Y4M header of original file '{org}': colour space '422p10" + colour},
        {"no W",
         "",
         "YUV4MPEG2 H8 C420\n",
         {},
         "Y4M header of reconstructed file '{rec}' has no W tag"},
        {"10 bits against --bit-depth=8",
         "YUV4MPEG2 W16 H8 C420p10\n",
         "",
         {"--bit-depth=8"},
         "Y4M original file '{org}' holds 10-bit samples, but --bit-depth has 8 bits"},
        {"8 bits against --bit-depth=10",
         "",
         "YUV4MPEG2 W16 H8 C420jpeg\n",
         {"--bit-depth=10"},
         "Y4M reconstructed file '{rec}' holds 8-bit samples, but --bit-depth has 10 bits"},
        {"a 10-bit original and an 8-bit reconstruction",
         "YUV4MPEG2 W16 H8 C420p10\n",
         "YUV4MPEG2 W16 H8 C420\n",
         {},
         "Y4M reconstructed file '{rec}' holds 8-bit samples, but the original file has 10 bits"},
        {"12 and 10 bits",
         "YUV4MPEG2 W16 H8 C420p12\n",
         "YUV4MPEG2 W16 H8 C420p10\n",
         {},
         "Y4M reconstructed file '{rec}' holds 10-bit samples, but the original file has 12 bits"},
        {"12 and 10 bits with --bit-depth=12",
         "YUV4MPEG2 W16 H8 C420p12\n",
         "YUV4MPEG2 W16 H8 C420p10\n",
         {"--bit-depth=12"},
         "Y4M reconstructed file '{rec}' holds 10-bit samples, but --bit-depth has 12 bits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Files f;
        // Frames that would fit at any of the depths above.
        const Bytes frames = make_sequence_16(16, 8, 2, 3, 8);
        // The frames are 8-bit values in two-byte samples, 384 bytes each for 16x8. A raw file of
        // 768 bytes is thus two whole frames at 9 to 16 bits or four at 8 bits, so its length
        // gives no other reason for the run to fail.
        write_file(f.org, c.org_header.empty() ? frames : make_y4m(c.org_header, frames, 384));
        write_file(f.rec, c.rec_header.empty() ? frames : make_y4m(c.rec_header, frames, 384));
        write_file(f.roi, ROI);
        std::string message = c.message;
        // The paths exist only once f has been made, so they are filled in here. Only the first
        // occurrence of a placeholder is replaced, which is enough as no message has the same one
        // twice.
        for (const auto& [name, path] : {std::pair<std::string, std::string>{"{org}", f.org},
                                         std::pair<std::string, std::string>{"{rec}", f.rec}}) {
            const size_t at = message.find(name);
            if (at != std::string::npos) {
                message.replace(at, name.size(), path);
            }
        }
        const RunResult r = quality(f, c.options, {"16", "8"});
        // Tells an orderly exit with an error from a run that was killed by a signal.
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "\nERROR: " + message + "!\n\n");
    }
}

TEST(Y4mQuality, ABadFrameLineEndsTheRunNamingItsFrameAfterTheLinesBeforeIt) {
    const std::string header = "YUV4MPEG2 W16 H8 C420\n";
    const Bytes org = make_sequence(16, 8, 3, 21);
    const Bytes rec = distorted(org, 22, 8);
    Files good;
    write_file(good.org, make_y4m(header, org, 192));
    write_file(good.rec, make_y4m(header, rec, 192));
    write_file(good.roi, ROI);
    const RunResult whole = quality(good, {}, {"16", "8"});
    ASSERT_EQ(whole.exit_status, 0) << whole.err;
    // Cuts the report just before the row of frame 2; the + 1 keeps the line feed that ends the
    // row of frame 1. If no such row is found, npos + 1 wraps to 0, the text is empty and the next
    // check stops the test.
    const std::string first_two = whole.out.substr(0, whole.out.find("\n2\t") + 1);
    ASSERT_EQ(model::parse_report(first_two + "\n\n").frames.size(), 2u) << first_two;

    // Offset of the third frame line: each frame before it takes 6 bytes for "FRAME\n" and 192 for
    // its samples. With the 22-byte header this is 22 + 2 * 198 = 418.
    const size_t frame_2 = header.size() + 2 * (6 + 192);
    const struct {
        std::string name;
        bool original;
        std::string line; // replaces frame 2's line, "FRAME\n"
        std::string message;
    } cases[] = {
        {"a wrong letter in the original", true, "FRAMX\n", "does not begin with FRAME"},
        {"a carriage return in the reconstruction", false, "FRAME\r", "does not begin with FRAME"},
        {"a line of 300 bytes", false, "FRAME " + std::string(293, 'x') + "\n",
         "has a FRAME line longer than 256 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Files f;
        Bytes bad = make_y4m(header, c.original ? org : rec, 192);
        // The old line is erased and the new one inserted, not overwritten, because the
        // replacement can be longer than 6 bytes: the last case has 6 + 293 + 1 = 300.
        bad.erase(bad.begin() + static_cast<long>(frame_2),
                  bad.begin() + static_cast<long>(frame_2) + 6);
        bad.insert(bad.begin() + static_cast<long>(frame_2), c.line.begin(), c.line.end());
        write_file(f.org, c.original ? bad : read_file(good.org));
        write_file(f.rec, c.original ? read_file(good.rec) : bad);
        write_file(f.roi, ROI);
        const RunResult r = quality(f, {"--quiet"}, {"16", "8"});
        EXPECT_EQ(r.exit_status, 1);
        // The rows of frames 0 and 1 have to be out already when the error comes, and nothing may
        // follow them.
        EXPECT_EQ(r.out, first_two);
        EXPECT_EQ(r.err, "\nERROR: frame 2 of Y4M " +
                             std::string(c.original ? "original file '" + f.org
                                                    : "reconstructed file '" + f.rec) +
                             "' " + c.message + "!\n\n");
    }

    // Frames of another size than the header says: the second frame line
    // is not where it should be.
    Files f;
    // A 16x4 frame has 96 bytes, but the header promises 192. Frame 0 therefore swallows its own
    // 96 bytes, the next frame line (6) and 90 bytes of samples, and the line of frame 1 is looked
    // for in the middle of sample data.
    write_file(f.org, make_y4m("YUV4MPEG2 W16 H8\n", make_sequence(16, 4, 4, 23), 96));
    write_file(f.rec, read_file(good.rec));
    write_file(f.roi, ROI);
    const RunResult r = quality(f, {"--quiet"}, {"16", "8"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(model::parse_report(r.out + "\n\n").frames.size(), 1u) << r.out;
    EXPECT_EQ(r.err, "\nERROR: frame 1 of Y4M original file '" + f.org +
                         "' does not begin with FRAME!\n\n");
}

TEST(Y4mQuality, FrameLinesWithParametersAreSkipped) {
    const std::string header = "YUV4MPEG2 W16 H8 C420p10\n";
    const uint64_t frame = y4m_frame_bytes(16, 8, 10);
    const Bytes org = make_sequence_16(16, 8, 3, 31, 10);
    const Bytes rec = distorted(org, 32, 10);
    Files plain;
    write_file(plain.org, make_y4m(header, org, frame));
    write_file(plain.rec, make_y4m(header, rec, frame));
    write_file(plain.roi, ROI);
    const RunResult expected = quality(plain, {}, {"16", "8"});
    ASSERT_EQ(expected.exit_status, 0) << expected.err;

    // The word FRAME comes again inside the line, and each line is 21 bytes longer than the plain
    // one. A reader that searched for the word or skipped a fixed 6 bytes would lose its place and
    // give other figures.
    const std::string line = "FRAME Ip A1:1 XFRAME=FRAME\n"; // 27 bytes
    Files f;
    write_file(f.org, make_y4m(header, org, frame, line));
    write_file(f.rec, make_y4m(header, rec, frame, line));
    write_file(f.roi, ROI);
    // Through a pipe: read line by line, nothing to warn of.
    const RunResult piped =
        run_shell("cat " + shell_quote(f.org) + " | " + shell_quote(ROI_QUALITY_PATH) + " 16 8 - " +
                  shell_quote(plain.rec) + " " + shell_quote(f.roi));
    // In the piped run only the original, read from standard input, has the long lines; the
    // reconstruction is the plain one. The run from disk below has them in both files.
    EXPECT_EQ(piped.exit_status, 0) << piped.err;
    EXPECT_EQ(piped.out, expected.out);
    EXPECT_EQ(piped.err, "");
    // From files on disk too: a Y4M file is read frame line by frame line,
    // so longer lines are nothing to warn of.
    const RunResult r = quality(f, {}, {"16", "8"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, expected.out);
    EXPECT_EQ(r.err, "");
}

} // namespace
