// End-to-end runs of roi_sample_gen: the files it writes, their sizes and
// contents, its determinism and its handling of bad arguments and failed
// writes.

#include "roi_reader.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The macro comes from outside the source. run_program does not search the PATH, so it has to be a
// usable path and not a bare name.
const std::string GENERATOR = ROI_SAMPLE_GEN_PATH;

// The order matters: the size test expects the generator to print its lines about the files in
// this order.
const std::vector<std::string> SAMPLE_FILES{"original.yuv", "reconstructed.yuv", "roi.txt",
                                            "stream.bin"};

// The arguments of one run and the sizes that follow from them.
struct SampleCase {
    // Nothing checks these strings against the numbers below. The strings drive the generator and
    // the numbers drive the expectations, so both must change together.
    std::vector<std::string> size_args; // w h frames [s], or empty for the defaults
    int32_t w;
    int32_t h;
    int frames;
    int s;

    // Each downsampling stage halves both sides, so 256x128 with s = 2 is reconstructed at 64x32.
    int32_t rec_w() const { return w >> s; }
    int32_t rec_h() const { return h >> s; }
};

const SampleCase DEFAULT_CASE{{}, 352, 288, 30, 0};
const SampleCase SMALL_CASE{{"64", "48", "5"}, 64, 48, 5, 0};
const SampleCase SMALL_REDUCED_CASE{{"64", "48", "5", "1"}, 64, 48, 5, 1};
const SampleCase TWO_STAGES_CASE{{"256", "128", "4", "2"}, 256, 128, 4, 2};
// Long enough for frames with two and with three rectangles.
const SampleCase LONG_CASE{{"96", "64", "40", "0"}, 96, 64, 40, 0};

// GoogleTest finds this overload by argument-dependent lookup and prints a failing parameter as a
// command line instead of a dump of its bytes.
void PrintTo(const SampleCase& c, std::ostream* os) {
    *os << "roi_sample_gen <dir>";
    for (const std::string& a : c.size_args) {
        *os << ' ' << a;
    }
}

// GoogleTest wants names that are unique within a suite and made of letters, digits and
// underscores. The small cases become "64x48_5frames_s0" and "64x48_5frames_s1", and the first
// case "352x288_30frames_s0_defaults".
std::string case_name(const ::testing::TestParamInfo<SampleCase>& info) {
    const SampleCase& c = info.param;
    return std::to_string(c.w) + "x" + std::to_string(c.h) + "_" + std::to_string(c.frames) +
           "frames_s" + std::to_string(c.s) + (c.size_args.empty() ? "_defaults" : "");
}

RunResult run_generator(const std::string& dir, const std::vector<std::string>& size_args) {
    // The output directory goes first. With empty `size_args` it is the only argument, which makes
    // the generator fall back on its default sizes.
    std::vector<std::string> args{dir};
    args.insert(args.end(), size_args.begin(), size_args.end());
    return run_program(GENERATOR, args);
}

// Runs the generator into `dir` and fails the test unless it succeeded.
void generate(const TempDir& dir, const SampleCase& c) {
    // The ASSERT macros need a function returning void and leave only this function, so after a
    // failure the calling test still goes on to its own checks.
    const RunResult r = run_generator(dir.path(), c.size_args);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    ASSERT_EQ(r.err, "");
}

// Splits at line feeds and keeps blank lines as empty strings: "a\n\nb\n" gives three lines, and
// an empty file gives none. Text without a closing line feed is reported and left out of the
// result.
std::vector<std::string> lines_of(const std::vector<uint8_t>& bytes) {
    std::vector<std::string> lines;
    std::string current;
    for (uint8_t b : bytes) {
        if (b == '\n') {
            lines.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(b);
        }
    }
    EXPECT_EQ(current, "") << "text after the last line feed";
    return lines;
}

struct Rect {
    int32_t id, x, y, w, h;
    // The comparisons of whole rectangle lists rely on this operator. The id takes part, so the
    // same area under another number counts as a different rectangle.
    bool operator==(const Rect& o) const {
        return id == o.id && x == o.x && y == o.y && w == o.w && h == o.h;
    }
};

