#include "MapKernels.h"

#include "Views.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CORVANE_MAP_KERNELS 1
#define CORVANE_AVX2 __attribute__((target("avx2")))
#define CORVANE_AVX512                                                                             \
    __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi,avx512bitalg")))
#endif

namespace Views::MapKernels {

namespace {

#ifdef CORVANE_MAP_KERNELS

TSet BestSet()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
        && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi")
        && __builtin_cpu_supports("avx512bitalg"))
        return TSet::Avx512;
    return __builtin_cpu_supports("avx2") ? TSet::Avx2 : TSet::Portable;
}

#else

TSet BestSet()
{
    return TSet::Portable;
}

#endif

const TSet Processor = BestSet();
TSet InUse = Processor;

#ifdef CORVANE_MAP_KERNELS

/* Sixteen pixels from sixteen grey levels, a byte each: each level into the pixel's three
 * colour bytes, the fourth opaque. */
CORVANE_AVX2 inline void StoreGreys16(TPixel *out, __m128i levels)
{
    const __m256i both = _mm256_broadcastsi128_si256(levels);
    const __m256i first = _mm256_setr_epi8(0, 0, 0, -1, 1, 1, 1, -1, 2, 2, 2, -1, 3, 3, 3, -1, //
                                           4, 4, 4, -1, 5, 5, 5, -1, 6, 6, 6, -1, 7, 7, 7, -1);
    const __m256i second =
        _mm256_setr_epi8(8, 8, 8, -1, 9, 9, 9, -1, 10, 10, 10, -1, 11, 11, 11, -1, //
                         12, 12, 12, -1, 13, 13, 13, -1, 14, 14, 14, -1, 15, 15, 15, -1);
    const __m256i black = _mm256_set1_epi32(int(Black));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out),
                        _mm256_or_si256(_mm256_shuffle_epi8(both, first), black));
    // pshufb zeroes the -1 lanes: the alpha bytes, set by the or.
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 8),
                        _mm256_or_si256(_mm256_shuffle_epi8(both, second), black));
}

/* Eight pixels from eight grey levels, each in the low byte of its 32-bit lane. */
CORVANE_AVX2 inline void StoreGreys8(TPixel *out, __m256i levels)
{
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1,
                                            0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1);
    _mm256_storeu_si256(
        reinterpret_cast<__m256i *>(out),
        _mm256_or_si256(_mm256_shuffle_epi8(levels, spread), _mm256_set1_epi32(int(Black))));
}

/* The grey levels (255 · set + half) / 2^(2k) of the sums 0 … 2^(2k), as far as the table
 * reaches; the entries past the largest sum stay 0. */
template <std::size_t N>
inline void FillGreyTable(std::uint8_t (&table)[N], int k)
{
    const unsigned most = std::min(unsigned(N - 1), 1u << (2 * k));
    for (unsigned set = 0; set <= most; ++set)
        table[set] = std::uint8_t((255 * set + (1u << (2 * k - 1))) >> (2 * k));
}

/* The grey levels of the sums 0 … 2^(2k) ≤ 16, as a byte table for pshufb; a sum of 16
 * (k = 2) reads entry 0 and is made 255 by its own comparison. */
CORVANE_AVX2 inline __m128i GreyTable(int k)
{
    alignas(16) std::uint8_t table[16] = {};
    FillGreyTable(table, k);
    return _mm_load_si128(reinterpret_cast<const __m128i *>(table));
}

