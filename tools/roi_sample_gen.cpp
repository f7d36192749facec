// roi_sample_gen: writes a self-contained sample for the ROI tools into an
// existing directory, so that both programs can be tried without any video
// from elsewhere.
//
//   roi_sample_gen <output-dir> [<w> <h> <frames> [<s> [<bit-depth>]]]
//                                                     defaults: 352 288 30 0 8
//
// Files written:
//   original.yuv       raw 4:2:0 sequence of w x h: a gradient background with
//                      scrolling sinusoidal texture and rings, and three
//                      moving coloured shapes
//   reconstructed.yuv  the sequence as a lossy ROI coder might leave it:
//                      per 8 x 8 block quantisation of the block mean and of
//                      the detail, plus a little noise, coarser outside the
//                      ROI rectangles than inside; with s > 0 it is at the
//                      reduced size (w / 2^s) x (h / 2^s), made by averaging
//                      2^s x 2^s blocks of the original before the distortion
//   roi.txt            one line per frame, "N: 1=(x,y,w,h) 2=(x,y,w,h) ...",
//                      rectangles around the moving shapes in luma samples of
//                      the reconstructed picture
//   stream.bin         a stand-in for the coded stream: only its size matters,
//                      frames x width x height / 40 bytes of the reconstructed
//                      picture size
//
// With a bit depth B above 8 every sample is a 16-bit little-endian word: the
// 8-bit value times 2^(B - 8) plus low bits of its own, different in the
// original and the reconstruction, so that all B bits vary.
//
// All content comes from integer arithmetic (the sine is a table built from
// integers), so the bytes are the same on every run and every machine.

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

constexpr const char* PROGRAM = "roi_sample_gen";

constexpr int32_t DEFAULT_WIDTH = 352;
constexpr int32_t DEFAULT_HEIGHT = 288;
constexpr int32_t DEFAULT_FRAMES = 30;
constexpr int32_t DEFAULT_STAGES = 0;

// Limits that keep every coordinate product within 32 bits and leave room
// for the rectangles in the smallest reduced picture.
constexpr int32_t MAX_SIZE = 16384;
constexpr int32_t MAX_FRAMES = 100000;
constexpr int32_t MAX_STAGES = 10;
constexpr int32_t MIN_REDUCED_SIZE = 16;

// Samples between a ROI rectangle and the picture border (even, so that the
// chroma rectangle lines up with the luma rectangle).
constexpr int32_t ROI_BORDER = 2;
// Longest ROI line the tools read, without its line feed.
constexpr size_t ROI_LINE_MAX = 255;

// ---------------------------------------------------------------------------
// Fixed-point sine

// One period of the sine has SINE_PERIOD steps; values are scaled by SINE_ONE.
constexpr int32_t SINE_PERIOD = 1024;
constexpr int32_t SINE_ONE = 4096;

// Each half period follows the rational approximation
// 16 t (N - t) / (5 N^2 - 4 t (N - t)) of sin(pi t / N), which is within 0.2 %
// of the sine and needs integers only.
constexpr std::array<int32_t, SINE_PERIOD> make_sine_table() {
    std::array<int32_t, SINE_PERIOD> table{};
    constexpr int64_t half = SINE_PERIOD / 2;
    for (int64_t t = 0; t < half; ++t) {
        const int64_t p = t * (half - t);
        const int64_t den = 5 * half * half - 4 * p;
        const auto value = static_cast<int32_t>((16 * p * SINE_ONE + den / 2) / den);
        table[static_cast<size_t>(t)] = value;
        table[static_cast<size_t>(t + half)] = -value;
    }
    return table;
}

constexpr std::array<int32_t, SINE_PERIOD> SINE = make_sine_table();

// Sine of a phase in table steps; any integer phase, negative ones included.
int32_t sine(int64_t phase) {
    return SINE[static_cast<size_t>(phase & (SINE_PERIOD - 1))];
}

// Scales a fixed-point sine value to amplitude `amp`.
int32_t sine_scaled(int64_t phase, int32_t amp) {
    return static_cast<int32_t>((static_cast<int64_t>(sine(phase)) * amp) / SINE_ONE);
}