// Parses "N: 1=(x,y,w,h) 2=(x,y,w,h) ..." exactly; fails the test on any
// other text.
std::vector<Rect> parse_roi_line(const std::string& line, int expected_frame) {
    // Two patterns are needed because a repeated group keeps only its last match: this one checks
    // the form of the whole line, with at least one rectangle, and `group` then steps through the
    // rectangles one at a time.
    static const std::regex whole(R"(^(\d+):((?: \d+=\(\d+,\d+,\d+,\d+\))+)$)");
    static const std::regex group(R"( (\d+)=\((\d+),(\d+),(\d+),(\d+)\))");
    std::smatch m;
    if (!std::regex_match(line, m, whole)) {
        ADD_FAILURE() << "malformed ROI line: '" << line << "'";
        // The failure is already recorded, so an empty list is enough for the caller, whose checks
        // on the number of rectangles then fail as well.
        return {};
    }
    EXPECT_EQ(std::stoi(m[1]), expected_frame) << line;
    std::vector<Rect> rects;
    // The regex iterator keeps iterators into the string it searches, so the text is copied into a
    // named string that outlives the loop.
    const std::string groups = m[2];
    for (auto it = std::sregex_iterator(groups.begin(), groups.end(), group);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& g = *it;
        rects.push_back(Rect{std::stoi(g[1]), std::stoi(g[2]), std::stoi(g[3]), std::stoi(g[4]),
                             std::stoi(g[5])});
    }
    return rects;
}

std::vector<std::vector<Rect>> read_rois(const TempDir& dir, const SampleCase& c) {
    std::vector<std::vector<Rect>> rois;
    const std::vector<std::string> lines = lines_of(read_file(dir.file("roi.txt")));
    for (size_t i = 0; i < lines.size(); ++i) {
        // The line's index is the frame number it must carry, so numbering has to start at 0 and
        // run without gaps or repeats.
        rois.push_back(parse_roi_line(lines[i], static_cast<int>(i)));
    }
    EXPECT_EQ(rois.size(), static_cast<size_t>(c.frames));
    return rois;
}

// One plane of frame `k` of a raw 4:2:0 file image at w x h; plane 0 is Y,
// 1 is U, 2 is V.
std::vector<uint8_t> plane_of(const std::vector<uint8_t>& file, int32_t w, int32_t h, int k,
                              int plane) {
    // For 64x48, luma is 3072 samples, each chroma plane 768 and a frame 4608 bytes, so the V
    // plane of frame 1 starts at 4608 + 3072 + 768 = 8448. Taking chroma as a quarter of luma
    // relies on even sides, and the file must hold frame `k` in full, as the range is not checked.
    const auto luma = static_cast<size_t>(w) * static_cast<size_t>(h);
    const size_t chroma = luma / 4;
    size_t start = static_cast<size_t>(k) * static_cast<size_t>(frame_bytes(w, h));
    size_t size = luma;
    if (plane > 0) {
        start += luma + (plane == 2 ? chroma : 0);
        size = chroma;
    }
    return std::vector<uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(start),
                                file.begin() + static_cast<std::ptrdiff_t>(start + size));
}

// The plane reduced by averaging blocks of `scale` x `scale` samples.
std::vector<uint8_t> reduce(const std::vector<uint8_t>& plane, int32_t w, int32_t h,
                            int32_t scale) {
    // Only whole blocks count: columns or rows left over when a side is not a multiple of `scale`
    // are ignored.
    const int32_t rw = w / scale;
    const int32_t rh = h / scale;
    std::vector<uint8_t> out(static_cast<size_t>(rw * rh));
    for (int32_t y = 0; y < rh; ++y) {
        for (int32_t x = 0; x < rw; ++x) {
            int sum = 0;
            for (int32_t j = 0; j < scale; ++j) {
                for (int32_t i = 0; i < scale; ++i) {
                    sum += plane[static_cast<size_t>((y * scale + j) * w + x * scale + i)];
                }
            }
            // Adding half the block's sample count rounds to nearest, with halves going up: a 2x2
            // block with sum 10 averages 2.5 and gives (10 + 2) / 4 = 3. With a scale of 1 the
            // plane comes back unchanged.
            out[static_cast<size_t>(y * rw + x)] =
                static_cast<uint8_t>((sum + scale * scale / 2) / (scale * scale));
        }
    }
    return out;
}