/* A segment's 32 pixels at 1/2 from its rows r and r + 1, sixteen bytes. */
CORVANE_AVX2 inline void Halves(TPixel *out, const std::uint8_t *rows, __m128i greys)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows));
    const __m128i ones = _mm_set1_epi8(0x55), twos = _mm_set1_epi8(0x33),
                  nibble = _mm_set1_epi8(0x0F);
    const __m128i pairs = _mm_sub_epi8(v, _mm_and_si128(_mm_srli_epi16(v, 1), ones));
    // Even pairs (pixels 4j and 4j + 2 of byte j) and odd ones, each row's with the other's.
    const __m128i even = _mm_and_si128(pairs, twos);
    const __m128i odd = _mm_and_si128(_mm_srli_epi16(pairs, 2), twos);
    const __m128i evenSums = _mm_add_epi8(even, _mm_srli_si128(even, 8));
    const __m128i oddSums = _mm_add_epi8(odd, _mm_srli_si128(odd, 8));
    const __m128i p0 = _mm_and_si128(evenSums, nibble);
    const __m128i p1 = _mm_and_si128(oddSums, nibble);
    const __m128i p2 = _mm_and_si128(_mm_srli_epi16(evenSums, 4), nibble);
    const __m128i p3 = _mm_and_si128(_mm_srli_epi16(oddSums, 4), nibble);
    const __m128i p01 = _mm_unpacklo_epi8(p0, p1), p23 = _mm_unpacklo_epi8(p2, p3);
    StoreGreys16(out, _mm_shuffle_epi8(greys, _mm_unpacklo_epi16(p01, p23)));
    StoreGreys16(out + 16, _mm_shuffle_epi8(greys, _mm_unpackhi_epi16(p01, p23)));
}

/* A segment's 16 pixels at 1/4 from its rows r to r + 3, 32 bytes. */
CORVANE_AVX2 inline void Quarters(TPixel *out, const std::uint8_t *rows, __m128i greys)
{
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(rows));
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i bitsIn = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, //
                                            0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
    const __m256i low = _mm256_shuffle_epi8(bitsIn, _mm256_and_si256(v, nibble));
    const __m256i high =
        _mm256_shuffle_epi8(bitsIn, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
    // Per lane, rows r and r + 1 (or r + 2 and r + 3) in pixel order, then all four added.
    const __m256i rows01 =
        _mm256_add_epi8(_mm256_unpacklo_epi8(low, high), _mm256_unpackhi_epi8(low, high));
    const __m128i sums =
        _mm_add_epi8(_mm256_castsi256_si128(rows01), _mm256_extracti128_si256(rows01, 1));
    const __m128i levels =
        _mm_or_si128(_mm_shuffle_epi8(greys, sums), _mm_cmpeq_epi8(sums, _mm_set1_epi8(16)));
    StoreGreys16(out, levels);
}

CORVANE_AVX2 void SmallBlocksAvx2(int k, TPixel *out, const TSegmentBits *segments,
                                  unsigned bottomRow, std::int64_t first, std::int64_t end)
{
    const __m128i greys = GreyTable(k);
    const std::int64_t perSegment = 64 >> k;
    TPixel aside[32];
    for (std::int64_t segment = first / perSegment; segment * perSegment < end; ++segment) {
        const std::int64_t from = std::max(first, segment * perSegment);
        const std::int64_t to = std::min(end, (segment + 1) * perSegment);
        const bool whole = to - from == perSegment;
        TPixel *pixels = whole ? out + (from - first) : aside;
        const std::uint8_t *rows = segments[segment].data() + 8 * bottomRow;
        if (k == 1)
            Halves(pixels, rows, greys);
        else
            Quarters(pixels, rows, greys);
        if (!whole)
            std::memcpy(out + (from - first), aside + (from - segment * perSegment),
                        std::size_t(to - from) * sizeof(TPixel));
    }
}

/* Eight counts of the pixels from px on. */
CORVANE_AVX2 inline __m256i Counts8(const std::uint8_t *upper, const std::uint8_t *lower,
                                    std::int64_t px)
{
    if (!lower)
        return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(upper + px)));
    const __m256i u =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(upper + 2 * px)));
    const __m256i l =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(lower + 2 * px)));
    return _mm256_madd_epi16(_mm256_add_epi16(u, l), _mm256_set1_epi16(1));
}