// Moves between lo and hi as the sine of `phase` goes from -1 to 1.
int32_t sine_between(int64_t phase, int32_t lo, int32_t hi) {
    if (hi <= lo) {
        return (lo + hi) / 2;
    }
    const int64_t span = hi - lo;
    return lo + static_cast<int32_t>((span * (sine(phase) + SINE_ONE)) / (2 * SINE_ONE));
}

// Moves from lo to hi and back, `speed` samples per frame.
int32_t bounce_between(int64_t frame, int32_t speed, int32_t lo, int32_t hi) {
    if (hi <= lo) {
        return (lo + hi) / 2;
    }
    const int64_t span = hi - lo;
    const int64_t pos = (frame * speed) % (2 * span);
    return lo + static_cast<int32_t>(pos <= span ? pos : 2 * span - pos);
}

int32_t clamp_int(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

uint8_t to_sample(int32_t v) {
    return static_cast<uint8_t>(clamp_int(v, 0, 255));
}

// ---------------------------------------------------------------------------
// Deterministic pseudo-random numbers

// A 32-bit linear congruential generator; the high bits are used because the
// low bits of such a generator have short periods.
class Lcg {
  public:
    explicit Lcg(uint32_t seed) : state_(seed) {}

    uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_;
    }

    // A value from -amp to amp.
    int32_t symmetric(int32_t amp) {
        const auto range = static_cast<uint32_t>(2 * amp + 1);
        return static_cast<int32_t>((next() >> 16) % range) - amp;
    }

    uint8_t byte() { return static_cast<uint8_t>(next() >> 24); }

  private:
    uint32_t state_;
};

// ---------------------------------------------------------------------------
// Scene

struct Settings {
    std::string dir;
    int32_t width = DEFAULT_WIDTH;
    int32_t height = DEFAULT_HEIGHT;
    int32_t frames = DEFAULT_FRAMES;
    int32_t stages = DEFAULT_STAGES;
    int32_t bit_depth = 8;
};

// A 4:2:0 frame held as three planes.
struct Frame {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> y;
    std::vector<uint8_t> u;
    std::vector<uint8_t> v;

    Frame(int32_t w, int32_t h)
        : width(w), height(h), y(static_cast<size_t>(w) * static_cast<size_t>(h)),
          u(static_cast<size_t>(w / 2) * static_cast<size_t>(h / 2)), v(u.size()) {}
};

enum class ShapeKind { Disc, Box, Diamond };

// One moving object: its centre, half extents and fill colour.
struct Shape {
    ShapeKind kind = ShapeKind::Disc;
    int32_t cx = 0;
    int32_t cy = 0;
    int32_t rx = 0;
    int32_t ry = 0;
    int32_t y = 0;
    int32_t u = 0;
    int32_t v = 0;
};

constexpr size_t SHAPE_COUNT = 3;
using Shapes = std::array<Shape, SHAPE_COUNT>;