// The 64-bit FNV-1a hash: each byte is XORed in before the multiplication, which wraps modulo
// 2^64. The result depends on the order of the bytes as well as their values.
uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (uint8_t b : bytes) {
        hash = (hash ^ b) * 1099511628211ull;
    }
    return hash;
}

// 65025 is 255 squared, the peak of 8-bit samples, and ssd / count is the mean squared error, so
// an error of 1 gives about 48.1 dB. With IEEE doubles, a zero `ssd` over some samples gives
// infinity, while no samples at all give NaN, which fails every comparison made with it.
double psnr(double ssd, double count) {
    return 10.0 * std::log10(65025.0 * count / ssd);
}

// ---------------------------------------------------------------------------

class SampleGenSizes : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SampleGenSizes, WritesFourFilesOfTheExpectedSizes) {
    const SampleCase c = GetParam();
    TempDir dir;
    const RunResult r = run_generator(dir.path(), c.size_args);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    const auto frames = static_cast<uint64_t>(c.frames);
    EXPECT_EQ(read_file(dir.file("original.yuv")).size(), frames * frame_bytes(c.w, c.h));
    EXPECT_EQ(read_file(dir.file("reconstructed.yuv")).size(),
              frames * frame_bytes(c.rec_w(), c.rec_h()));
    // The expected size is a fortieth of the reconstructed luma samples of the whole sequence,
    // rounded down once at the end. Four frames of 64x32 are 8192 samples and give 204 bytes.
    EXPECT_EQ(read_file(dir.file("stream.bin")).size(),
              frames * static_cast<uint64_t>(c.rec_w() * c.rec_h()) / 40);
    EXPECT_EQ(lines_of(read_file(dir.file("roi.txt"))).size(), frames);

    // One short line per file, naming it.
    std::istringstream out(r.out);
    std::string line;
    for (const std::string& name : SAMPLE_FILES) {
        ASSERT_TRUE(std::getline(out, line)) << r.out;
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test.
        EXPECT_EQ(line.rfind(dir.file(name) + ": ", 0), 0u) << line;
        EXPECT_LT(line.size(), 120u) << line;
    }
    EXPECT_FALSE(std::getline(out, line)) << "extra output: " << line;
}

INSTANTIATE_TEST_SUITE_P(Cases, SampleGenSizes,
                         ::testing::Values(DEFAULT_CASE, SMALL_CASE, SMALL_REDUCED_CASE,
                                           TWO_STAGES_CASE),
                         case_name);

TEST(SampleGen, TwoRunsWriteIdenticalBytes) {
    for (const SampleCase& c : {DEFAULT_CASE, SMALL_REDUCED_CASE}) {
        TempDir first;
        TempDir second;
        // Each run gets a directory of its own, so the second cannot pass by finding the first
        // one's files, and content that depended on the output path would show up as a difference.
        generate(first, c);
        generate(second, c);
        for (const std::string& name : SAMPLE_FILES) {
            EXPECT_EQ(read_file(first.file(name)), read_file(second.file(name))) << name;
        }
    }
}

// The content comes from integer arithmetic only, so it is the same on every
// machine and compiler. These checksums pin it: a change to the picture
// content on purpose must update them, a change by accident (for instance a
// platform-dependent maths function) shows up here.
TEST(SampleGen, ContentMatchesItsChecksums) {
    TempDir dir;
    // This case has one downsampling stage, so the checksum of the reconstruction covers a 32x24
    // picture as well as the coding error.
    generate(dir, SMALL_REDUCED_CASE);
    EXPECT_EQ(fnv1a(read_file(dir.file("original.yuv"))), 0x01bdbfaca66ea47eull);
    EXPECT_EQ(fnv1a(read_file(dir.file("reconstructed.yuv"))), 0x99655cf53b08c8d7ull);
    EXPECT_EQ(fnv1a(read_file(dir.file("roi.txt"))), 0x57b813c63adb2e7eull);
    EXPECT_EQ(fnv1a(read_file(dir.file("stream.bin"))), 0x9089cdcff4c52365ull);
}

