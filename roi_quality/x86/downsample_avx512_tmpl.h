// The downsampler's one-sweep stage with AVX-512 (foundation and byte/word
// instructions): the AVX2 stage with twice the vector width, or, with the
// dot-product instructions, its horizontal sums formed from byte quads
// instead of byte pairs.
//
// This body is compiled twice, by the two source files that include it, for
// the two AVX-512 levels. Before including it they define:
//
//   ROI_AVX512_TARGET     the target attribute of the level (x86/target.h)
//   ROI_AVX512_VNNI       1 to form the horizontal and the vertical sums with
//                         the dot-product instructions of AVX-512 VNNI, 0
//                         without them
//   ROI_AVX512_FUSED      the name of the one-sweep stage
//   ROI_AVX512_STAGE      the name of the level's table entry

#include "downsample_x86.h"
#include "target.h"

#if defined(__x86_64__)

#include <immintrin.h>

namespace {

// The filter's taps, which the one-sweep stage is written for.
constexpr const int32_t (&T)[DOWNSAMPLE_FILTER_TAPS] = DOWNSAMPLE_FILTER;

#if !ROI_AVX512_VNNI
// Every 16-bit lane holding the signed bytes `low` (first in memory) and `high`.
ROI_AVX512_TARGET __m512i byte_pair(int32_t low, int32_t high) {
    const auto lanes = static_cast<uint16_t>((static_cast<uint32_t>(high) & 0xFFu) << 8 |
                                             (static_cast<uint32_t>(low) & 0xFFu));
    return _mm512_set1_epi16(static_cast<int16_t>(lanes));
}
#endif

// Every 32-bit lane holding the 16-bit values `low` (first in memory) and `high`.
ROI_AVX512_TARGET __m512i word_pair(int32_t low, int32_t high) {
    const uint32_t lanes =
        (static_cast<uint32_t>(high) & 0xFFFFu) << 16 | (static_cast<uint32_t>(low) & 0xFFFFu);
    return _mm512_set1_epi32(static_cast<int32_t>(lanes));
}

#if ROI_AVX512_VNNI
// Every 32-bit lane holding the signed bytes t0 ... t3, t0 first in memory.
ROI_AVX512_TARGET __m512i byte_quad(int32_t t0, int32_t t1, int32_t t2, int32_t t3) {
    const uint32_t lanes =
        (static_cast<uint32_t>(t3) & 0xFFu) << 24 | (static_cast<uint32_t>(t2) & 0xFFu) << 16 |
        (static_cast<uint32_t>(t1) & 0xFFu) << 8 | (static_cast<uint32_t>(t0) & 0xFFu);
    return _mm512_set1_epi32(static_cast<int32_t>(lanes));
}
#endif

ROI_AVX512_TARGET ROI_INLINE __m512i load(const void* address) {
    return _mm512_loadu_si512(address);
}

ROI_AVX512_TARGET ROI_INLINE void store(void* address, __m512i value) {
    _mm512_storeu_si512(address, value);
}

// The forms with a mask of all lanes do what the plain intrinsics do; unlike
// those, they name no undefined source vector, which g++ 12 reports as
// possibly uninitialised.
constexpr __mmask16 ALL_16 = 0xFFFF;
constexpr __mmask8 ALL_8 = 0xFF;
// The odd bytes of a vector, for byte blends.
constexpr __mmask64 ODD_BYTES = 0xAAAAAAAAAAAAAAAAULL;
// The odd 16-bit halves of a vector, for word blends.
constexpr __mmask32 ODD_WORDS = 0xAAAAAAAAU;

ROI_AVX512_TARGET ROI_INLINE __m512i shift_right_12(__m512i value) {
    return _mm512_maskz_srai_epi32(ALL_16, value, 12);
}

#if ROI_AVX512_VNNI
// The 16 32-bit lanes that start N lanes into `low` and run on into `high`.
template <int N> ROI_AVX512_TARGET ROI_INLINE __m512i align_lanes32(__m512i high, __m512i low) {
    return _mm512_maskz_alignr_epi32(ALL_16, high, low, N);
}
#endif

ROI_AVX512_TARGET ROI_INLINE __m512i permute_quarters(__m512i order, __m512i value) {
    return _mm512_maskz_permutexvar_epi64(ALL_8, order, value);
}

// The address of a ring row as the vertical sums take it: read from memory
// wherever it is used. The 13 to 15 addresses that one or two output rows
// need outnumber the general registers; kept in registers, the compiler parks
// the rest in vector registers, and the moves back take slots of the vector
// units. (The 256-bit AVX2 form, with twice as many steps per row, keeps
// them in registers.)
using FusedRowAddress = const unsigned char* volatile;

struct FusedConstants {
#if !ROI_AVX512_VNNI
    // Horizontal: the bytes at offset 2m - 6 from the centre and the next
    // ones as one byte pair, m = 0 ... 4; then the bytes at offsets 4 and 6,
    // whose neighbours at 5 and 7 have the tap 0, as one pair.
    __m512i horizontal[6];
    __m512i bias;
#endif
    // Vertical: (centre, +-1), (+-2, +-3), (+-4, +-6) as 16-bit pairs; with
    // the dot products, 16 times the taps, which puts each result in the
    // high half of its 32-bit lane.
    __m512i centre_one;
    __m512i two_three;
    __m512i four_six;
#if ROI_AVX512_VNNI
    // Horizontal, with the dot products: the taps of the three byte quads
    // of an even output (its bytes -4 ... -1, 0 ... 3, and 4, -6, 6, 7) and
    // of an odd output's (-6 ... -3, -2 ... 1, and 2, 3, 4, 6).
    __m512i even[3];
    __m512i odd[3];
    // Minus the bias in 32-bit lanes, the start of every horizontal sum.
    __m512i horizontal_start;
    // The offset times the divisor, times 16, in 32-bit lanes: the start of
    // every vertical sum, so that its high half is the offset value at once.
    __m512i offset_scaled;
#else
    __m512i offset;
#endif
    // The 64-bit quarters of each 128-bit lane after a pack, back in order.
    __m512i order;
};

ROI_AVX512_TARGET FusedConstants fused_constants() {
    FusedConstants c{};
#if !ROI_AVX512_VNNI
    for (int32_t m = 0; m < 5; ++m) {
        c.horizontal[m] = byte_pair(T[1 + 2 * m], T[2 + 2 * m]);
    }
    c.horizontal[5] = byte_pair(T[11], T[13]);
    c.bias = _mm512_set1_epi16(static_cast<int16_t>(DOWNSAMPLE_SUM_BIAS));
#endif
#if ROI_AVX512_VNNI
    c.centre_one = word_pair(16 * T[7], 16 * T[8]);
    c.two_three = word_pair(16 * T[9], 16 * T[10]);
    c.four_six = word_pair(16 * T[11], 16 * T[13]);
#else
    c.centre_one = word_pair(T[7], T[8]);
    c.two_three = word_pair(T[9], T[10]);
    c.four_six = word_pair(T[11], T[13]);
#endif
#if ROI_AVX512_VNNI
    // Tap t weighs offset t - 7. Three quads hold the 11 non-zero taps
    // because offsets -7, -5, 5 and 7 have the tap 0: an even output's
    // third quad carries its byte at -6 where its byte at 5 would be, an odd
    // output's carries its byte at 6 where its byte at 5 would be.
    static_assert(T[0] == 0 && T[2] == 0 && T[12] == 0 && T[14] == 0,
                  "offsets -7, -5, 5 and 7 have the tap 0");
    c.even[0] = byte_quad(T[3], T[4], T[5], T[6]);
    c.even[1] = byte_quad(T[7], T[8], T[9], T[10]);
    c.even[2] = byte_quad(T[11], T[1], T[13], T[14]);
    c.odd[0] = byte_quad(T[1], T[2], T[3], T[4]);
    c.odd[1] = byte_quad(T[5], T[6], T[7], T[8]);
    c.odd[2] = byte_quad(T[9], T[10], T[11], T[13]);
    c.horizontal_start = _mm512_set1_epi32(-DOWNSAMPLE_SUM_BIAS);
    c.offset_scaled = _mm512_set1_epi32(DOWNSAMPLE_VERTICAL_OFFSET * 4096 * 16);
#else
    c.offset = _mm512_set1_epi16(static_cast<int16_t>(DOWNSAMPLE_VERTICAL_OFFSET));
#endif
    c.order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
    return c;
}

#if ROI_AVX512_VNNI

// The second and the fourth byte of every 32-bit lane, for byte blends.
constexpr __mmask64 SECOND_BYTES = 0x2222222222222222ULL;
constexpr __mmask64 FOURTH_BYTES = 0x8888888888888888ULL;

// Biased horizontal sums of the 32 outputs centred on bytes 0, 2, ..., 62 of
// `centre`, stored at `sums`, from the views of the row that start 4 bytes
// before those bytes, at them, 4 bytes after them, 7 bytes before and 5
// bytes after. vpdpbusd adds the products of four consecutive bytes to each
// 32-bit lane: in view n lane i holds bytes 4 i + n ... 4 i + n + 3, which
// are the quad that starts n bytes from the centre of output 2 i and n - 2
// bytes from that of output 2 i + 1. Views -4, 0 and 4 give each output 12
// consecutive bytes. The one non-zero tap outside them, at -6 for the even
// outputs and at 6 for the odd ones, replaces a byte of view 4 whose tap is
// 0 (offset 5 of either output): the byte blend takes it from view -7 or
// view 5, whose bytes in that place are the ones needed. Three dot products
// form the even outputs and three the odd ones, with no separate additions,
// where four views each would take four. A signed pack stores them: within
// each 128-bit lane the sums of its four even outputs, then of its four odd
// ones. Every block starts at a multiple of 32 outputs, so each group of
// eight columns of a ring row holds columns 0, 2, 4, 6, 1, 3, 5, 7 of the
// group; the vertical sums keep that order and restore the columns' own.
ROI_AVX512_TARGET ROI_INLINE void horizontal_32_quads(__m512i before4, __m512i centre,
                                                      __m512i after4, __m512i before7,
                                                      __m512i after5, unsigned char* sums,
                                                      const FusedConstants& c) {
    const __m512i even_last = _mm512_mask_blend_epi8(SECOND_BYTES, after4, before7);
    const __m512i odd_last = _mm512_mask_blend_epi8(FOURTH_BYTES, after4, after5);
    // Every sum lies within -3570 ... 19890; minus the bias it fits the
    // signed 16 bits that the pack stores, which therefore never saturates.
    __m512i even = _mm512_dpbusd_epi32(c.horizontal_start, before4, c.even[0]);
    __m512i odd = _mm512_dpbusd_epi32(c.horizontal_start, before4, c.odd[0]);
    even = _mm512_dpbusd_epi32(even, centre, c.even[1]);
    odd = _mm512_dpbusd_epi32(odd, centre, c.odd[1]);
    even = _mm512_dpbusd_epi32(even, even_last, c.even[2]);
    odd = _mm512_dpbusd_epi32(odd, odd_last, c.odd[2]);
    store(sums, _mm512_packs_epi32(even, odd));
}

// All width / 2 biased horizontal sums of one row of at least 144 bytes, in
// blocks of 32 outputs. The last block runs on past the row's last output
// with values that nothing stores; the blocks fill (width / 2 + 31) / 32 * 64
// bytes, within a ring slot's (width + 63) / 64 * 64.
ROI_AVX512_TARGET ROI_INLINE void horizontal_row(const uint8_t* row, int32_t width,
                                                 unsigned char* sums, const FusedConstants& c) {
    const int32_t outputs = width / 2;
    // From the left: the blocks whose vector at the centres and the next one
    // lie inside the row. Each block loads the vector after its centres and
    // views -7 and 5, which cross cache lines; views -4 and 4 are put
    // together from the vectors before, at and after the centres, of which
    // the vectors before and at come from the blocks before. Loading view -4
    // or 4 as well is slower: loads that cross cache lines fill the load
    // ports. In the first block the vector before is the edge rule's copies
    // of byte 0, and view -7 is put together in registers from them and the
    // row.
    const __m512i first = _mm512_set1_epi8(static_cast<char>(row[0]));
    __m512i before = first;
    __m512i centre = load(row);
    {
        // Bytes -8 ... 55 (eight copies of byte 0, then the row); shifted on
        // by 1 within each 128-bit lane, with bytes 8 ... 71 after them, the
        // bytes from -7.
        const __m512i from_minus8 = _mm512_maskz_alignr_epi64(ALL_8, centre, first, 7);
        const __m512i before7 = _mm512_alignr_epi8(load(row + 8), from_minus8, 1);
        const __m512i after = load(row + 64);
        horizontal_32_quads(align_lanes32<15>(centre, before), centre,
                            align_lanes32<1>(after, centre), before7, load(row + 5), sums, c);
        before = centre;
        centre = after;
    }
    int32_t j = 32;
    for (; 2 * j + 127 < width; j += 32) {
        const uint8_t* centres = row + 2 * j;
        const __m512i after = load(centres + 64);
        horizontal_32_quads(align_lanes32<15>(centre, before), centre,
                            align_lanes32<1>(after, centre), load(centres - 7), load(centres + 5),
                            sums + 2 * j, c);
        before = centre;
        centre = after;
    }
    // A block whose five views all lie inside the row (the view at 5 ends at
    // byte 2 j + 68) although its vector after the centres does not: every
    // view loaded. There is at most one, in a row that is not a multiple of
    // 64 bytes long (nor up to 4 bytes longer than one); taking it with the
    // masked loads below costs a short row more than this separate case.
    if (2 * j + 69 <= width) {
        const uint8_t* centres = row + 2 * j;
        horizontal_32_quads(load(centres - 4), load(centres), load(centres + 4), load(centres - 7),
                            load(centres + 5), sums + 2 * j, c);
        j += 32;
    }
    // The blocks left: five masked loads, whose bytes from the row's end on
    // are its last byte. The first block has been formed above, so every
    // view starts at byte 57 or later; a view that starts at or past the
    // row's end is all last bytes and reads nothing.
    const __m512i edge = _mm512_set1_epi8(static_cast<char>(row[width - 1]));
    constexpr int32_t VIEW_STARTS[5] = {-4, 0, 4, -7, 5};
    for (; j < outputs; j += 32) {
        __m512i views[5];
        for (int32_t v = 0; v < 5; ++v) {
            const int32_t start = 2 * j + VIEW_STARTS[v];
            const int32_t inside = width - start;
            if (inside <= 0) {
                views[v] = edge;
                continue;
            }
            const __mmask64 mask = inside >= 64 ? ~0ULL : ~0ULL >> (64 - inside);
            views[v] = _mm512_mask_loadu_epi8(edge, mask, row + start);
        }
        horizontal_32_quads(views[0], views[1], views[2], views[3], views[4], sums + 2 * j, c);
    }
}

#else

// Biased horizontal sums of 32 consecutive outputs, stored at `sums`, from
// the byte views that start 0, 2, 4, 6, 8, 10 and 11 bytes into the 80 bytes
// that begin 6 bytes left of the first output's centre. `a` holds the first 64 of those
// bytes and `b` the 64 that start 16 bytes later; within each 128-bit lane,
// alignr takes the 16 bytes that start n bytes into `a` and run on into `b`.
// Views 6 and 8 may be given as loads of their own, which balances the load
// ports against the shuffle units where the bytes are in memory.
ROI_AVX512_TARGET ROI_INLINE void horizontal_32_views(__m512i a, __m512i b, __m512i view6,
                                                      __m512i view8, unsigned char* sums,
                                                      const FusedConstants& c) {
    // Every partial sum lies within the range of the whole sum, -3570 ... 19890,
    // and no byte pair exceeds 255 * 45: nothing saturates.
    __m512i s = _mm512_maddubs_epi16(a, c.horizontal[0]);
    s = _mm512_add_epi16(s, _mm512_maddubs_epi16(_mm512_alignr_epi8(b, a, 2), c.horizontal[1]));
    s = _mm512_add_epi16(s, _mm512_maddubs_epi16(_mm512_alignr_epi8(b, a, 4), c.horizontal[2]));
    s = _mm512_add_epi16(s, _mm512_maddubs_epi16(view6, c.horizontal[3]));
    s = _mm512_add_epi16(s, _mm512_maddubs_epi16(view8, c.horizontal[4]));
    // The bytes at offsets 4 and 6 of each output: the even bytes of view 10
    // and the odd bytes of view 11. One multiplication weighs both, where
    // views 10 and 12 would take two.
    const __m512i four_six = _mm512_mask_blend_epi8(ODD_BYTES, _mm512_alignr_epi8(b, a, 10),
                                                    _mm512_alignr_epi8(b, a, 11));
    s = _mm512_add_epi16(s, _mm512_maddubs_epi16(four_six, c.horizontal[5]));
    store(sums, _mm512_sub_epi16(s, c.bias));
}

// The same from two vectors alone, all other views by alignr.
ROI_AVX512_TARGET ROI_INLINE void horizontal_32_registers(__m512i a, __m512i b, unsigned char* sums,
                                                          const FusedConstants& c) {
    horizontal_32_views(a, b, _mm512_alignr_epi8(b, a, 6), _mm512_alignr_epi8(b, a, 8), sums, c);
}

// The same with the 80 bytes in memory from `p` on.
ROI_AVX512_TARGET ROI_INLINE void horizontal_32(const uint8_t* p, unsigned char* sums,
                                                const FusedConstants& c) {
    horizontal_32_views(load(p), load(p + 16), load(p + 6), load(p + 8), sums, c);
}

// All width / 2 biased horizontal sums of one row of at least 144 bytes.
ROI_AVX512_TARGET ROI_INLINE void horizontal_row(const uint8_t* row, int32_t width,
                                                 unsigned char* sums, const FusedConstants& c) {
    const int32_t outputs = width / 2;
    // A vector at output j reads bytes 2 j - 6 ... 2 j + 73. Between the first
    // and the last 32 outputs every vector reads inside the row; the last
    // inner one starts at outputs - 64 (2 outputs - 55 <= width - 1), which
    // with at least 72 outputs is far enough from the left end.
    const int32_t last = outputs - 64;
    for (int32_t j = 32; j < last; j += 32) {
        horizontal_32(row + 2 * j - 6, sums + 2 * j, c);
    }
    horizontal_32(row + 2 * last - 6, sums + 2 * last, c);
    // The first and the last 32 outputs read beyond the row's ends. Their
    // bytes are put together in registers with the edge rule applied; bytes
    // copied through memory would be read back by wide loads before the
    // narrower stores that wrote them have reached the cache, which stalls.
    {
        // Bytes -8 ... 55: eight copies of byte 0, then the row; shifted on
        // by 2 within each lane, the bytes from -6 and from 10.
        const __m512i edge = _mm512_set1_epi8(static_cast<char>(row[0]));
        const __m512i low = _mm512_maskz_alignr_epi64(ALL_8, load(row), edge, 7);
        const __m512i high = load(row + 8);
        horizontal_32_registers(_mm512_alignr_epi8(high, low, 2), load(row + 10), sums, c);
    }
    {
        // From `start` on: the first 64 bytes lie inside the row (width -
        // start is 70 or 71); of the 64 from start + 16, the bytes from the
        // row's end on are its last byte.
        const int32_t first = outputs - 32;
        const int32_t start = 2 * first - 6;
        const auto inside = static_cast<unsigned>(width - start - 16); // 54 or 55
        const __m512i edge = _mm512_set1_epi8(static_cast<char>(row[width - 1]));
        const __m512i b = _mm512_mask_loadu_epi8(edge, ~0ULL >> (64U - inside), row + start + 16);
        horizontal_32_registers(load(row + start), b, sums + 2 * first, c);
    }
}

#endif

// Thirty-two output values (16-bit, not yet clipped) from the sums of the
// symmetric pairs of ring rows around an output row's centre row.
ROI_AVX512_TARGET ROI_INLINE __m512i vertical_sums(__m512i centre, __m512i one, __m512i two,
                                                   __m512i three, __m512i four, __m512i six,
                                                   const FusedConstants& c) {
#if ROI_AVX512_VNNI
    // vpdpwssd adds the products of each 16-bit pair to its 32-bit lane,
    // without saturation: the multiplications and the additions in one. The
    // lanes start at 16 * 128 * 4096 and the taps are 16 times the kernel's,
    // so the high half of each lane is the shifted sum plus 128 (all sums
    // lie within -2^27 ... 2^27).
    __m512i low =
        _mm512_dpwssd_epi32(c.offset_scaled, _mm512_unpacklo_epi16(centre, one), c.centre_one);
    low = _mm512_dpwssd_epi32(low, _mm512_unpacklo_epi16(two, three), c.two_three);
    low = _mm512_dpwssd_epi32(low, _mm512_unpacklo_epi16(four, six), c.four_six);
    __m512i high =
        _mm512_dpwssd_epi32(c.offset_scaled, _mm512_unpackhi_epi16(centre, one), c.centre_one);
    high = _mm512_dpwssd_epi32(high, _mm512_unpackhi_epi16(two, three), c.two_three);
    high = _mm512_dpwssd_epi32(high, _mm512_unpackhi_epi16(four, six), c.four_six);
    // Within each 128-bit lane, the ring rows hold a group's even columns
    // before its odd ones, so the low unpacks take the even columns and the
    // high unpacks the odd ones: the high halves, merged, are in column
    // order.
    return _mm512_mask_blend_epi16(ODD_WORDS, _mm512_maskz_srli_epi32(ALL_16, low, 16), high);
#else
    __m512i low = _mm512_madd_epi16(_mm512_unpacklo_epi16(centre, one), c.centre_one);
    low = _mm512_add_epi32(low, _mm512_madd_epi16(_mm512_unpacklo_epi16(two, three), c.two_three));
    low = _mm512_add_epi32(low, _mm512_madd_epi16(_mm512_unpacklo_epi16(four, six), c.four_six));
    __m512i high = _mm512_madd_epi16(_mm512_unpackhi_epi16(centre, one), c.centre_one);
    high =
        _mm512_add_epi32(high, _mm512_madd_epi16(_mm512_unpackhi_epi16(two, three), c.two_three));
    high = _mm512_add_epi32(high, _mm512_madd_epi16(_mm512_unpackhi_epi16(four, six), c.four_six));
    // The unpacks and the pack work within 128-bit lanes alike, so the values
    // come back in column order.
    const __m512i shifted = _mm512_packs_epi32(shift_right_12(low), shift_right_12(high));
    return _mm512_add_epi16(shifted, c.offset);
#endif
}

// Thirty-two output values of each of ROWS (1 or 2) consecutive output rows
// k ... k + ROWS - 1, for the columns at byte offset `at` of the ring rows;
// rows[i] is the ring row of input row 2k - 6 + i. Two rows at once share
// nine of their eleven loads.
template <size_t ROWS>
ROI_AVX512_TARGET ROI_INLINE void vertical_32(const FusedRowAddress* rows, std::ptrdiff_t at,
                                              const FusedConstants& c, __m512i (&values)[ROWS]) {
    static_assert(ROWS == 1 || ROWS == 2, "one or two rows");
    // Every row of the span is loaded, which keeps the indexing plain; the
    // two that no output row weighs (2k - 5, and 2k + 5 with one row or
    // 2k + 7 with two) are never used.
    constexpr size_t COUNT = 2 * ROWS + 11;
    __m512i r[COUNT];
    for (size_t i = 0; i < COUNT; ++i) {
        r[i] = load(rows[i] + at);
    }
    for (size_t q = 0; q < ROWS; ++q) {
        const size_t m = 6 + 2 * q; // the centre row of output row k + q
        values[q] = vertical_sums(
            r[m], _mm512_add_epi16(r[m - 1], r[m + 1]), _mm512_add_epi16(r[m - 2], r[m + 2]),
            _mm512_add_epi16(r[m - 3], r[m + 3]), _mm512_add_epi16(r[m - 4], r[m + 4]),
            _mm512_add_epi16(r[m - 6], r[m + 6]), c);
    }
}

// Stores 32 output values as clipped bytes: the first 32 bytes of the
// packed vector, through a store mask.
ROI_AVX512_TARGET ROI_INLINE void store_32(uint8_t* destination, __m512i values,
                                           const FusedConstants& c) {
    const __m512i bytes = permute_quarters(c.order, _mm512_packus_epi16(values, values));
    _mm512_mask_storeu_epi8(destination, 0xFFFFFFFFu, bytes);
}

// ROWS consecutive output rows of `columns` bytes (at least 32) each, written
// to `destinations`, from the ring rows as vertical_32 takes them.
template <size_t ROWS>
ROI_AVX512_TARGET ROI_INLINE void vertical_rows(const FusedRowAddress* rows, int32_t columns,
                                                uint8_t* const (&destinations)[ROWS],
                                                const FusedConstants& c) {
    int32_t x = 0;
    for (; x + 64 <= columns; x += 64) {
        __m512i a[ROWS];
        __m512i b[ROWS];
        vertical_32<ROWS>(rows, 2 * static_cast<std::ptrdiff_t>(x), c, a);
        vertical_32<ROWS>(rows, 2 * static_cast<std::ptrdiff_t>(x) + 64, c, b);
        for (size_t q = 0; q < ROWS; ++q) {
            // Clipped to 0 ... 255 by the saturating pack; the permutation
            // undoes the pack's interleaving of the 128-bit lanes.
            store(destinations[q] + x, permute_quarters(c.order, _mm512_packus_epi16(a[q], b[q])));
        }
    }
    if (columns - x >= 32) {
        __m512i a[ROWS];
        vertical_32<ROWS>(rows, 2 * static_cast<std::ptrdiff_t>(x), c, a);
        for (size_t q = 0; q < ROWS; ++q) {
            store_32(destinations[q] + x, a[q], c);
        }
        x += 32;
    }
    if (x < columns) {
#if ROI_AVX512_VNNI
        // The columns left, through a store mask, from a block that starts
        // at a multiple of 32 columns like the others: the ring's order of
        // columns repeats every eight columns from the row's start. (Giving
        // store_32 a byte count for this costs every block a little.)
        const auto left = static_cast<__mmask64>((1ULL << (columns - x)) - 1);
        __m512i a[ROWS];
        vertical_32<ROWS>(rows, 2 * static_cast<std::ptrdiff_t>(x), c, a);
        for (size_t q = 0; q < ROWS; ++q) {
            const __m512i bytes = permute_quarters(c.order, _mm512_packus_epi16(a[q], a[q]));
            _mm512_mask_storeu_epi8(destinations[q] + x, left, bytes);
        }
#else
        // The last 32 columns, rewriting columns already written with the
        // same values.
        const int32_t at = columns - 32;
        __m512i a[ROWS];
        vertical_32<ROWS>(rows, 2 * static_cast<std::ptrdiff_t>(at), c, a);
        for (size_t q = 0; q < ROWS; ++q) {
            store_32(destinations[q] + at, a[q], c);
        }
#endif
    }
}

} // namespace

#define ROI_FUSED_TARGET ROI_AVX512_TARGET
#include "downsample_row_pairs_tmpl.h"
#undef ROI_FUSED_TARGET

ROI_AVX512_TARGET void ROI_AVX512_FUSED(uint8_t* plane, int32_t width, int32_t height,
                                        int32_t plane_stride, int32_t* work, int32_t work_stride) {
    fused_row_pairs(plane, width, height, plane_stride, work, work_stride);
}

void ROI_AVX512_STAGE(DownsampleWorkspace& workspace, uint8_t* plane, int32_t width,
                      int32_t height, int32_t stride) {
    if (width < DOWNSAMPLE_FUSED_MIN_WIDTH_AVX512 || height < 2) {
        downsample_stage_avx2(workspace, plane, width, height, stride);
        return;
    }
    ROI_AVX512_FUSED(plane, width, height, stride, workspace.samples.get(), workspace.stride);
}

#endif

#undef ROI_AVX512_TARGET
#undef ROI_AVX512_VNNI
#undef ROI_AVX512_FUSED
#undef ROI_AVX512_STAGE