// Where the three objects are in frame `n` of a w x h sequence. Their paths
// keep them, with a margin, inside the picture.
Shapes shapes_at(int32_t w, int32_t h, int32_t n) {
    const int32_t size = w < h ? w : h;
    const int32_t margin = size / 16 + 2;
    Shapes shapes;

    Shape& disc = shapes[0];
    disc.kind = ShapeKind::Disc;
    disc.rx = disc.ry = size / 7 > 2 ? size / 7 : 2;
    disc.cx = sine_between(static_cast<int64_t>(n) * 13 + 100, disc.rx + margin,
                           w - 1 - disc.rx - margin);
    disc.cy =
        sine_between(static_cast<int64_t>(n) * 9 + 400, disc.ry + margin, h - 1 - disc.ry - margin);
    disc.y = 205;
    disc.u = 84;
    disc.v = 186;

    Shape& box = shapes[1];
    box.kind = ShapeKind::Box;
    box.rx = w / 10 > 1 ? w / 10 : 1;
    box.ry = h / 12 > 1 ? h / 12 : 1;
    box.cx = bounce_between(n, w / 88 > 1 ? w / 88 : 1, box.rx + margin, w - 1 - box.rx - margin);
    box.cy = clamp_int(h * 2 / 3 + sine_scaled(static_cast<int64_t>(n) * 32, h / 16),
                       box.ry + margin, h - 1 - box.ry - margin);
    box.y = 64;
    box.u = 176;
    box.v = 104;

    Shape& diamond = shapes[2];
    diamond.kind = ShapeKind::Diamond;
    diamond.rx = diamond.ry = size / 9 > 2 ? size / 9 : 2;
    diamond.cx = sine_between(static_cast<int64_t>(n) * -7 + 600, diamond.rx + margin,
                              w - 1 - diamond.rx - margin);
    diamond.cy = clamp_int(h / 4 + sine_scaled(static_cast<int64_t>(n) * 21, h / 12),
                           diamond.ry + margin, h - 1 - diamond.ry - margin);
    diamond.y = 150;
    diamond.u = 70;
    diamond.v = 76;
    return shapes;
}

// Coverage of sample (x, y) by a shape, 0 (outside) to 256 (inside), with a
// ramp of about two samples at the edge of the disc and one at the diamond's.
int32_t shape_coverage(const Shape& shape, int32_t x, int32_t y) {
    const int32_t dx = x - shape.cx;
    const int32_t dy = y - shape.cy;
    switch (shape.kind) {
    case ShapeKind::Disc: {
        const int32_t r = shape.rx;
        // r^2 - d^2 is about 2 r times the distance inside the edge; beyond
        // a distance of one sample the coverage is 0 or 256 anyway.
        const int64_t inside = static_cast<int64_t>(r) * r -
                               (static_cast<int64_t>(dx) * dx + static_cast<int64_t>(dy) * dy);
        const int64_t limited = inside < -2 * r ? -2 * r : (inside > 2 * r ? 2 * r : inside);
        return clamp_int(128 + static_cast<int32_t>(limited) * 64 / r, 0, 256);
    }
    case ShapeKind::Box:
        return (dx >= -shape.rx && dx <= shape.rx && dy >= -shape.ry && dy <= shape.ry) ? 256 : 0;
    case ShapeKind::Diamond: {
        const int32_t distance = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
        return clamp_int(128 + (shape.rx - distance) * 128, 0, 256);
    }
    }
    return 0;
}

int32_t blend(int32_t back, int32_t front, int32_t coverage) {
    return (back * (256 - coverage) + front * coverage + 128) >> 8;
}