class SampleGenRoi : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SampleGenRoi, EveryLineListsMovingRectanglesInsideThePicture) {
    const SampleCase c = GetParam();
    TempDir dir;
    generate(dir, c);
    // The raw lines are kept next to the parsed rectangles for the length check and so that a
    // failure can show the text it came from.
    const std::vector<std::string> lines = lines_of(read_file(dir.file("roi.txt")));
    const std::vector<std::vector<Rect>> rois = read_rois(dir, c);
    ASSERT_EQ(rois.size(), lines.size());

    for (size_t i = 0; i < rois.size(); ++i) {
        EXPECT_LT(lines[i].size(), 255u) << lines[i];
        // The upper and lower bounds on the count are assertions, so a line that could not be
        // parsed ends the test here instead of passing the loop below with nothing to check.
        ASSERT_GE(rois[i].size(), 2u) << lines[i];
        ASSERT_LE(rois[i].size(), 3u) << lines[i];
        for (size_t k = 0; k < rois[i].size(); ++k) {
            const Rect& r = rois[i][k];
            // Ids are the positions in the line counted from 1, without gaps, so the same index
            // refers to the same id in every frame.
            EXPECT_EQ(r.id, static_cast<int32_t>(k) + 1) << lines[i];
            // Strictly inside the picture the rectangles address.
            EXPECT_GT(r.x, 0) << lines[i];
            EXPECT_GT(r.y, 0) << lines[i];
            EXPECT_GE(r.w, 2) << lines[i];
            EXPECT_GE(r.h, 2) << lines[i];
            // Rectangles are in samples of the reconstructed picture, not the original: for 64x48
            // with s = 1 the right edge must stay below 32. Since x + w is the first column after
            // the rectangle, the strict comparison leaves at least one column free.
            EXPECT_LT(r.x + r.w, c.rec_w()) << lines[i];
            EXPECT_LT(r.y + r.h, c.rec_h()) << lines[i];
        }
    }
    // The rectangles follow moving objects.
    EXPECT_NE(rois.front(), rois.back());