CORVANE_AVX2 inline __m256i Counts8(const std::uint16_t *upper, const std::uint16_t *lower,
                                    std::int64_t px)
{
    if (!lower)
        return _mm256_cvtepu16_epi32(
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(upper + px)));
    // 32 × 32 blocks hold at most 1,024: four of them fit a signed 16-bit pair sum.
    const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(upper + 2 * px));
    const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(lower + 2 * px));
    return _mm256_madd_epi16(_mm256_add_epi16(u, l), _mm256_set1_epi16(1));
}

template <class T>
CORVANE_AVX2 void GreysAvx2(TPixel *out, const T *upper, const T *lower, std::int64_t first,
                            std::int64_t end, int k);

/* Sixteen pixels from sixteen grey levels, each in the low byte of its 16-bit lane. */
CORVANE_AVX2 inline void StoreGreysOfWords(TPixel *out, __m256i levels)
{
    // Each half of the output takes its eight levels into both 128-bit lanes' reach.
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, -1, 2, 2, 2, -1, 4, 4, 4, -1, 6, 6, 6, -1, //
                                            0, 0, 0, -1, 2, 2, 2, -1, 4, 4, 4, -1, 6, 6, 6, -1);
    const __m256i black = _mm256_set1_epi32(int(Black));
    const __m256i first = _mm256_permute4x64_epi64(levels, 0b01010100); // quarters 0, 1, 1, 1
    const __m256i second = _mm256_permute4x64_epi64(levels, 0b11111110); // 2, 3, 3, 3
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out),
                        _mm256_or_si256(_mm256_shuffle_epi8(first, spread), black));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 8),
                        _mm256_or_si256(_mm256_shuffle_epi8(second, spread), black));
}

/* Bytes' counts at 1/8 and 1/16, where 255 · set + half still fits 16 bits: sixteen pixels
 * a step. */
CORVANE_AVX2 void GreysOfBytesAvx2(TPixel *out, const std::uint8_t *upper,
                                   const std::uint8_t *lower, std::int64_t first, std::int64_t end,
                                   int k)
{
    const __m256i half = _mm256_set1_epi16(short(1 << (2 * k - 1)));
    const __m128i shift = _mm_cvtsi32_si128(2 * k);
    const __m256i ones = _mm256_set1_epi8(1);
    const std::int64_t whole = first + ((end - first) & ~std::int64_t(15));
    for (std::int64_t px = first; px < whole; px += 16, out += 16) {
        __m256i set;
        if (!lower) {
            set = _mm256_cvtepu8_epi16(
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(upper + px)));
        } else {
            // Each pixel's two blocks of a row added by the multiply-add of bytes with ones.
            const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(upper + 2 * px));
            const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(lower + 2 * px));
            set = _mm256_add_epi16(_mm256_maddubs_epi16(u, ones), _mm256_maddubs_epi16(l, ones));
        }
        const __m256i times255 = _mm256_sub_epi16(_mm256_slli_epi16(set, 8), set);
        StoreGreysOfWords(out, _mm256_srl_epi16(_mm256_add_epi16(times255, half), shift));
    }
    GreysAvx2(out, upper, lower, whole, end, k);
}

template <class T>
CORVANE_AVX2 void GreysAvx2(TPixel *out, const T *upper, const T *lower, std::int64_t first,
                            std::int64_t end, int k)
{
    const __m256i half = _mm256_set1_epi32(1 << (2 * k - 1));
    const __m128i shift = _mm_cvtsi32_si128(2 * k);
    const std::int64_t whole = first + ((end - first) & ~std::int64_t(7));
    for (std::int64_t px = first; px < whole; px += 8, out += 8) {
        const __m256i set = Counts8(upper, lower, px);
        const __m256i times255 = _mm256_sub_epi32(_mm256_slli_epi32(set, 8), set);
        StoreGreys8(out, _mm256_srl_epi32(_mm256_add_epi32(times255, half), shift));
    }
    // The last few a pixel at a time, so as not to read past the rows.
    for (std::int64_t px = whole; px < end; ++px) {
        const std::uint32_t set = lower
            ? std::uint32_t(upper[2 * px]) + upper[2 * px + 1] + lower[2 * px] + lower[2 * px + 1]
            : upper[px];
        const std::uint32_t level = (255 * set + (1u << (2 * k - 1))) >> (2 * k);
        *out++ = Black | level | level << 8 | level << 16;
    }
}