// Renders frame `n` of the original sequence. Chroma is rendered at luma
// resolution and averaged over 2 x 2 samples, which smooths the shapes'
// colour edges as a camera would.
void render_original(int32_t n, Frame& frame) {
    const int32_t w = frame.width;
    const int32_t h = frame.height;
    const int32_t size = w < h ? w : h;
    const Shapes shapes = shapes_at(w, h, n);
    const int64_t t = n;

    // Centre of the ring pattern, drifting slowly.
    const int32_t ring_x = w / 2 + sine_scaled(t * 5, w / 6);
    const int32_t ring_y = h / 2 + sine_scaled(t * 4 + 256, h / 6);
    const int64_t ring_scale = static_cast<int64_t>(size) * size;

    std::vector<int32_t> full_u(static_cast<size_t>(w) * static_cast<size_t>(h));
    std::vector<int32_t> full_v(full_u.size());

    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const int64_t xx = x;
            const int64_t yy = y;
            // Gradient with texture scrolling in three directions.
            int32_t luma = 48 + 96 * x / w + 48 * y / h;
            luma += sine_scaled(xx * 37 + t * 24, 16);
            luma += sine_scaled(yy * 29 - t * 16, 11);
            luma += sine_scaled((xx + 2 * yy) * 19 + t * 40, 8);
            // Rings whose spacing narrows away from the centre, moving outwards.
            const int64_t dx = x - ring_x;
            const int64_t dy = y - ring_y;
            luma += sine_scaled((dx * dx + dy * dy) * 24576 / ring_scale - t * 32, 10);

            int32_t cb = 148 - 40 * y / h + sine_scaled(xx * 6 + t * 6, 20);
            int32_t cr = 108 + 40 * x / w + sine_scaled(yy * 8 - t * 8, 18);

            for (const Shape& shape : shapes) {
                const int32_t coverage = shape_coverage(shape, x, y);
                if (coverage == 0) {
                    continue;
                }
                // The shapes carry a faint texture of their own.
                const int32_t front =
                    shape.y + sine_scaled((xx - shape.cx) * 61 + (yy - shape.cy) * 43, 12);
                luma = blend(luma, front, coverage);
                cb = blend(cb, shape.u, coverage);
                cr = blend(cr, shape.v, coverage);
            }

            const size_t k =
                static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
            frame.y[k] = to_sample(luma);
            full_u[k] = clamp_int(cb, 0, 255);
            full_v[k] = clamp_int(cr, 0, 255);
        }
    }

    const int32_t cw = w / 2;
    const int32_t ch = h / 2;
    for (int32_t y = 0; y < ch; ++y) {
        for (int32_t x = 0; x < cw; ++x) {
            const size_t top =
                static_cast<size_t>(2 * y) * static_cast<size_t>(w) + static_cast<size_t>(2 * x);
            const size_t bottom = top + static_cast<size_t>(w);
            const size_t k =
                static_cast<size_t>(y) * static_cast<size_t>(cw) + static_cast<size_t>(x);
            frame.u[k] = to_sample(
                (full_u[top] + full_u[top + 1] + full_u[bottom] + full_u[bottom + 1] + 2) / 4);
            frame.v[k] = to_sample(
                (full_v[top] + full_v[top + 1] + full_v[bottom] + full_v[bottom + 1] + 2) / 4);
        }
    }
}

// ---------------------------------------------------------------------------
// ROI rectangles

