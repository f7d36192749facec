// roi_fuzz_corpus_gen: writes the seed corpus of the fuzz targets.
//
//   roi_fuzz_corpus_gen <dir>
//
// Creates <dir>/<target>/ for every target and writes small inputs there that
// already reach the interesting cases (the documented examples of the ROI
// file format, outlines at the picture edges and at the limits of the 32-bit
// range, the downsampler's worked examples), in the input layout that each
// target reads. The output is the same on every run.

#include "fuzz_support.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// An existing path counts as success, so the tool can run again over an old corpus. Only the last
// component is created, so the parent has to exist. On failure errno is still set for the caller's
// message.
bool make_directory(const std::string& path) {
    return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

// Numbers are padded to three digits, so seed 7 becomes seed-007, and an existing file of that
// name is replaced.
bool write_seed(const std::string& dir, int number, const Bytes& bytes) {
    char name[32];
    std::snprintf(name, sizeof name, "/seed-%03d", number);
    const std::string path = dir + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    // An empty seed is valid and gives an empty file; the test avoids passing the possibly null
    // data() of an empty vector to fwrite.
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The close comes first in the expression so that it also happens after a failed write. Its
    // result counts because buffered data may reach the file only here.
    return std::fclose(file) == 0 && written;
}

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

void append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// A rectangle field in the layout that fuzz_rect_value reads.
void put_rect_value(Bytes& out, int32_t value) {
    // Small values take one byte, 0 to 71: the value 2 is stored as 14 and -12 as 0.
    if (value >= -12 && value <= 59) {
        out.push_back(static_cast<uint8_t>(value + 12));
        return;
    }
    // Values in the shared table take one byte from 0xE0 to 0xEF that holds their index. The
    // meaning of a written seed therefore depends on the order of FUZZ_EDGE_VALUES; after a change
    // there the corpus has to be generated again.
    for (int k = 0; k < 16; ++k) {
        if (FUZZ_EDGE_VALUES[k] == value) {
            out.push_back(static_cast<uint8_t>(0xE0 + k));
            return;
        }
    }
    // Everything else is a marker and four bytes, lowest first. The conversion to unsigned gives
    // negative values their two's complement bits, so -13 is written as F3 FF FF FF unless the
    // table holds it.
    out.push_back(0xF0);
    const auto bits = static_cast<uint32_t>(value);
    for (int k = 0; k < 4; ++k) {
        out.push_back(static_cast<uint8_t>(bits >> (8 * k)));
    }
}

std::vector<Bytes> roi_reader_seeds() {
    std::vector<Bytes> seeds = {
        text("12: 1=(16,16,64,48) 2=(100,40,32,32)\n13 1 16 16 64 48\n"),
        text("14 (1, 16, 16, 64, 48)\r\n15\n16 1 2 3 4\n17 a -5 +7 12x 3\n   \n\n"),
        text("7 (1,,16,  16,64,48)\n1 16 16 64 48\n0\t1\t2\t3\t4\t5\n"),
        text("0: 1=(0,0,8,8)\r\n\r\n1: 2=(2,2,4,3)\r\n"),
        text("0 2147483647 -2147483648 99999999999 -99999999999 +0\n1 1 2 3 4 5 6 7 8 9 10 11"),
        text(""),
        text("\n\n\n"),
    };
    Bytes zero_and_ff = text("3 1 0 0 8 8");
    // Added as a byte of its own, since a string built from a literal would end at the zero.
    zero_and_ff.push_back(0);
    append(zero_and_ff, text(" 2 0 0 4 4\n4 \xff"));
    zero_and_ff.push_back(0xff);
    // Kept apart from the 0xff before it: in one literal the digit 1 would be read as part of the
    // hexadecimal escape.
    append(zero_and_ff, text("1 2 3 4 5\n"));
    seeds.push_back(zero_and_ff);
    // A line of exactly 255 characters, then one of 256 (broken by the target).
    std::string full = "9";
    while (full.size() + 12 <= 255) {
        full += " 1 2 3 4 5 ";
    }
    full.resize(255, ' ');
    seeds.push_back(text(full + "\n" + full + "7\n"));
    return seeds;
}

// Inputs of fuzz_overlay_draw: a Picture (mode 0) or a single plane (mode 1).
Bytes picture_draw(int32_t w, int32_t h, const std::vector<std::vector<int32_t>>& rects) {
    // Width and height are stored minus one, so one byte covers 1 to 256 and an empty picture
    // cannot be expressed. The rectangles follow without a count, each field taking one or five
    // bytes.
    Bytes out = {0, static_cast<uint8_t>(w - 1), static_cast<uint8_t>(h - 1)};
    for (const auto& r : rects) {
        for (const int32_t field : r) {
            put_rect_value(out, field);
        }
    }
    return out;
}

Bytes plane_draw(int32_t w, int32_t h, const std::vector<std::vector<int32_t>>& rects) {
    // Here the sizes are stored as they are, which allows the seed with width 0 but limits them to
    // 255.
    Bytes out = {1, static_cast<uint8_t>(w), static_cast<uint8_t>(h)};
    for (const auto& r : rects) {
        for (size_t k = 0; k < 4; ++k) {
            put_rect_value(out, r[k]);
        }
        // The fifth value is a plain byte from 0 to 255 and not a rectangle field, so it bypasses
        // put_rect_value.
        out.push_back(static_cast<uint8_t>(r[4]));
    }
    return out;
}

std::vector<Bytes> overlay_draw_seeds() {
    // Adding even a small coordinate to MAX leaves the 32-bit range, so these seeds exercise sums
    // that need wider arithmetic.
    const int32_t MIN = INT32_MIN;
    const int32_t MAX = INT32_MAX;
    return {
        picture_draw(8, 8, {{2, 2, 2, 4, 3}}),
        picture_draw(8, 8, {{3, 4, 4, 1, 4}, {4, 2, 4, 4, 1}, {5, 5, 3, 1, 1}}),
        picture_draw(8, 8, {{6, 4, 4, 0, 4}, {7, 2, 4, 4, 0}, {8, 3, 1, 5, 4}}),
        picture_draw(8, 8, {{1, 0, 0, 8, 8}, {2, 0, 0, 4, 4}}),
        picture_draw(7, 5, {{1, 0, 0, 7, 5}, {9, -1, -1, 3, 3}}),
        picture_draw(8, 8, {{2, -2, -2, 6, 6}, {3, 4, 2, MAX, MAX}, {4, 100, 100, 4, 4}}),
        picture_draw(8, 8, {{MIN, MIN, MIN, MIN, MIN}, {5, MIN, 6, MAX, MAX}, {0, 4, -9, 3, 4}}),
        picture_draw(1, 1, {{1, 0, 0, 1, 1}, {-1, 0, 0, 2, 2}}),
        picture_draw(64, 64, {{1, 0, 0, 64, 64}, {2, 63, 63, 1, 1}, {3, 1, 1, 62, 62}}),
        plane_draw(0, 5, {{0, 0, 3, 3, 7}}),
        plane_draw(4, 4, {{0, 0, 4, 4, 200}, {1, 1, -3, 2, 9}, {-1, -1, 6, 6, 1}}),
        plane_draw(64, 1, {{-5, 0, 70, 1, 255}, {10, MIN, 3, MAX, 0}}),
    };
}

// Inputs of fuzz_frame_psnr: sizes, the ROI file, then the samples.
Bytes frame_psnr(int32_t ow, int32_t oh, int32_t rw, int32_t rh, const std::string& roi,
                 uint8_t org_value, uint8_t rec_value) {
    Bytes out = {static_cast<uint8_t>(ow - 1), static_cast<uint8_t>(oh - 1)};
    // Equal sizes are marked by a 0 and take no further bytes; otherwise a 1 is followed by the
    // second size, again minus one.
    if (ow == rw && oh == rh) {
        out.push_back(0);
    } else {
        out.push_back(1);
        out.push_back(static_cast<uint8_t>(rw - 1));
        out.push_back(static_cast<uint8_t>(rh - 1));
    }
    // The length of the text goes low byte first, so the 12 characters of the first seed give 12
    // and 0. Two bytes allow up to 65535.
    out.push_back(static_cast<uint8_t>(roi.size() % 256));
    out.push_back(static_cast<uint8_t>(roi.size() / 256));
    append(out, text(roi));
    // Luma plus two chroma planes whose halves are rounded down: 7x5 needs 35 + 2 * 3 * 2 = 47
    // samples.
    const size_t org = static_cast<size_t>(ow * oh + 2 * (ow / 2) * (oh / 2));
    const size_t rec = static_cast<size_t>(rw * rh + 2 * (rw / 2) * (rh / 2));
    for (size_t k = 0; k < org; ++k) {
        out.push_back(static_cast<uint8_t>(org_value + k * 7));
    }
    for (size_t k = 0; k < rec; ++k) {
        // The same wrapping ramp as above plus 0, 1 or 2 in turn, so equal start values still give
        // a small, non-zero error.
        out.push_back(static_cast<uint8_t>(rec_value + k * 7 + (k % 3)));
    }
    return out;
}

std::vector<Bytes> frame_psnr_seeds() {
    return {
        frame_psnr(4, 4, 4, 4, "0 1 0 0 2 2\n", 10, 10),
        frame_psnr(16, 16, 16, 16, "0: 1=(0,0,16,16)\n1: 1=(3,5,5,3) 2=(0,0,1,1)\n\n3 1 0 0 16\n",
                   100, 101),
        frame_psnr(16, 16, 8, 8, "0 1 0 0 8 8\n1 1 2 2 4 4 2 7 7 1 1\n", 50, 60),
        frame_psnr(7, 5, 7, 5, "0 1 0 0 7 5 2 0 0 0 9 3 9 9 0 0\r\n\r\n", 0, 255),
        frame_psnr(32, 32, 32, 32, "0 1 0 0 32 32 1 0 0 32 32\n   \n0\n", 128, 128),
    };
}

// Inputs of fuzz_downsample: size, stages, workspace filler, samples.
Bytes downsample(int32_t w, int32_t h, int32_t stages, const std::vector<uint8_t>& y,
                 uint8_t chroma) {
    // The offset of 2 makes negative stage counts storable: -1 is written as 1 and 5 as 7. The
    // luma vector must hold w * h samples, as its size is not checked here.
    Bytes out = {static_cast<uint8_t>(w - 1), static_cast<uint8_t>(h - 1),
                 static_cast<uint8_t>(stages + 2), 0x5a};
    append(out, y);
    const size_t c = static_cast<size_t>(2 * (w / 2) * (h / 2));
    out.insert(out.end(), c, chroma);
    return out;
}

std::vector<Bytes> downsample_seeds() {
    std::vector<uint8_t> ramp;
    std::vector<uint8_t> alternate;
    std::vector<uint8_t> impulse(256, 0);
    for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < 16; ++c) {
            ramp.push_back(static_cast<uint8_t>(16 * c));
            alternate.push_back(c % 2 == 0 ? 0 : 255);
        }
    }
    // A single bright sample at row 8, column 8 shows how far the filter spreads it.
    impulse[8 * 16 + 8] = 255;
    std::vector<uint8_t> step;
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            step.push_back(c < 4 ? 0 : 255);
        }
    }
    std::vector<uint8_t> small;
    for (int k = 0; k < 16; ++k) {
        small.push_back(static_cast<uint8_t>(10 * k));
    }
    std::vector<uint8_t> odd(63 * 33);
    for (size_t k = 0; k < odd.size(); ++k) {
        // A fixed formula instead of random numbers gives irregular texture that is the same on
        // every run.
        odd[k] = static_cast<uint8_t>((k * 131) ^ (k >> 3));
    }
    // Besides ordinary single stages the list has counts of 0 and -1, an odd-sized picture, and 9
    // stages on 64x64, where 2^9 = 512 is larger than the picture.
    return {
        downsample(16, 16, 1, ramp, 128),
        downsample(16, 16, 1, alternate, 0),
        downsample(16, 16, 1, impulse, 255),
        downsample(8, 8, 1, step, 7),
        downsample(4, 4, 1, small, 40),
        downsample(16, 16, 0, ramp, 1),
        downsample(16, 16, -1, alternate, 2),
        downsample(63, 33, 5, odd, 99),
        downsample(64, 64, 9, std::vector<uint8_t>(4096, 255), 0),
    };
}

