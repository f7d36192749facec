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

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        // argc may be 0, in which case argv[0] is a null pointer and must not be printed.
        std::fprintf(stderr, "usage: %s <dir>\n", argc > 0 ? argv[0] : "roi_fuzz_corpus_gen");
        return 1;
    }
    const std::string root = argv[1];
    // All seeds are built in memory before anything is written. The target name becomes the
    // subdirectory name.
    const struct {
        const char* target;
        std::vector<Bytes> seeds;
    } corpora[] = {
        {"roi_reader", roi_reader_seeds()},
        {"overlay_draw", overlay_draw_seeds()},
        {"frame_psnr", frame_psnr_seeds()},
        {"downsample", downsample_seeds()},
    };
    // The root has to come before the subdirectories, since make_directory creates one level only.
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
        // Numbering restarts at 0 for each target and follows the list order, so inserting a seed
        // renames those after it. Files from an earlier, longer list stay in place, and the first
        // failure ends the run with the seeds written so far.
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