struct Rect {
    int32_t id = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Frames 0-7, 16-23, ... list the third object as well; the others list two.
bool third_listed(int32_t n) {
    return (n / 8) % 2 == 0;
}

// Maps the span [lo, hi) of the full picture to the reduced picture of
// `limit` samples, rounding outwards to even coordinates and keeping
// ROI_BORDER samples from either edge.
void reduced_span(int32_t lo, int32_t hi, int32_t stages, int32_t limit, int32_t& start,
                  int32_t& length) {
    const int32_t scale = 1 << stages;
    int32_t a = (lo < 0 ? 0 : lo) / scale;
    int32_t b = (hi + scale - 1) / scale;
    a -= a % 2;
    b += b % 2;
    a = clamp_int(a, ROI_BORDER, limit - ROI_BORDER - 2);
    b = clamp_int(b, a + 2, limit - ROI_BORDER);
    start = a;
    length = b - a;
}

// The rectangles of frame `n`: the bounding box of each listed object with a
// small margin, in luma samples of the picture reduced by `stages`.
std::vector<Rect> rects_at(int32_t w, int32_t h, int32_t stages, int32_t n) {
    const Shapes shapes = shapes_at(w, h, n);
    const int32_t size = w < h ? w : h;
    const int32_t margin = size / 32 + 1;
    const size_t listed = third_listed(n) ? 3 : 2;
    std::vector<Rect> rects;
    for (size_t i = 0; i < listed; ++i) {
        const Shape& shape = shapes[i];
        Rect rect;
        rect.id = static_cast<int32_t>(i) + 1;
        reduced_span(shape.cx - shape.rx - margin, shape.cx + shape.rx + 1 + margin, stages,
                     w >> stages, rect.x, rect.width);
        reduced_span(shape.cy - shape.ry - margin, shape.cy + shape.ry + 1 + margin, stages,
                     h >> stages, rect.y, rect.height);
        rects.push_back(rect);
    }
    return rects;
}

std::string roi_line(int32_t n, const std::vector<Rect>& rects) {
    std::string line = std::to_string(n) + ":";
    for (const Rect& r : rects) {
        line += " " + std::to_string(r.id) + "=(" + std::to_string(r.x) + "," +
                std::to_string(r.y) + "," + std::to_string(r.width) + "," +
                std::to_string(r.height) + ")";
    }
    return line;
}

// ---------------------------------------------------------------------------
// Reconstruction

// Averages blocks of 2^stages x 2^stages samples of a plane of w x h, which
// both are multiples of 2^stages.
std::vector<uint8_t> plane_reduce(const std::vector<uint8_t>& plane, int32_t w, int32_t h,
                                  int32_t stages) {
    const int32_t scale = 1 << stages;
    const int32_t rw = w / scale;
    const int32_t rh = h / scale;
    const int32_t count = scale * scale;
    std::vector<uint8_t> reduced(static_cast<size_t>(rw) * static_cast<size_t>(rh));
    for (int32_t y = 0; y < rh; ++y) {
        for (int32_t x = 0; x < rw; ++x) {
            int32_t sum = 0;
            for (int32_t j = 0; j < scale; ++j) {
                const size_t row = static_cast<size_t>(y * scale + j) * static_cast<size_t>(w);
                for (int32_t i = 0; i < scale; ++i) {
                    sum += plane[row + static_cast<size_t>(x * scale + i)];
                }
            }
            reduced[static_cast<size_t>(y) * static_cast<size_t>(rw) + static_cast<size_t>(x)] =
                static_cast<uint8_t>((sum + count / 2) / count);
        }
    }
    return reduced;
}

// How coarsely one block is coded.
struct Coarseness {
    int32_t mean_step;   // quantiser step of the block mean
    int32_t detail_step; // quantiser step of each sample's difference from the mean
    int32_t noise;       // amplitude of the added noise
};

// The coder spends its bits on the ROI: fine steps there, coarse ones elsewhere.
constexpr Coarseness ROI_BLOCKS{2, 6, 1};
constexpr Coarseness OTHER_BLOCKS{8, 28, 2};
constexpr int32_t BLOCK = 8;

// Quantises `value` to a multiple of `step`, with a dead zone around 0 as
// lossy coders use: magnitudes below two thirds of a step become 0.
int32_t quantise(int32_t value, int32_t step) {
    const int32_t magnitude = value < 0 ? -value : value;
    const int32_t q = (magnitude + step / 3) / step * step;
    return value < 0 ? -q : q;
}

// Distorts a plane of w x h in blocks of BLOCK x BLOCK. `scale` is the number
// of luma samples per sample of this plane in each direction (1 for luma, 2
// for chroma); a block that touches a rectangle is coded as ROI.
void plane_distort(std::vector<uint8_t>& plane, int32_t w, int32_t h, int32_t scale,
                   const std::vector<Rect>& rects, Lcg& noise) {
    for (int32_t by = 0; by < h; by += BLOCK) {
        const int32_t bh = h - by < BLOCK ? h - by : BLOCK;
        for (int32_t bx = 0; bx < w; bx += BLOCK) {
            const int32_t bw = w - bx < BLOCK ? w - bx : BLOCK;

            bool in_roi = false;
            for (const Rect& r : rects) {
                if (bx * scale < r.x + r.width && (bx + bw) * scale > r.x &&
                    by * scale < r.y + r.height && (by + bh) * scale > r.y) {
                    in_roi = true;
                }
            }
            const Coarseness& c = in_roi ? ROI_BLOCKS : OTHER_BLOCKS;

            int32_t sum = 0;
            for (int32_t j = 0; j < bh; ++j) {
                for (int32_t i = 0; i < bw; ++i) {
                    sum += plane[static_cast<size_t>(by + j) * static_cast<size_t>(w) +
                                 static_cast<size_t>(bx + i)];
                }
            }
            const int32_t count = bw * bh;
            const int32_t mean = (sum + count / 2) / count;
            const int32_t coded_mean = (mean + c.mean_step / 2) / c.mean_step * c.mean_step;

            for (int32_t j = 0; j < bh; ++j) {
                for (int32_t i = 0; i < bw; ++i) {
                    uint8_t& sample = plane[static_cast<size_t>(by + j) * static_cast<size_t>(w) +
                                            static_cast<size_t>(bx + i)];
                    const int32_t detail = quantise(sample - mean, c.detail_step);
                    sample = to_sample(coded_mean + detail + noise.symmetric(c.noise));
                }
            }
        }
    }
}

// The reconstruction of one original frame: reduced by `stages`, then
// distorted around the frame's rectangles.
void render_reconstruction(const Frame& original, int32_t stages, const std::vector<Rect>& rects,
                           Lcg& noise, Frame& rec) {
    if (stages == 0) {
        rec.y = original.y;
        rec.u = original.u;
        rec.v = original.v;
    } else {
        rec.y = plane_reduce(original.y, original.width, original.height, stages);
        rec.u = plane_reduce(original.u, original.width / 2, original.height / 2, stages);
        rec.v = plane_reduce(original.v, original.width / 2, original.height / 2, stages);
    }
    plane_distort(rec.y, rec.width, rec.height, 1, rects, noise);
    plane_distort(rec.u, rec.width / 2, rec.height / 2, 2, rects, noise);
    plane_distort(rec.v, rec.width / 2, rec.height / 2, 2, rects, noise);
}

// ---------------------------------------------------------------------------
// Output files

// An output file whose every write and whose close are checked; the first
// failure ends the run with a message naming the file.
class OutputFile {
  public:
    explicit OutputFile(std::string path) : path_(std::move(path)) {}
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }

    const std::string& path() const { return path_; }

    bool open() {
        file_ = std::fopen(path_.c_str(), "wb");
        created_ = file_ != nullptr;
        return created_;
    }

    // Whether this run created (or truncated) the file.
    bool created() const { return created_; }

    // Writes and the close clear errno first, so that a failure that sets no
    // reason is not reported with a stale one.
    bool write(const void* data, size_t size) {
        errno = 0;
        return size == 0 || std::fwrite(data, 1, size, file_) == size;
    }

    bool write(const std::vector<uint8_t>& bytes) { return write(bytes.data(), bytes.size()); }

    // The 8-bit plane as words of `bit_depth` bits (see the top of the file);
    // `salt` sets the low bits apart. Plain bytes at 8 bits.
    bool write_samples(const std::vector<uint8_t>& bytes, int32_t bit_depth, uint32_t salt) {
        if (bit_depth <= 8) {
            return write(bytes);
        }
        const int32_t shift = bit_depth - 8;
        const uint32_t low_mask = (uint32_t{1} << shift) - 1;
        std::vector<uint8_t> words(2 * bytes.size());
        for (size_t k = 0; k < bytes.size(); ++k) {
            const uint32_t low = ((static_cast<uint32_t>(k) * 2654435761u + salt) >> 20) & low_mask;
            const uint32_t word = (static_cast<uint32_t>(bytes[k]) << shift) | low;
            words[2 * k] = static_cast<uint8_t>(word & 0xFF);
            words[2 * k + 1] = static_cast<uint8_t>(word >> 8);
        }
        return write(words);
    }

    bool close() {
        std::FILE* file = file_;
        file_ = nullptr;
        errno = 0;
        return std::fclose(file) == 0;
    }

  private:
    std::string path_;
    std::FILE* file_ = nullptr;
    bool created_ = false;
};

// ---------------------------------------------------------------------------
// Command line

void print_usage() {
    std::fprintf(stderr,
                 "usage: %s <output-dir> [<w> <h> <frames> [<s> [<bit-depth>]]]\n"
                 "  writes original.yuv, reconstructed.yuv, roi.txt and stream.bin into the\n"
                 "  existing directory <output-dir>\n"
                 "  w, h    luma size of the original (default %d %d); multiples of 2^(s+1)\n"
                 "  frames  number of frames (default %d)\n"
                 "  s       spatial stages: the reconstruction is (w / 2^s) x (h / 2^s)"
                 " (default %d)\n"
                 "  bit-depth  bits per sample, 8 to 16 (default 8); above 8 each sample is\n"
                 "             a 16-bit little-endian word\n",
                 PROGRAM, DEFAULT_WIDTH, DEFAULT_HEIGHT, DEFAULT_FRAMES, DEFAULT_STAGES);
}