// Inputs of fuzz_y4m: Y4M streams, whole and broken.
Bytes y4m_frame(const std::string& line, size_t payload, uint8_t first) {
    Bytes out = text(line);
    for (size_t k = 0; k < payload; ++k) {
        out.push_back(static_cast<uint8_t>(first + k * 37));
    }
    return out;
}

std::vector<Bytes> y4m_seeds() {
    // A header line padded with an X tag to `size` bytes, its line feed included.
    auto padded = [](size_t size) {
        std::string line = "YUV4MPEG2 W2 H2 X";
        line.resize(size - 1, 'x');
        return line + "\n";
    };
    std::vector<Bytes> seeds;
    Bytes two_frames = text("YUV4MPEG2 W4 H2 F25:1 Ip A1:1 C420jpeg XYSCSS=420JPEG\n");
    append(two_frames, y4m_frame("FRAME\n", 12, 1));
    append(two_frames, y4m_frame("FRAME Ixyz\n", 12, 2));
    seeds.push_back(two_frames);
    // Odd sizes round chroma up: 3x3 luma, 2x2 chroma, 10-bit words.
    Bytes odd = text("YUV4MPEG2 C420p10 H3 W3\n");
    append(odd, y4m_frame("FRAME\n", 34, 3));
    append(odd, y4m_frame("FRAME\n", 34, 4));
    seeds.push_back(odd);
    // One 1x1 frame (3 samples) in each of these colour spaces.
    const struct {
        const char* name;
        size_t sample_bytes;
    } spaces[] = {{"420", 1},   {"420mpeg2", 1}, {"420paldv", 1},
                  {"420p9", 2}, {"420p12", 2},   {"420p16", 2}};
    for (const auto& space : spaces) {
        Bytes one = text(std::string("YUV4MPEG2 W1 H1 C") + space.name + "\n");
        append(one, y4m_frame("FRAME\n", 3 * space.sample_bytes, 5));
        seeds.push_back(one);
    }
    // No C tag; a cut-off frame line and a cut-off payload at the end.
    Bytes cut_line = text("YUV4MPEG2 W2 H2\n");
    append(cut_line, y4m_frame("FRAME\n", 6, 6));
    append(cut_line, text("FRA"));
    seeds.push_back(cut_line);
    Bytes cut_payload = text("YUV4MPEG2 W2 H2\n");
    append(cut_payload, y4m_frame("FRAME\n", 4, 7));
    seeds.push_back(cut_payload);
    // Frame lines of 256 bytes (the longest) and 257, and a wrong one.
    Bytes long_lines = text("YUV4MPEG2 W2 H2 C420\n");
    append(long_lines, y4m_frame("FRAME " + std::string(249, 'p') + "\n", 6, 8));
    append(long_lines, y4m_frame("FRAME " + std::string(250, 'p') + "\n", 6, 9));
    seeds.push_back(long_lines);
    Bytes wrong_line = text("YUV4MPEG2 W2 H2\n");
    append(wrong_line, y4m_frame("FRAME\n", 6, 10));
    append(wrong_line, y4m_frame("FRAMES\n", 6, 11));
    seeds.push_back(wrong_line);
    // Headers of 1024 bytes (the longest) and 1025.
    seeds.push_back(y4m_frame(padded(1024) + "FRAME\n", 6, 12));
    seeds.push_back(y4m_frame(padded(1025) + "FRAME\n", 6, 13));
    // Refused headers.
    for (const char* header :
         {"YUV4MPEG2 W4 H4 C422\n", "YUV4MPEG2 W4 H4 C444alpha\n", "YUV4MPEG2 W4 H4 C420p17\n",
          "YUV4MPEG2 W4 H4 Cmono\n", "YUV4MPEG2 W0 H4\n", "YUV4MPEG2 W4 H-1\n",
          "YUV4MPEG2 W2147483647 H2147483648\n", "YUV4MPEG2 W4 F25:1\n", "YUV4MPEG2 \n",
          "YUV4MPEG\n", "YUV4MPEG2 W4 H4"}) {
        seeds.push_back(text(header));
    }
    seeds.push_back(text(""));
    return seeds;
}