    // The tools' own reader hands on exactly these rectangles.
    std::FILE* stream = std::fopen(dir.file("roi.txt").c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    // The reader is called once for each line on the same open stream, so the calls must follow
    // file order. Its line argument counts from 1 while the frames count from 0.
    for (size_t i = 0; i < rois.size(); ++i) {
        std::vector<Rect> seen;
        auto collect = [&seen](const RoiRect& r) {
            // Converting to the local type lets the reader's result be compared with that of the
            // regex parser, two independent readings of the same text.
            seen.push_back(Rect{r.id, r.x, r.y, r.width, r.height});
        };
        EXPECT_EQ(roi_parse_line(stream, i + 1, collect), 1);
        EXPECT_EQ(seen, rois[i]) << lines[i];
    }
    std::fclose(stream);
}

INSTANTIATE_TEST_SUITE_P(Cases, SampleGenRoi,
                         ::testing::Values(DEFAULT_CASE, SMALL_CASE, SMALL_REDUCED_CASE,
                                           TWO_STAGES_CASE, LONG_CASE),
                         case_name);

TEST(SampleGen, DefaultRectanglesMoveAndNumberTwoOrThree) {
    TempDir dir;
    generate(dir, DEFAULT_CASE);
    const std::vector<std::vector<Rect>> rois = read_rois(dir, DEFAULT_CASE);
    // An assertion, because the checks at the end index the first two frames and would read out of
    // bounds on a shorter list.
    ASSERT_EQ(rois.size(), 30u);
    bool two = false;
    bool three = false;
    for (const std::vector<Rect>& rects : rois) {
        two = two || rects.size() == 2;
        three = three || rects.size() == 3;
    }
    EXPECT_TRUE(two);
    EXPECT_TRUE(three);
    // Each of the two rectangles listed in every frame moves.
    for (size_t k = 0; k < 2; ++k) {
        // The first frame is compared with both the last and the second: the first check shows a
        // net change over the sequence, the second that movement starts at once. Since the id is
        // equal for a given `k`, a difference can only come from position or size.
        EXPECT_FALSE(rois.front()[k] == rois.back()[k]) << "id " << k + 1;
        EXPECT_FALSE(rois[0][k] == rois[1][k]) << "id " << k + 1;
    }
}

// The original is moving, textured content: every frame differs from the one
// before, neighbouring samples differ by a few levels as in smooth texture
// (neither flat nor noise, which averages about 85) and the chroma has colour.
TEST(SampleGen, OriginalIsMovingTexturedColourContent) {
    for (const SampleCase& c : {DEFAULT_CASE, SMALL_CASE}) {
        TempDir dir;
        generate(dir, c);
        const std::vector<uint8_t> org = read_file(dir.file("original.yuv"));
        for (int k = 0; k < c.frames; ++k) {
            const std::vector<uint8_t> y = plane_of(org, c.w, c.h, k, 0);
            double neighbour = 0;
            for (int32_t r = 0; r < c.h; ++r) {
                // Stopping one short of the width keeps the last sample of a row from being paired
                // with the first of the next. Each row thus gives w - 1 pairs, the count used for
                // the mean below.
                for (int32_t x = 0; x + 1 < c.w; ++x) {
                    const size_t i = static_cast<size_t>(r * c.w + x);
                    neighbour += std::abs(int{y[i + 1]} - int{y[i]});
                }
            }
            neighbour /= static_cast<double>(c.h * (c.w - 1));
            EXPECT_GT(neighbour, 1.0) << "frame " << k;
            EXPECT_LT(neighbour, 20.0) << "frame " << k;

            for (int plane = 1; plane <= 2; ++plane) {
                const std::vector<uint8_t> chroma = plane_of(org, c.w, c.h, k, plane);
                const auto [lo, hi] = std::minmax_element(chroma.begin(), chroma.end());
                // U and V must each span at least 40 levels in every frame, so a grey picture
                // fails and so does one with colour in a single chroma plane.
                EXPECT_GE(*hi - *lo, 40) << "frame " << k << " plane " << plane;
            }

            if (k > 0) {
                const std::vector<uint8_t> prev = plane_of(org, c.w, c.h, k - 1, 0);
                size_t changed = 0;
                for (size_t i = 0; i < y.size(); ++i) {
                    changed += y[i] != prev[i] ? 1u : 0u;
                }
                // More than a fifth of the luma samples must change: at 64x48 the limit is 3072 /
                // 5 = 614, so at least 615. Movement confined to a small object would not be
                // enough.
                EXPECT_GT(changed, y.size() / 5) << "frame " << k;
            }
        }
    }
}

// The reconstruction is close to the (reduced) original everywhere and
// clearly better inside the rectangles than outside them, as a ROI coder
// leaves it.
class SampleGenReconstruction : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SampleGenReconstruction, IsCloseAndBetterInsideTheRois) {
    const SampleCase c = GetParam();
    TempDir dir;
    generate(dir, c);
    const std::vector<uint8_t> org = read_file(dir.file("original.yuv"));
    const std::vector<uint8_t> rec = read_file(dir.file("reconstructed.yuv"));
    const std::vector<std::vector<Rect>> rois = read_rois(dir, c);
    ASSERT_EQ(rois.size(), static_cast<size_t>(c.frames));
    // The side of the block of original samples behind one reconstructed sample: 1, 2 or 4 for s =
    // 0, 1 or 2.
    const int32_t scale = 1 << c.s;