// GCC 12's AVX-512 headers start the unmasked forms from _mm512_undefined, which its own
// analysis then takes for a read of an uninitialised value.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

/* Where a view's pixel takes its grey level from: the permutes' index of sixteen pixels
 * whose levels are every step-th byte of a vector from byte first on, each level in the
 * pixel's three colour bytes. */
struct alignas(64) TSpread {
    std::uint8_t Bytes[64];
};

constexpr TSpread Spread(unsigned first, unsigned step)
{
    TSpread spread{};
    for (unsigned p = 0; p < 16; ++p)
        for (unsigned c = 0; c < 4; ++c)
            spread.Bytes[4 * p + c] = std::uint8_t(first + step * p);
    return spread;
}

constexpr TSpread SpreadOfBytes[4] = {Spread(0, 1), Spread(16, 1), Spread(32, 1), Spread(48, 1)};
constexpr TSpread SpreadOfWords[2] = {Spread(0, 2), Spread(32, 2)};

/* Sixteen pixels from the levels spread picks out: the colour bytes permuted into place over
 * opaque black, in one step. */
CORVANE_AVX512 inline void StoreSpread(TPixel *out, __m512i levels, const TSpread &spread)
{
    constexpr __mmask64 colours = 0x7777777777777777u; // bytes 0 to 2 of every pixel
    _mm512_storeu_si512(out,
                        _mm512_mask_permutexvar_epi8(_mm512_set1_epi32(int(Black)), colours,
                                                     _mm512_load_si512(spread.Bytes), levels));
}

/* The grey levels of the sums 0 … 2^(2k) ≤ 63, as a byte table for vpermb. */
CORVANE_AVX512 inline __m512i GreyTable64(int k)
{
    alignas(64) std::uint8_t table[64] = {};
    FillGreyTable(table, k);
    return _mm512_load_si512(table);
}

/* Four segments' 32 pixels each at 1/2 from their rows r and r + 1, sixteen bytes a
 * segment: Halves, a segment a 128-bit lane. */
CORVANE_AVX512 inline void HalvesOfFour(TPixel *out, const std::uint8_t *const rows[4],
                                        __m512i greys)
{
    __m512i v = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[0])));
    v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[1])), 1);
    v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[2])), 2);
    v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[3])), 3);
    const __m512i ones = _mm512_set1_epi8(0x55), twos = _mm512_set1_epi8(0x33),
                  nibble = _mm512_set1_epi8(0x0F);
    const __m512i pairs = _mm512_sub_epi8(v, _mm512_and_si512(_mm512_srli_epi16(v, 1), ones));
    const __m512i even = _mm512_and_si512(pairs, twos);
    const __m512i odd = _mm512_and_si512(_mm512_srli_epi16(pairs, 2), twos);
    const __m512i evenSums = _mm512_add_epi8(even, _mm512_bsrli_epi128(even, 8));
    const __m512i oddSums = _mm512_add_epi8(odd, _mm512_bsrli_epi128(odd, 8));
    const __m512i p0 = _mm512_and_si512(evenSums, nibble);
    const __m512i p1 = _mm512_and_si512(oddSums, nibble);
    const __m512i p2 = _mm512_and_si512(_mm512_srli_epi16(evenSums, 4), nibble);
    const __m512i p3 = _mm512_and_si512(_mm512_srli_epi16(oddSums, 4), nibble);
    const __m512i p01 = _mm512_unpacklo_epi8(p0, p1), p23 = _mm512_unpacklo_epi8(p2, p3);
    const __m512i left = _mm512_shuffle_epi8(greys, _mm512_unpacklo_epi16(p01, p23));
    const __m512i right = _mm512_shuffle_epi8(greys, _mm512_unpackhi_epi16(p01, p23));
    for (int i = 0; i < 4; ++i) {
        StoreSpread(out + 32 * i, left, SpreadOfBytes[i]);
        StoreSpread(out + 32 * i + 16, right, SpreadOfBytes[i]);
    }
}