// Inputs of fuzz_frame_figures: size, format, layout, rectangles, samples.
struct FigureSeed {
    int32_t width;
    int32_t height;
    int32_t bit_depth;
    bool ssim;
    bool close; // the reconstruction as small differences from the original
    // Row gaps in samples (luma, chroma) of the original and the
    // reconstruction, and the lead bytes before each block; all 0 for none.
    int32_t gaps[4];
    int32_t leads[2];
    // {id, x, y, width, height}; a rectangle with a zero side is written as
    // such, any other must have positive sides inside the luma plane.
    std::vector<std::vector<int32_t>> rects;
    // Sample bytes: each block's byte k is (first + k * step) of the
    // picture's value pair, or nothing at all (the target's pseudo-random
    // sequence) when `explicit_samples` is false.
    bool explicit_samples;
    uint8_t org_first, org_step, rec_first, rec_step;
};

void put_figure_id(Bytes& out, int32_t id) {
    if (id >= -2 && id <= 5) {
        out.push_back(static_cast<uint8_t>(id + 2));
        return;
    }
    for (int k = 0; k < 16; ++k) {
        if (FUZZ_EDGE_VALUES[k] == id) {
            out.push_back(static_cast<uint8_t>(0xF0 + k));
            return;
        }
    }
    out.push_back(0); // not expressible: id -2
}