[[noreturn]] void usage_error(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", PROGRAM, message.c_str());
    print_usage();
    std::exit(1);
}

// A whole decimal number, digits only, with nothing before or after it.
int32_t parse_number(const char* text, const char* name) {
    const char* end = text + std::strlen(text);
    int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(text, end, value);
    if (ec == std::errc::result_out_of_range) {
        usage_error(std::string(name) + " is out of range: '" + text + "'");
    }
    if (text == end || *text < '0' || *text > '9' || ec != std::errc() || ptr != end) {
        usage_error(std::string(name) + " must be written with decimal digits only, not '" + text +
                    "'");
    }
    return value;
}

Settings parse_settings(int argc, char** argv) {
    if (argc != 2 && argc != 5 && argc != 6 && argc != 7) {
        usage_error("expected 1, 4, 5 or 6 arguments, got " + std::to_string(argc - 1));
    }
    Settings settings;
    settings.dir = argv[1];
    if (argc >= 5) {
        settings.width = parse_number(argv[2], "w");
        settings.height = parse_number(argv[3], "h");
        settings.frames = parse_number(argv[4], "frames");
    }
    if (argc >= 6) {
        settings.stages = parse_number(argv[5], "s");
    }
    if (argc == 7) {
        settings.bit_depth = parse_number(argv[6], "bit-depth");
        if (settings.bit_depth < 8 || settings.bit_depth > 16) {
            usage_error("bit-depth must be from 8 to 16, not " +
                        std::to_string(settings.bit_depth));
        }
    }

    const int32_t s = settings.stages;
    if (s > MAX_STAGES) {
        usage_error("s must be from 0 to " + std::to_string(MAX_STAGES));
    }
    const int32_t multiple = 1 << (s + 1);
    const auto check_size = [&](int32_t value, const char* name) {
        if (value <= 0 || value > MAX_SIZE || value % multiple != 0) {
            usage_error(std::string(name) +
                        " must be a positive multiple of 2^(s+1) = " + std::to_string(multiple) +
                        " up to " + std::to_string(MAX_SIZE) + ", not " + std::to_string(value));
        }
        if ((value >> s) < MIN_REDUCED_SIZE) {
            usage_error(std::string(name) + " / 2^s must be at least " +
                        std::to_string(MIN_REDUCED_SIZE) + " to hold the ROI rectangles, not " +
                        std::to_string(value >> s));
        }
    };
    check_size(settings.width, "w");
    check_size(settings.height, "h");
    if (settings.frames < 1 || settings.frames > MAX_FRAMES) {
        usage_error("frames must be from 1 to " + std::to_string(MAX_FRAMES));
    }

    std::error_code ec;
    if (!std::filesystem::is_directory(settings.dir, ec)) {
        usage_error("output directory '" + settings.dir + "' does not exist or is not a directory");
    }
    return settings;
}

std::string join_path(const std::string& dir, const char* name) {
    if (!dir.empty() && dir.back() == '/') {
        return dir + name;
    }
    return dir + "/" + name;
}