    for (int plane = 0; plane < 3; ++plane) {
        const int32_t sub = plane == 0 ? 1 : 2; // luma samples per plane sample
        const int32_t pw = c.rec_w() / sub;
        const int32_t ph = c.rec_h() / sub;
        double abs_sum = 0;
        // Squared error and sample count are summed over all frames before the PSNR is taken, so
        // the limits apply to the sequence as a whole and one weaker frame does not fail the test.
        double ssd[2] = {0, 0}; // outside, inside
        double count[2] = {0, 0};
        for (int k = 0; k < c.frames; ++k) {
            // The original plane is brought down to the size of the reconstruction first. For
            // chroma at 64x48 with s = 1, that is 32x24 reduced to 16x12, matching `pw` and `ph`.
            const std::vector<uint8_t> reference =
                reduce(plane_of(org, c.w, c.h, k, plane), c.w / sub, c.h / sub, scale);
            const std::vector<uint8_t> coded = plane_of(rec, c.rec_w(), c.rec_h(), k, plane);
            ASSERT_EQ(reference.size(), coded.size());
            // No plane of any frame may equal its reference, which rules out a plain copy passing
            // as a coded picture.
            EXPECT_NE(reference, coded) << "frame " << k << " plane " << plane;
            for (int32_t y = 0; y < ph; ++y) {
                for (int32_t x = 0; x < pw; ++x) {
                    bool inside = false;
                    for (const Rect& r : rois[static_cast<size_t>(k)]) {
                        // Both edges are divided, not the width, so neighbouring areas stay
                        // consistent on chroma: x = 5 and w = 7 cover luma columns 5 to 11 and
                        // chroma columns 5 / 2 = 2 up to, but not including, 12 / 2 = 6.
                        inside = inside || (x >= r.x / sub && x < (r.x + r.w) / sub &&
                                            y >= r.y / sub && y < (r.y + r.h) / sub);
                    }
                    const size_t i = static_cast<size_t>(y * pw + x);
                    const int d = int{coded[i]} - int{reference[i]};
                    abs_sum += std::abs(d);
                    ssd[inside ? 1 : 0] += d * d;
                    count[inside ? 1 : 0] += 1;
                }
            }
        }
        const double mad = abs_sum / (count[0] + count[1]);
        // The lower limit makes sure there is a visible coding error at all, the upper one that
        // the picture still resembles its reference.
        EXPECT_GT(mad, 0.3) << "plane " << plane;
        EXPECT_LT(mad, 6.0) << "plane " << plane;
        const double inside_psnr = psnr(ssd[1], count[1]);
        const double outside_psnr = psnr(ssd[0], count[0]);
        EXPECT_GT(inside_psnr, 36.0) << "plane " << plane;
        EXPECT_GT(outside_psnr, 25.0) << "plane " << plane;
        if (plane == 0) {
            // A lead of 6 dB means a mean squared error about four times smaller inside the
            // rectangles than outside; the 3 dB asked of chroma below means about half.
            EXPECT_GT(inside_psnr, outside_psnr + 6.0);
        } else if (c.w >= 352) {
            // Small pictures have few chroma blocks away from the rectangles.
            EXPECT_GT(inside_psnr, outside_psnr + 3.0) << "plane " << plane;
        }
    }
}

// The case written out here is wide enough for the chroma margin, which is only checked from a
// width of 352, and so applies it to a reduced picture too. Ten frames keep the run short.
INSTANTIATE_TEST_SUITE_P(Cases, SampleGenReconstruction,
                         ::testing::Values(DEFAULT_CASE, SMALL_CASE, SMALL_REDUCED_CASE,
                                           SampleCase{{"352", "288", "10", "1"}, 352, 288, 10, 1},
                                           TWO_STAGES_CASE),
                         case_name);