/* Two segments' 16 pixels each at 1/4 from their rows r to r + 3, 32 bytes a segment:
 * each byte's nibbles counted, the four rows added. */
CORVANE_AVX512 inline void QuartersOfTwo(TPixel *out, const std::uint8_t *a, const std::uint8_t *b,
                                         __m512i greys)
{
    const __m512i v = _mm512_inserti64x4(
        _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(a))),
        _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b)), 1);
    const __m512i low = _mm512_popcnt_epi8(_mm512_and_si512(v, _mm512_set1_epi8(0x0F)));
    const __m512i high = _mm512_popcnt_epi8(_mm512_and_si512(v, _mm512_set1_epi8(char(0xF0))));
    // Lanes: a's rows r and r + 1 added in pixel order, a's r + 2 and r + 3, then b's.
    const __m512i pairs =
        _mm512_add_epi8(_mm512_unpacklo_epi8(low, high), _mm512_unpackhi_epi8(low, high));
    const __m512i sums =
        _mm512_add_epi8(pairs, _mm512_shuffle_i64x2(pairs, pairs, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m512i levels = _mm512_permutexvar_epi8(sums, greys); // all 17 levels, 16 too
    StoreSpread(out, levels, SpreadOfBytes[0]);
    StoreSpread(out + 16, levels, SpreadOfBytes[2]);
}

template <int K>
CORVANE_AVX512 void SmallBlocksAvx512(TPixel *out, const TSegmentBits *segments, unsigned bottomRow,
                                      std::int64_t first, std::int64_t end)
{
    // Whole segments go four (1/2) or two (1/4) a step; the rest, and part segments at the
    // ends, as AVX2 draws them.
    constexpr std::int64_t perSegment = 64 >> K;
    constexpr std::int64_t step = K == 1 ? 4 : 2;
    const std::int64_t firstWhole = (first + perSegment - 1) / perSegment;
    const std::int64_t wholes = std::max<std::int64_t>(end / perSegment - firstWhole, 0);
    const std::int64_t from = firstWhole * perSegment;
    const std::int64_t to = (firstWhole + wholes / step * step) * perSegment;
    if (wholes < step) {
        SmallBlocksAvx2(K, out, segments, bottomRow, first, end);
        return;
    }
    if (first < from)
        SmallBlocksAvx2(K, out, segments, bottomRow, first, from);
    const __m512i greys = K == 1 ? _mm512_broadcast_i32x4(GreyTable(K)) : GreyTable64(K);
    const std::uint8_t *rows = segments[firstWhole].data() + 8 * bottomRow;
    constexpr std::ptrdiff_t next = sizeof(TSegmentBits); // the same rows of the next segment
    for (TPixel *pixels = out + (from - first); pixels < out + (to - first);
         pixels += step * perSegment, rows += step * next) {
        // The view's rows run down the level: the line below is wanted a few rows on.
        for (std::int64_t i = 0; i < step; ++i)
            _mm_prefetch(reinterpret_cast<const char *>(rows + i * next) - 64, _MM_HINT_T0);
        if constexpr (K == 1) {
            const std::uint8_t *const four[4] = {rows, rows + next, rows + 2 * next,
                                                 rows + 3 * next};
            HalvesOfFour(pixels, four, greys);
        } else {
            QuartersOfTwo(pixels, rows, rows + next, greys);
        }
    }
    if (to < end)
        SmallBlocksAvx2(K, out + (to - first), segments, bottomRow, to, end);
}

/* Bytes' counts at 1/8 (K = 3, one row) and 1/16 (K = 4, two rows of blocks half as large)
 * as GreysOfBytesAvx2 takes them, 32 pixels a step. */
template <int K>
CORVANE_AVX512 void GreysOfBytesAvx512(TPixel *out, const std::uint8_t *upper,
                                       const std::uint8_t *lower, std::int64_t first,
                                       std::int64_t end)
{
    const __m512i half = _mm512_set1_epi16(short(1 << (2 * K - 1)));
    const __m512i ones = _mm512_set1_epi8(1);
    const std::int64_t whole = first + ((end - first) & ~std::int64_t(31));
    for (std::int64_t px = first; px < whole; px += 32, out += 32) {
        __m512i set;
        if constexpr (K == 3) {
            set = _mm512_cvtepu8_epi16(
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(upper + px)));
        } else {
            const __m512i u = _mm512_loadu_si512(upper + 2 * px);
            const __m512i l = _mm512_loadu_si512(lower + 2 * px);
            set = _mm512_add_epi16(_mm512_maddubs_epi16(u, ones), _mm512_maddubs_epi16(l, ones));
        }
        const __m512i times255 = _mm512_sub_epi16(_mm512_slli_epi16(set, 8), set);
        const __m512i levels = _mm512_srli_epi16(_mm512_add_epi16(times255, half), 2 * K);
        StoreSpread(out, levels, SpreadOfWords[0]);
        StoreSpread(out + 16, levels, SpreadOfWords[1]);
    }
    GreysOfBytesAvx2(out, upper, lower, whole, end, K);
}