// Ends the run after a failed open, write or close of `path`, removing the
// sample files this run created so that no partial sample is left behind.
// Only regular files are removed: a link or device in a file's place stays.
[[noreturn]] void write_failure(const char* what, const std::string& path, int error,
                                const std::vector<const OutputFile*>& files) {
    if (error != 0) {
        std::fprintf(stderr, "%s: cannot %s %s: %s\n", PROGRAM, what, path.c_str(),
                     std::strerror(error));
    } else {
        std::fprintf(stderr, "%s: cannot %s %s\n", PROGRAM, what, path.c_str());
    }
    for (const OutputFile* file : files) {
        std::error_code ec;
        if (file->created() && std::filesystem::symlink_status(file->path(), ec).type() ==
                                   std::filesystem::file_type::regular) {
            std::remove(file->path().c_str());
        }
    }
    std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    const Settings settings = parse_settings(argc, argv);
    const int32_t w = settings.width;
    const int32_t h = settings.height;
    const int32_t s = settings.stages;
    const int32_t rw = w >> s;
    const int32_t rh = h >> s;

    OutputFile original(join_path(settings.dir, "original.yuv"));
    OutputFile reconstructed(join_path(settings.dir, "reconstructed.yuv"));
    OutputFile roi(join_path(settings.dir, "roi.txt"));
    OutputFile stream(join_path(settings.dir, "stream.bin"));
    const std::vector<const OutputFile*> outputs{&original, &reconstructed, &roi, &stream};
    for (OutputFile* file : {&original, &reconstructed, &roi, &stream}) {
        errno = 0;
        if (!file->open()) {
            write_failure("create", file->path(), errno, outputs);
        }
    }
    const auto check = [&outputs](bool ok, const OutputFile& file, const char* what) {
        if (!ok) {
            write_failure(what, file.path(), errno, outputs);
        }
    };

    Frame frame(w, h);
    Frame rec(rw, rh);
    Lcg noise(0x5eed1234u);
    for (int32_t n = 0; n < settings.frames; ++n) {
        render_original(n, frame);
        const int32_t depth = settings.bit_depth;
        const auto salt = static_cast<uint32_t>(n) * 3u;
        check(original.write_samples(frame.y, depth, salt) &&
                  original.write_samples(frame.u, depth, salt + 1) &&
                  original.write_samples(frame.v, depth, salt + 2),
              original, "write");

        const std::vector<Rect> rects = rects_at(w, h, s, n);
        const std::string line = roi_line(n, rects) + "\n";
        if (line.size() - 1 > ROI_LINE_MAX) {
            // Cannot happen within the size limits; guards the readers' line buffer.
            write_failure("write an over-long line to", roi.path(), EOVERFLOW, outputs);
        }
        check(roi.write(line.data(), line.size()), roi, "write");

        render_reconstruction(frame, s, rects, noise, rec);
        check(reconstructed.write_samples(rec.y, depth, salt + 0x9e3779b9u) &&
                  reconstructed.write_samples(rec.u, depth, salt + 0x9e3779bau) &&
                  reconstructed.write_samples(rec.v, depth, salt + 0x9e3779bbu),
              reconstructed, "write");
    }

    // About 0.2 bit per reconstructed sample: a plausible rate for a coded
    // stream of the sequence, enough for the bit rate to mean something.
    const uint64_t stream_size = static_cast<uint64_t>(settings.frames) *
                                 static_cast<uint64_t>(rw) * static_cast<uint64_t>(rh) / 40;
    {
        Lcg bytes(0xc0dedu);
        std::vector<uint8_t> chunk(65536);
        uint64_t left = stream_size;
        while (left > 0) {
            const size_t n = left < chunk.size() ? static_cast<size_t>(left) : chunk.size();
            for (size_t i = 0; i < n; ++i) {
                chunk[i] = bytes.byte();
            }
            check(stream.write(chunk.data(), n), stream, "write");
            left -= n;
        }
    }

    for (OutputFile* file : {&original, &reconstructed, &roi, &stream}) {
        check(file->close(), *file, "write");
    }

    const std::string depth =
        settings.bit_depth > 8 ? " " + std::to_string(settings.bit_depth) + "-bit" : "";
    std::printf("%s: original, %dx%d%s 4:2:0, %d frames\n", original.path().c_str(), w, h,
                depth.c_str(), settings.frames);
    std::printf("%s: reconstruction, %dx%d%s 4:2:0, %d frames\n", reconstructed.path().c_str(), rw,
                rh, depth.c_str(), settings.frames);
    std::printf("%s: ROI rectangles, %d lines\n", roi.path().c_str(), settings.frames);
    std::printf("%s: coded stream stand-in, %llu bytes\n", stream.path().c_str(),
                static_cast<unsigned long long>(stream_size));
    if (std::fflush(stdout) != 0) {
        return 1;
    }
    return 0;
}