// Above 8 bits every sample is a 16-bit little-endian word: the 8-bit
// sample of the same run at 8 bits, times 2^(B - 8), plus low bits that
// vary, and differ between the original and the reconstruction. The ROI file
// and the stream stand-in are those of the 8-bit run.
TEST(SampleGen, HighBitDepthSamplesAreTheEightBitOnesScaledWithLowBitsOfTheirOwn) {
    for (const int s : {0, 1}) {
        // The bit depth is the argument after s, so s has to be spelled out even when it is 0
        // before a depth can be appended.
        const std::vector<std::string> size_args{"64", "48", "3", std::to_string(s)};
        TempDir eight;
        generate(eight, SampleCase{size_args, 64, 48, 3, s});
        // An explicit 8 is the default.
        TempDir explicit_eight;
        std::vector<std::string> args_8 = size_args;
        args_8.push_back("8");
        ASSERT_EQ(run_generator(explicit_eight.path(), args_8).exit_status, 0);
        for (const std::string& name : SAMPLE_FILES) {
            EXPECT_EQ(read_file(explicit_eight.file(name)), read_file(eight.file(name))) << name;
        }
        for (const int depth : {9, 10, 12, 16}) {
            SCOPED_TRACE("s = " + std::to_string(s) + ", " + std::to_string(depth) + " bits");
            TempDir dir;
            std::vector<std::string> args = size_args;
            args.push_back(std::to_string(depth));
            const RunResult r = run_generator(dir.path(), args);
            ASSERT_EQ(r.exit_status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            const std::string bits = " " + std::to_string(depth) + "-bit 4:2:0";
            EXPECT_NE(r.out.find(dir.file("original.yuv") + ": original, 64x48" + bits),
                      std::string::npos)
                << r.out;
            EXPECT_NE(r.out.find(dir.file("reconstructed.yuv") + ": reconstruction, " +
                                 std::to_string(64 >> s) + "x" + std::to_string(48 >> s) + bits),
                      std::string::npos)
                << r.out;
            // Rectangles are positions and the stream's size follows from the picture size, so
            // neither file may change with the bit depth.
            EXPECT_EQ(read_file(dir.file("roi.txt")), read_file(eight.file("roi.txt")));
            EXPECT_EQ(read_file(dir.file("stream.bin")), read_file(eight.file("stream.bin")));

            // At 10 bits the shift is 2: an 8-bit sample of 200 must become a word from 800 to
            // 803, which shifts back to 200 and leaves 0 to 3 as its low bits.
            const int shift = depth - 8;
            const uint32_t peak = (uint32_t{1} << depth) - 1;
            std::vector<std::vector<uint32_t>> low_bits(2);
            const char* names[] = {"original.yuv", "reconstructed.yuv"};
            for (size_t f = 0; f < 2; ++f) {
                SCOPED_TRACE(names[f]);
                const std::vector<uint8_t> bytes = read_file(eight.file(names[f]));
                const std::vector<uint8_t> words = read_file(dir.file(names[f]));
                ASSERT_EQ(words.size(), 2 * bytes.size());
                size_t mismatches = 0;
                for (size_t k = 0; k < bytes.size(); ++k) {
                    const uint32_t word = words[2 * k] | (uint32_t{words[2 * k + 1]} << 8);
                    // Mismatches are counted and checked once after the loop, so a wrong file
                    // gives one failure instead of thousands.
                    mismatches += (word > peak || (word >> shift) != bytes[k]) ? 1u : 0u;
                    low_bits[f].push_back(word & ((uint32_t{1} << shift) - 1));
                }
                EXPECT_EQ(mismatches, 0u);
                const auto [lo, hi] = std::minmax_element(low_bits[f].begin(), low_bits[f].end());
                // Together the two limits ask for the full range of low bits, 0 to 1 at 9 bits and
                // 0 to 255 at 16. Low bits left at zero, or filled with one constant, would fail.
                EXPECT_EQ(*lo, 0u);
                EXPECT_EQ(*hi, (uint32_t{1} << shift) - 1) << "the low bits do not all vary";
            }
            // With s = 1 the files have different lengths, so the comparison would hold whatever
            // the low bits were.
            if (s == 0) {
                // Same sizes: the low bits of the two files are not the same.
                EXPECT_NE(low_bits[0], low_bits[1]);
            }
        }
    }
}

struct BadArguments {
    std::vector<std::string> args; // after the output directory
    // A part of the expected error text, looked for anywhere in the standard error stream.
    std::string message;
};

TEST(SampleGen, RejectsBadArgumentsWithAMessage) {
    // Each side must be a multiple of 2^(s+1) so that it can be halved s times and once more for
    // chroma: with s = 1 that is 4, and 66 and 50 both leave 2. In the case with s = 2, 48 is a
    // multiple of 8 and so passes that rule, but 48 / 4 = 12 is below the minimum of 16.
    const std::vector<BadArguments> cases{
        {{"64", "48"}, "expected 1, 4, 5 or 6 arguments"},
        {{"64", "48", "5", "1", "10", "0"}, "expected 1, 4, 5 or 6 arguments"},
        {{"64", "48", "5", "1", "7"}, "bit-depth must be from 8 to 16, not 7"},
        {{"64", "48", "5", "0", "17"}, "bit-depth must be from 8 to 16, not 17"},
        {{"64", "48", "5", "0", "10bit"}, "bit-depth must be written with decimal digits only"},
        {{"64", "48", "5", "0", "-10"}, "bit-depth must be written with decimal digits only"},
        {{"abc", "48", "5"}, "w must be written with decimal digits only"},
        {{"64x", "48", "5"}, "w must be written with decimal digits only"},
        {{"64", "", "5"}, "h must be written with decimal digits only"},
        {{"64", "48", "5", "-1"}, "s must be written with decimal digits only"},
        {{"99999999999", "48", "5"}, "w is out of range"},
        {{"63", "48", "5"}, "w must be a positive multiple of 2^(s+1) = 2"},
        {{"0", "48", "5"}, "w must be a positive multiple of 2^(s+1) = 2"},
        {{"64", "50", "5", "1"}, "h must be a positive multiple of 2^(s+1) = 4"},
        {{"66", "48", "5", "1"}, "w must be a positive multiple of 2^(s+1) = 4"},
        {{"32768", "48", "5"}, "up to 16384"},
        {{"64", "48", "5", "2"}, "h / 2^s must be at least 16"},
        {{"64", "48", "5", "11"}, "s must be from 0 to 10"},
        {{"64", "48", "0"}, "frames must be from 1 to 100000"},
        {{"64", "48", "100001"}, "frames must be from 1 to 100000"},
    };
    for (const BadArguments& c : cases) {
        TempDir dir;
        std::vector<std::string> args{dir.path()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = run_program(GENERATOR, args);
        EXPECT_EQ(r.exit_status, 1) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("usage: roi_sample_gen <output-dir>"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << c.message;
        // The directory must still be empty, so arguments have to be checked before the first file
        // is created.
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.message;
    }

    const RunResult none = run_program(GENERATOR, {});
    EXPECT_EQ(none.exit_status, 1);
    EXPECT_NE(none.err.find("expected 1, 4, 5 or 6 arguments, got 0"), std::string::npos)
        << none.err;
}

TEST(SampleGen, RejectsAMissingOrNonDirectoryOutput) {
    TempDir dir;
    // A regular file serves as the second target: the path exists, so only a check of its type can
    // refuse it.
    write_file(dir.file("plain"), std::string("x"));
    for (const std::string& target : {dir.file("missing"), dir.file("plain")}) {
        const RunResult r = run_program(GENERATOR, {target, "64", "48", "5"});
        EXPECT_EQ(r.exit_status, 1) << target;
        EXPECT_NE(r.err.find("output directory '" + target +
                             "' does not exist or is not a "
                             "directory"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.out, "");
    }
    // The generator must not create the directory it was given.
    EXPECT_FALSE(file_exists(dir.file("missing")));
}

// A file that cannot be created, a write that fails and a close that fails
// (the data of a small file only leaves the stream's buffer at the close)
// each end the run with the file's name, and no partial sample is left.
TEST(SampleGen, ReportsFailedCreateWriteAndClose) {
    struct Failure {
        std::string name;
        bool device_full; // else a directory stands in the file's way
        std::string message;
    };
    // The directory case comes first and needs no special device, so it has already run when a
    // system without /dev/full skips the rest.
    const std::vector<Failure> failures{
        {"roi.txt", false, "cannot create "},
        {"original.yuv", true, "cannot write "}, // larger than any stream buffer
        {"stream.bin", true, "cannot write "},   // 96 bytes: fails at the close
        {"roi.txt", true, "cannot write "},      // 230 bytes: fails at the close
    };
    for (const Failure& f : failures) {
        TempDir dir;
        const std::string target = dir.file(f.name);
        if (f.device_full) {
            if (!file_exists("/dev/full")) {
                GTEST_SKIP() << "no /dev/full on this system";
            }
            // /dev/full can be opened but fails each write for lack of space. Through the link,
            // the generator gets past creating the file and meets the error when it writes or
            // closes.
            std::filesystem::create_symlink("/dev/full", target);
        } else {
            // A directory cannot be opened for writing even by root, whereas a test built on file
            // permissions would not fail for that user.
            std::filesystem::create_directory(target);
        }
        const RunResult r = run_generator(dir.path(), SMALL_REDUCED_CASE.size_args);
        EXPECT_EQ(r.exit_status, 1) << f.name;
        EXPECT_NE(r.err.find(f.message + target), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << f.name;
        for (const std::string& name : SAMPLE_FILES) {
            // The obstacle itself is left out of the check; the other three files must be gone,
            // including any completed before the failure.
            if (name != f.name) {
                EXPECT_FALSE(file_exists(dir.file(name))) << name << " left after " << f.name;
            }
        }
    }
}

} // namespace