void put_figure_blocks(Bytes& out, const FigureSeed& s, int32_t luma_gap, int32_t chroma_gap,
                       uint8_t first, uint8_t step) {
    const int32_t bytes = s.bit_depth > 8 ? 2 : 1;
    for (int p = 0; p < 3; ++p) {
        const int32_t w = p == 0 ? s.width : s.width / 2;
        const int32_t h = p == 0 ? s.height : s.height / 2;
        const int32_t stride = (w + (p == 0 ? luma_gap : chroma_gap)) * bytes;
        const size_t n = static_cast<size_t>((h - 1) * stride + w * bytes);
        for (size_t k = 0; k < n; ++k) {
            out.push_back(static_cast<uint8_t>(first + k * step));
        }
    }
}

Bytes frame_figures(const FigureSeed& s) {
    const bool laid_out =
        s.gaps[0] || s.gaps[1] || s.gaps[2] || s.gaps[3] || s.leads[0] || s.leads[1];
    const int32_t depth_code = s.bit_depth == 8 ? 0 : s.bit_depth - 1;
    Bytes out = {static_cast<uint8_t>((s.width - 2) / 2), static_cast<uint8_t>((s.height - 2) / 2),
                 static_cast<uint8_t>(depth_code | (s.ssim ? 0x10 : 0) | 0x20 |
                                      (laid_out ? 0x40 : 0) | (s.close ? 0x80 : 0))};
    if (laid_out) {
        out.push_back(static_cast<uint8_t>(s.gaps[0] | s.gaps[1] << 4));
        out.push_back(static_cast<uint8_t>(s.gaps[2] | s.gaps[3] << 4));
        out.push_back(static_cast<uint8_t>(s.leads[0] | s.leads[1] << 2));
    }
    out.push_back(static_cast<uint8_t>(s.rects.size()));
    for (const auto& r : s.rects) {
        put_figure_id(out, r[0]);
        if (r[3] > 0 && r[4] > 0) {
            out.push_back(1);
            out.push_back(static_cast<uint8_t>(r[1]));
            out.push_back(static_cast<uint8_t>(r[2]));
            out.push_back(static_cast<uint8_t>(r[3] - 1));
            out.push_back(static_cast<uint8_t>(r[4] - 1));
            continue;
        }
        // Shape 0: zero width; 8: zero height; 16: both.
        const int zero = r[3] == 0 && r[4] == 0 ? 2 : r[3] == 0 ? 0 : 1;
        out.push_back(static_cast<uint8_t>(8 * zero));
        put_rect_value(out, r[1]);
        put_rect_value(out, r[2]);
        put_rect_value(out, zero == 0 ? r[4] : r[3]);
    }
    if (s.explicit_samples) {
        put_figure_blocks(out, s, s.gaps[0], s.gaps[1], s.org_first, s.org_step);
        put_figure_blocks(out, s, s.gaps[2], s.gaps[3], s.rec_first, s.rec_step);
    }
    return out;
}

