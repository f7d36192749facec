// End-to-end runs of roi_overlay on Y4M input: the output is Y4M, its header
// line the input's unchanged and a plain frame line before each frame; the
// frames are drawn as the same frames read raw; odd sizes have the chroma
// planes Y4M rounds up; headers and frame lines it cannot read are refused.
// Debian's ffmpeg, when present, reads the output back.

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The closing message of a successful run: the tests expect it on the standard output when the
// result goes to a named file, and on the standard error when the result itself goes to the
// standard output.
const std::string DONE = "Draw ROI is done!\n";

// Text followed by raw bytes. With empty `bytes` it merely turns a string into Bytes, so that it
// can be compared with a file that was read back.
Bytes concat(const std::string& text, const Bytes& bytes) {
    Bytes out(text.begin(), text.end());
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// `exists` tells a run that left no output file from one that left an empty file; `output` is
// empty in both cases.
struct Drawn {
    RunResult result;
    Bytes output;
    bool exists = false;
};

// One run in `dir` on `input` (written to in.<ext>), output out.<ext>.
Drawn overlay_in(const TempDir& dir, int w, int h, const Bytes& input, const std::string& ext,
                 const std::string& roi, const std::vector<std::string>& options = {}) {
    // The names are fixed by `ext`, so a test can find in.y4m and out.y4m in its directory
    // afterwards. A second run with the same extension in one directory would overwrite the first,
    // which is why runs that are compared get a TempDir each.
    const std::string in = dir.file("in." + ext);
    const std::string out = dir.file("out." + ext);
    write_file(in, input);
    write_file(dir.file("roi.txt"), roi);
    // Options come first, then the five positional arguments in the order width, height, input,
    // ROI file, output.
    std::vector<std::string> args = options;
    for (const std::string& arg :
         {std::to_string(w), std::to_string(h), in, dir.file("roi.txt"), out}) {
        args.push_back(arg);
    }
    Drawn drawn;
    drawn.result = run_program(ROI_OVERLAY_PATH, args);
    // Looked up whatever the exit status is: tests of refused input need to know whether a file
    // was made, or whether one that was there before is still intact.
    drawn.exists = file_exists(out);
    if (drawn.exists) {
        drawn.output = read_file(out);
    }
    return drawn;
}

// One line for each of the three frames most tests use. On frame 1, rectangle 4 starts at (-2,-2)
// and so leaves the picture at the top and left, and it meets rectangle 3 in column 5, rows 2 to
// 5, so clipping and drawing order both matter.
const std::string ROI = "0: 1=(0,0,16,8) 2=(3,1,7,5)\n1: 3=(5,2,6,4) 4=(-2,-2,8,8)\n"
                        "2: 5=(1,1,14,6)\n";

// The decoded frames of a Y4M file, as ffmpeg writes them raw.
Bytes decoded_by_ffmpeg(const std::string& path) {
    // With `-v error` ffmpeg reports nothing but errors, so an empty error stream below means that
    // it read the file without complaint. The frames come back through the standard output and are
    // taken from the captured string byte by byte.
    const RunResult r =
        run_shell("ffmpeg -nostdin -v error -i " + shell_quote(path) + " -f rawvideo -");
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return Bytes(r.out.begin(), r.out.end());
}

TEST(OverlayY4m, WritesTheHeaderUnchangedAndPlainFrameLinesAroundTheFramesDrawnAsRaw) {
    // `depth` is what the header implies and must match it: it chooses the samples that are
    // generated and the --bit-depth of the raw run. A header without a C tag stands for 8 bits.
    const struct {
        std::string name;
        std::string header;
        int depth;
    } cases[] = {
        {"8 bits",
         "YUV4MPEG2 W16 H8 F30000:1001 Ip A1:1 C420jpeg XYSCSS=420JPEG XCOLORRANGE=LIMITED\n", 8},
        {"no C tag, tags in another order", "YUV4MPEG2 F25:1 H8 W16\n", 8},
        {"10 bits", "YUV4MPEG2 W16 H8 F25:1 Ip A0:0 C420p10 XYSCSS=420P10\n", 10},
        {"16 bits", "YUV4MPEG2 W16 H8 C420p16\n", 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes frames =
            c.depth == 8 ? make_sequence(16, 8, 3, 7) : make_sequence_16(16, 8, 3, 7, c.depth);
        // A 16x8 frame has 128 + 32 + 32 = 192 samples, so 192 bytes at 8 bits and 384 at the
        // greater depths, where a sample takes two bytes.
        const uint64_t frame = y4m_frame_bytes(16, 8, c.depth);
        TempDir raw_dir;
        // Raw input has no header to tell the depth, so this run needs the option; the first Y4M
        // run below must find the depth in its header.
        const std::vector<std::string> depth_option = {"--bit-depth=" + std::to_string(c.depth)};
        const Drawn raw = overlay_in(raw_dir, 16, 8, frames, "yuv", ROI, depth_option);
        // Fatal, because the raw output is the reference for every comparison that follows.
        ASSERT_EQ(raw.result.exit_status, 0) << raw.result.err;
        ASSERT_EQ(raw.output.size(), frames.size());

        TempDir dir;
        const Drawn y4m = overlay_in(dir, 16, 8, make_y4m(c.header, frames, frame), "y4m", ROI);
        EXPECT_EQ(y4m.result.exit_status, 0) << y4m.result.err;
        EXPECT_EQ(y4m.result.out, DONE);
        EXPECT_EQ(y4m.result.err, "");
        // Wrapping the raw output in the same header and plain frame lines checks the header, the
        // frame lines and the drawn samples in a single comparison.
        EXPECT_EQ(y4m.output, make_y4m(c.header, raw.output, frame));

        // The depth may be given as well, when it agrees.
        TempDir agreeing;
        const Drawn given = overlay_in(agreeing, 16, 8, make_y4m(c.header, frames, frame), "y4m",
                                       ROI, depth_option);
        EXPECT_EQ(given.result.exit_status, 0) << given.result.err;
        EXPECT_EQ(given.output, y4m.output);

        // An extra check only: without ffmpeg on the path the case rests on the byte comparisons
        // above.
        if (program_on_path("ffmpeg")) {
            EXPECT_EQ(decoded_by_ffmpeg(dir.file("out.y4m")), raw.output);
        }
    }
}

TEST(OverlayY4m, FrameLineParametersAreReadAndNotWritten) {
    const std::string header = "YUV4MPEG2 W16 H8 C420\n";
    const Bytes frames = make_sequence(16, 8, 3, 9);
    const uint64_t frame = y4m_frame_bytes(16, 8, 8);
    TempDir plain_dir;
    const Drawn plain = overlay_in(plain_dir, 16, 8, make_y4m(header, frames, frame), "y4m", ROI);
    ASSERT_EQ(plain.result.exit_status, 0) << plain.result.err;

    // From a pipe the parameters are simply skipped.
    TempDir dir;
    // The last argument replaces the plain frame line. Its tag value repeats the word FRAME, so a
    // reader that looked for that word instead of the end of the line would take the frame from
    // the wrong place.
    const Bytes with_parameters = make_y4m(header, frames, frame, "FRAME Ip A1:1 XTAG=FRAME\n");
    write_file(dir.file("in.y4m"), with_parameters);
    write_file(dir.file("roi.txt"), ROI);
    // The input `-` is the standard input. A shell pipeline returns the status of its last
    // command, so the exit status checked here is that of roi_overlay, not of cat.
    const RunResult piped = run_shell(
        "cat " + shell_quote(dir.file("in.y4m")) + " | " + shell_quote(ROI_OVERLAY_PATH) +
        " 16 8 - " + shell_quote(dir.file("roi.txt")) + " " + shell_quote(dir.file("out.y4m")));
    EXPECT_EQ(piped.exit_status, 0) << piped.err;
    EXPECT_EQ(piped.out, DONE);
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(read_file(dir.file("out.y4m")), plain.output);

    // A file on disk is read frame line by frame line as well: its longer
    // lines are nothing to warn of, and every frame is drawn.
    TempDir on_disk;
    const Drawn r = overlay_in(on_disk, 16, 8, with_parameters, "y4m", ROI);
    EXPECT_EQ(r.result.exit_status, 0) << r.result.err;
    EXPECT_EQ(r.result.out, DONE);
    EXPECT_EQ(r.output, plain.output);
    EXPECT_EQ(r.result.err, "");
}

// Y4M rounds chroma up: a 5 x 3 frame has chroma planes of 3 x 2 samples,
// 15 + 6 + 6 = 27 samples. The outline of (0,0,5,3) covers the luma border,
// and its chroma rectangle (0,0,2,1) the first two samples of the first
// chroma row; the third chroma column and the second row stay.
TEST(OverlayY4m, OddSizesHaveTheChromaPlanesRoundedUp) {
    for (const int depth : {8, 10}) {
        SCOPED_TRACE(std::to_string(depth) + " bits");
        const std::string header =
            depth == 8 ? "YUV4MPEG2 W5 H3 F25:1\n" : "YUV4MPEG2 W5 H3 F25:1 C420p10\n";
        // Colours are scaled to the depth by a shift: at 10 bits luma 235 becomes 235 << 2 = 940
        // and chroma 128 becomes 512.
        const int shift = depth - 8;
        // Input samples 1 ... 27 in file order, two frames.
        std::vector<uint32_t> values;
        for (int f = 0; f < 2; ++f) {
            for (uint32_t k = 1; k <= 27; ++k) {
                // The frames hold 1 to 27 and 31 to 57. No value occurs twice, so a sample copied
                // to or from the wrong place shows up.
                values.push_back(k + 30 * static_cast<uint32_t>(f));
            }
        }
        // Only indices below 27 are changed afterwards, so the second frame keeps its input
        // values.
        std::vector<uint32_t> expected = values;
        const char* luma_drawn = "#####"
                                 "#...#"
                                 "#####";
        for (int k = 0; k < 15; ++k) {
            if (luma_drawn[k] == '#') {
                expected[static_cast<size_t>(k)] = 235u << shift;
            }
        }
        // Index 15 is the first U sample, right after the 15 luma samples. Each chroma plane has 6
        // samples, so adding 6 reaches the same position in V, at 21 and 22.
        for (const int k : {15, 16}) {
            expected[static_cast<size_t>(k)] = 128u << shift;     // U (0,0), (1,0)
            expected[static_cast<size_t>(k + 6)] = 128u << shift; // V (0,0), (1,0)
        }
        // Above 8 bits a sample is stored low byte first: 940 is 0x3AC and becomes the bytes AC
        // 03.
        auto bytes_of = [depth](const std::vector<uint32_t>& samples) {
            Bytes bytes;
            for (const uint32_t v : samples) {
                bytes.push_back(static_cast<uint8_t>(v & 0xFF));
                if (depth > 8) {
                    bytes.push_back(static_cast<uint8_t>(v >> 8));
                }
            }
            return bytes;
        };
        const uint64_t frame = y4m_frame_bytes(5, 3, depth);
        ASSERT_EQ(frame, 27u * (depth > 8 ? 2 : 1));
        TempDir dir;
        // The second frame has no line: copied unchanged.
        const Drawn r = overlay_in(dir, 5, 3, make_y4m(header, bytes_of(values), frame), "y4m",
                                   "0 1 0 0 5 3\n", {"--quiet"});
        EXPECT_EQ(r.result.exit_status, 0) << r.result.err;
        // The closing message is expected even with --quiet.
        EXPECT_EQ(r.result.out, DONE);
        EXPECT_EQ(r.output, make_y4m(header, bytes_of(expected), frame));
        if (program_on_path("ffmpeg")) {
            // Players read the result as the frames drawn here.
            EXPECT_EQ(decoded_by_ffmpeg(dir.file("out.y4m")), bytes_of(expected));
        }
    }
}

TEST(OverlayY4m, AnInputWithoutAWholeFrameGivesTheHeaderLineAlone) {
    const std::string header = "YUV4MPEG2 W16 H8 C420\n";
    TempDir dir;
    // A frame line and 100 of the 192 bytes of the frame.
    Bytes input = concat(header + "FRAME\n", Bytes(100, 7));
    // A cut frame is worth warnings, not a failure: the run still succeeds, first naming the
    // partial frame and then the lack of any whole one.
    const Drawn r = overlay_in(dir, 16, 8, input, "y4m", ROI);
    EXPECT_EQ(r.result.exit_status, 0) << r.result.err;
    EXPECT_EQ(r.result.out, DONE);
    const Bytes header_only(header.begin(), header.end());
    EXPECT_EQ(r.output, header_only);
    EXPECT_EQ(r.result.err, "warning: input file '" + dir.file("in.y4m") +
                                "' ends inside frame 0, after 100 of its 192 bytes: the partial "
                                "frame is ignored (a wrong size or bit depth, or a cut stream?)\n"
                                "warning: input file '" +
                                dir.file("in.y4m") +
                                "' holds no whole frame of 16x8: the output holds only its Y4M "
                                "header line (a wrong size?)\n");
}

TEST(OverlayY4m, HeadersThatDoNotFitTheRunAreRefusedAndNoOutputIsMade) {
    const Bytes frames = make_sequence(16, 8, 1, 3);
    const struct {
        std::string name;
        std::string header;
        std::vector<std::string> options;
        std::string message; // %s stands for the input's path
    } cases[] = {
        {"a width other than the command line's",
         "YUV4MPEG2 W8 H8\n",
         {},
         "Y4M input file '%s' is 8x8, but the command line gives 16x8 for it"},
        {"a height other than the command line's",
         "YUV4MPEG2 W16 H16 C420p10\n",
         {},
         "Y4M input file '%s' is 16x16, but the command line gives 16x8 for it"},
        {"4:2:2",
         "YUV4MPEG2 W16 H8 C422\n",
         {},
         "Y4M header of input file '%s': colour space '422' is not 4:2:0 (only 420, 420jpeg, "
         "420mpeg2, 420paldv and 420p9 ... 420p16 are read)"},
        {"4:4:4",
         "YUV4MPEG2 W16 H8 C444\n",
         {},
         "Y4M header of input file '%s': colour space '444' is not 4:2:0 (only 420, 420jpeg, "
         "420mpeg2, 420paldv and 420p9 ... 420p16 are read)"},
        {"monochrome",
         "YUV4MPEG2 W16 H8 Cmono\n",
         {},
         "Y4M header of input file '%s': colour space 'mono' is not 4:2:0 (only 420, 420jpeg, "
         "420mpeg2, 420paldv and 420p9 ... 420p16 are read)"},
        {"no H", "YUV4MPEG2 W16 F25:1\n", {}, "Y4M header of input file '%s' has no H tag"},
        {"10 bits against --bit-depth=8",
         "YUV4MPEG2 W16 H8 C420p10\n",
         {"--bit-depth=8"},
         "Y4M input file '%s' holds 10-bit samples, but --bit-depth has 8 bits"},
        {"8 bits against --bit-depth=12",
         "YUV4MPEG2 W16 H8 C420mpeg2\n",
         {"--bit-depth=12"},
         "Y4M input file '%s' holds 8-bit samples, but --bit-depth has 12 bits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The body is one 8-bit frame of 192 bytes for every case, even where the header announces
        // another size or format. That does no harm, because the refusal expected here concerns
        // the header alone.
        const Drawn r =
            overlay_in(dir, 16, 8, make_y4m(c.header, frames, 192), "y4m", ROI, c.options);
        std::string message = c.message;
        // Every message in the table must contain %s: without it `find` returns npos and `replace`
        // throws.
        message.replace(message.find("%s"), 2, dir.file("in.y4m"));
        EXPECT_EQ(r.result.exit_status, 1);
        EXPECT_EQ(r.result.out, "");
        EXPECT_EQ(r.result.err, "\nERROR: " + message + "!\n\n");
        EXPECT_FALSE(r.exists);
        // Besides the missing out.y4m, this shows that no file under another name was left behind.
        EXPECT_EQ(directory_entries(dir), (std::vector<std::string>{"in.y4m", "roi.txt"}));
    }
}

TEST(OverlayY4m, ABadFrameLineEndsTheRunNamingItsFrameAndLeavesNoOutput) {
    const std::string header = "YUV4MPEG2 W16 H8\n";
    const Bytes frames = make_sequence(16, 8, 3, 5);
    Bytes input = make_y4m(header, frames, 192);
    // Frame 2's line.
    const size_t at = header.size() + 2 * (6 + 192);
    // Guards the offset: if the layout changed, the edit below would damage a sample instead of
    // the frame line, and the test would check something else.
    ASSERT_EQ(std::string(input.begin() + static_cast<long>(at),
                          input.begin() + static_cast<long>(at) + 6),
              "FRAME\n");
    // Turns FRAME into FRAMX and leaves the length of the line as it was.
    input[at + 4] = 'X';
    TempDir dir;
    // Placed at the output path before the run. Frames 0 and 1 are good and the error comes only
    // at frame 2, so this file survives only if the output path is left alone until the whole
    // input has been read.
    write_file(dir.file("out.y4m"), std::string("older output"));
    const Drawn r = overlay_in(dir, 16, 8, input, "y4m", ROI);
    EXPECT_EQ(r.result.exit_status, 1);
    EXPECT_EQ(r.result.out, "");
    EXPECT_EQ(r.result.err, "\nERROR: frame 2 of Y4M input file '" + dir.file("in.y4m") +
                                "' does not begin with FRAME!\n\n");
    EXPECT_EQ(r.output, concat("older output", {}));
    EXPECT_EQ(directory_entries(dir), (std::vector<std::string>{"in.y4m", "out.y4m", "roi.txt"}));
}

TEST(OverlayY4m, AStandardOutputOfAY4mInputIsY4m) {
    const std::string header = "YUV4MPEG2 W16 H8 C420p12 F24:1\n";
    const Bytes frames = make_sequence_16(16, 8, 3, 11, 12);
    const Bytes input = make_y4m(header, frames, y4m_frame_bytes(16, 8, 12));
    TempDir file_dir;
    const Drawn to_file = overlay_in(file_dir, 16, 8, input, "y4m", ROI);
    ASSERT_EQ(to_file.result.exit_status, 0) << to_file.result.err;

    TempDir dir;
    write_file(dir.file("in.y4m"), input);
    write_file(dir.file("roi.txt"), ROI);
    const RunResult r =
        run_program(ROI_OVERLAY_PATH, {"16", "8", dir.file("in.y4m"), dir.file("roi.txt"), "-"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // The standard output carries the Y4M stream here, so the closing message has to go to the
    // error stream; on the standard output it would add bytes after the last frame.
    EXPECT_EQ(r.err, DONE);
    EXPECT_EQ(Bytes(r.out.begin(), r.out.end()), to_file.output);
    EXPECT_EQ(directory_entries(dir), (std::vector<std::string>{"in.y4m", "roi.txt"}));
}

} // namespace