#pragma GCC diagnostic pop

#endif

} // namespace

TSet Best()
{
    return Processor;
}

void Use(TSet set)
{
    InUse = std::min(set, Processor);
}

bool Available()
{
    return InUse != TSet::Portable;
}

#ifdef CORVANE_MAP_KERNELS

void SmallBlocks(int k, TPixel *out, const TSegmentBits *segments, unsigned bottomRow,
                 std::int64_t first, std::int64_t end)
{
    if (InUse == TSet::Avx512 && k == 1)
        SmallBlocksAvx512<1>(out, segments, bottomRow, first, end);
    else if (InUse == TSet::Avx512)
        SmallBlocksAvx512<2>(out, segments, bottomRow, first, end);
    else
        SmallBlocksAvx2(k, out, segments, bottomRow, first, end);
}

void GreysFromBlocks(TPixel *out, const std::uint8_t *upper, const std::uint8_t *lower,
                     std::int64_t first, std::int64_t end, int k)
{
    if (k == 3 && !lower && InUse == TSet::Avx512)
        GreysOfBytesAvx512<3>(out, upper, nullptr, first, end);
    else if (k == 4 && lower && InUse == TSet::Avx512)
        GreysOfBytesAvx512<4>(out, upper, lower, first, end);
    else if (k <= 4)
        GreysOfBytesAvx2(out, upper, lower, first, end, k);
    else
        GreysAvx2(out, upper, lower, first, end, k);
}

void GreysFromBlocks(TPixel *out, const std::uint16_t *upper, const std::uint16_t *lower,
                     std::int64_t first, std::int64_t end, int k)
{
    GreysAvx2(out, upper, lower, first, end, k);
}

#else

// Never called where Available() is false.
void SmallBlocks(int, TPixel *, const TSegmentBits *, unsigned, std::int64_t, std::int64_t) {}
void GreysFromBlocks(TPixel *, const std::uint8_t *, const std::uint8_t *, std::int64_t,
                     std::int64_t, int)
{
}
void GreysFromBlocks(TPixel *, const std::uint16_t *, const std::uint16_t *, std::int64_t,
                     std::int64_t, int)
{
}

#endif

} // namespace Views::MapKernels