std::vector<Bytes> frame_figures_seeds() {
    const int32_t MIN = INT32_MIN;
    const int32_t MAX = INT32_MAX;
    const std::vector<FigureSeed> seeds = {
        // Two 8 x 8 rectangles overlapping in a 4 x 4 square, flat planes
        // 2 apart.
        {16, 16, 8, true, false, {}, {}, {{1, 0, 0, 8, 8}, {2, 4, 4, 8, 8}}, true, 100, 0, 102, 0},
        // Rectangles under 8 samples, near the original.
        {40,
         24,
         8,
         true,
         true,
         {},
         {},
         {{1, 1, 1, 7, 7}, {2, 9, 2, 3, 9}, {3, 30, 15, 1, 1}, {3, 39, 23, 1, 1}},
         false,
         0,
         0,
         0,
         0},
        // 16 bits, nested and overlapping, gaps and unaligned blocks.
        {48,
         32,
         16,
         true,
         false,
         {3, 1, 5, 2},
         {1, 3},
         {{1, 0, 0, 24, 16}, {1, 4, 4, 8, 8}, {2, 20, 10, 28, 22}, {-1, 13, 7, 9, 13}},
         false,
         0,
         0,
         0,
         0},
        // 16 bits near the original, on and off the window grid.
        {64,
         48,
         16,
         true,
         true,
         {0, 0, 7, 0},
         {0, 2},
         {{5, 8, 4, 24, 20}, {4, 9, 5, 24, 20}, {0, 40, 24, 24, 24}},
         false,
         0,
         0,
         0,
         0},
        // 10 bits without SSIM, many rectangles, ids at the ends of the range.
        {64,
         48,
         10,
         false,
         false,
         {2, 2, 0, 0},
         {0, 0},
         {{MIN, 1, 3, 9, 9},
          {MAX, 12, 0, 8, 48},
          {0, 33, 13, 31, 35},
          {MAX, 50, 5, 6, 33},
          {-2, 0, 44, 64, 4},
          {5, 2, 2, 1, 1}},
         false,
         0,
         0,
         0,
         0},
        // Zero sides anywhere, with positive-sided ones at the edges.
        {32,
         32,
         8,
         true,
         false,
         {},
         {},
         {{4, 0, 0, 0, 5},
          {4, 31, 0, 1, 32},
          {5, 0, 28, 32, 4},
          {6, 40, 40, 0, 0},
          {7, MIN, MAX, MAX, 0},
          {7, -12, -5, 0, 1073741824}},
         false,
         0,
         0,
         0,
         0},
        // No rectangle: everything is background.
        {16, 8, 9, true, true, {}, {}, {}, false, 0, 0, 0, 0},
        // The whole frame at the extremes of 16-bit samples.
        {24,
         16,
         16,
         true,
         false,
         {},
         {},
         {{9, 0, 0, 24, 16}, {9, 0, 0, 24, 16}},
         true,
         0xff,
         0,
         0,
         0},
        // The smallest frame.
        {2, 2, 8, true, false, {}, {}, {{1, 0, 0, 2, 2}, {2, 1, 1, 1, 1}}, true, 0, 255, 255, 1},
        // 12 bits with SSIM off, near the original, odd rectangles.
        {36,
         20,
         12,
         false,
         true,
         {1, 1, 1, 1},
         {3, 0},
         {{1, 3, 5, 17, 11}, {2, 6, 2, 30, 18}, {2, 35, 19, 1, 1}},
         false,
         0,
         0,
         0,
         0},
    };
    std::vector<Bytes> out;
    for (const FigureSeed& seed : seeds) {
        out.push_back(frame_figures(seed));
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <dir>\n", argc > 0 ? argv[0] : "roi_fuzz_corpus_gen");
        return 1;
    }
    const std::string root = argv[1];
    const struct {
        const char* target;
        std::vector<Bytes> seeds;
    } corpora[] = {
        {"roi_reader", roi_reader_seeds()},
        {"overlay_draw", overlay_draw_seeds()},
        {"frame_psnr", frame_psnr_seeds()},
        {"downsample", downsample_seeds()},
        {"y4m", y4m_seeds()},
        {"frame_figures", frame_figures_seeds()},
    };
    if (!make_directory(root)) {
        std::fprintf(stderr, "cannot create %s: %s\n", root.c_str(), std::strerror(errno));
        return 1;
    }
    for (const auto& corpus : corpora) {
        const std::string dir = root + "/" + corpus.target;
        if (!make_directory(dir)) {
            std::fprintf(stderr, "cannot create %s: %s\n", dir.c_str(), std::strerror(errno));
            return 1;
        }
        for (size_t k = 0; k < corpus.seeds.size(); ++k) {
            if (!write_seed(dir, static_cast<int>(k), corpus.seeds[k])) {
                std::fprintf(stderr, "cannot write a seed into %s\n", dir.c_str());
                return 1;
            }
        }
        std::printf("%s: %zu seeds in %s\n", corpus.target, corpus.seeds.size(), dir.c_str());
    }
    return 0;
}
