// Compiled once for each family of processors: Highway's foreach_target.h includes this file
// again for each, with the family's vector width and instructions; the table of families is
// made once, at the end.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "MapKernels.cpp"
// SSSE3 adds nothing to SSE4 here but a family to build and test.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS HWY_SSSE3
#endif
// The portable family: Highway leaves it out for GCC before 12.3, which miscompiles a 16-bit
// multiply of the high half it can use (GCC bug 106322). The kernels use none, and the tests
// hold this family to the reference drawing as every other.
#ifndef HWY_BROKEN_EMU128
#define HWY_BROKEN_EMU128 0
#endif
#include <hwy/cache_control.h>
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

#include "MapKernels.h"
#include "Views.h"

#include <algorithm>
#include <cstring>
#include <vector>

HWY_BEFORE_NAMESPACE();
namespace Views::MapKernels::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

/* As many pixels a vector as the processor holds, or at most eight where a group of pixels
 * is taken from one 32-bit word of counts. */
using DPixels = hn::ScalableTag<std::uint32_t>;
using DEight = hn::CappedTag<std::uint32_t, 8>;

/* The grey of set cells out of 4^k: (255 · set + 4^k / 2) / 4^k, the one rule every
 * zoomed-out grey follows. In 32 bits, 255 · 4096² and half of 4096² still fit. */
template <class D>
HWY_INLINE hn::Vec<D> GreyLevel(D d, hn::Vec<D> set, int k)
{
    const hn::Vec<D> times255 = hn::Sub(hn::ShiftLeft<8>(set), set);
    return hn::ShiftRightSame(hn::Add(times255, hn::Set(d, 1u << (2 * k - 1))), 2 * k);
}

/* A grey level as an opaque pixel, the same in either byte order. */
template <class D>
HWY_INLINE hn::Vec<D> GreyPixel(D d, hn::Vec<D> level)
{
    return hn::Or(hn::Mul(level, hn::Set(d, 0x010101u)), hn::Set(d, Black));
}

/* The most frequent of the info values 0 … 3 from how many cells hold each, ties to the
 * lower: the largest of 4 · count + 3 − value, whose low bits tell the value. */
template <class D>
HWY_INLINE hn::Vec<D> Majority(D d, hn::Vec<D> zeros, hn::Vec<D> ones, hn::Vec<D> twos,
                               hn::Vec<D> threes)
{
    const auto key = [d](hn::Vec<D> count, std::uint32_t value) {
        return hn::Or(hn::ShiftLeft<2>(count), hn::Set(d, 3 - value));
    };
    const hn::Vec<D> best =
        hn::Max(hn::Max(key(zeros, 0), key(ones, 1)), hn::Max(key(twos, 2), key(threes, 3)));
    return hn::Sub(hn::Set(d, 3u), hn::And(best, hn::Set(d, 3u)));
}

/* The colours of info values 0 … 3. */
template <class D>
HWY_INLINE hn::Vec<D> InfoColour(D d, hn::Vec<D> values)
{
    HWY_ALIGN static constexpr TPixel Palette[16] = {Red,  Lime,  Blue, White, Red,  Lime,
                                                     Blue, White, Red,  Lime,  Blue, White,
                                                     Red,  Lime,  Blue, White};
    return hn::TableLookupLanes(hn::Load(d, Palette), hn::IndicesFromVec(d, values));
}

/* P's pixels [first, end) of a row, a vector at a time: groupAt(p) gives the pixels from p
 * on, p a multiple of the vector's lanes, and the ragged ends keep the part of theirs that
 * lies in the range. */
template <class D, class TGroupAt>
HWY_INLINE void StoreGroups(D d, TPixel *out, std::int64_t first, std::int64_t end,
                            TGroupAt groupAt)
{
    const std::int64_t lanes = std::int64_t(hn::Lanes(d));
    for (std::int64_t p = first - first % lanes; p < end; p += lanes) {
        const hn::Vec<D> pixels = groupAt(p);
        if (p >= first && p + lanes <= end) {
            hn::StoreU(pixels, d, out + (p - first));
            continue;
        }
        HWY_ALIGN TPixel part[hn::MaxLanes(D())];
        hn::Store(pixels, d, part);
        const std::int64_t from = std::max(p, first), to = std::min(p + lanes, end);
        std::memcpy(out + (from - first), part + (from - p),
                    std::size_t(to - from) * sizeof(TPixel));
    }
}

/* Calls step(d, i) for i = 0, N, 2N … of count, N the lanes of d, and the last few with a
 * vector of one lane: the same code to the end, never reading past it. */
template <class TStep>
HWY_INLINE void ForLanes(std::size_t count, TStep step)
{
    const DPixels d;
    std::size_t i = 0;
    for (; i + hn::Lanes(d) <= count; i += hn::Lanes(d))
        step(d, i);
    for (; i < count; ++i)
        step(hn::CappedTag<std::uint32_t, 1>(), i);
}

void Cells(TPixel *out, const TSegmentBits *segments, unsigned r, std::int64_t first,
           std::int64_t end, int e)
{
    const DPixels d;
    // Lane i of a group shows cell i >> e of the group's: its bit in the word from there.
    const auto bits = hn::Shl(hn::Set(d, 1u), hn::ShiftRightSame(hn::Iota(d, 0), e));
    const auto white = hn::Set(d, White), black = hn::Set(d, Black);
    std::int64_t loaded = -1;
    std::uint64_t word = 0;
    StoreGroups(d, out, first, end, [&](std::int64_t p) {
        const std::int64_t cell = p >> e;
        if (cell >> 6 != loaded) {
            loaded = cell >> 6;
            word = SegmentRowWord(segments[loaded], r);
        }
        const auto lanes = hn::Set(d, std::uint32_t(word >> (cell & 63)));
        return hn::IfThenElse(hn::TestBit(lanes, bits), white, black);
    });
}

void InfoCells(TPixel *out, const TInfoCells *segments, unsigned infoRow, std::int64_t first,
               std::int64_t end, int shift)
{
    const DPixels d;
    const hn::Rebind<std::uint8_t, DPixels> d8;
    const hn::Repartition<std::uint8_t, DPixels> dBytes;
    const auto three = hn::Set(d, 3u);
    // Lane i shows cell i >> shift of the group's, taken from sixteen bytes of the row into
    // the lane's low byte; the others are cleared.
    const auto spread = hn::Or(hn::ShiftRightSame(hn::Iota(d, 0), shift), hn::Set(d, 0x80808000u));
    StoreGroups(d, out, first, end, [&](std::int64_t p) {
        const std::int64_t cell = p >> shift;
        const std::uint8_t *row = segments[cell >> 5].data() + 32 * infoRow;
        if (shift == 0) // a group's cells lie in the row: 32 is a multiple of the lanes
            return InfoColour(d,
                              hn::And(hn::PromoteTo(d, hn::LoadU(d8, row + (cell & 31))), three));
        const std::int64_t from = std::min<std::int64_t>(cell & 31, 16);
        const auto bytes = hn::LoadDup128(dBytes, row + from);
        const auto at = hn::Add(spread, hn::Set(d, std::uint32_t((cell & 31) - from)));
        const auto values = hn::BitCast(d, hn::TableLookupBytesOr0(bytes, hn::BitCast(dBytes, at)));
        return InfoColour(d, hn::And(values, three));
    });
}

/*
 * The rows' words of a segment counted in fields of a pixel's width, 2 × 2 (k = 1) or 4 × 4
 * cells (k = 2), side by side; the fields of even and of odd pixels are added apart, in
 * fields twice as wide, so that the sum of the pixel's rows has room: Even holds pixels 0,
 * 2, 4 … and Odd 1, 3, 5 … of the segment's row, 2^(k + 1) bits each.
 */
struct TSmallBlocks {
    std::uint64_t Even = 0, Odd = 0;
};

template <int k>
HWY_INLINE TSmallBlocks CountSmallBlocks(const TSegmentBits &segment, unsigned bottomRow)
{
    constexpr unsigned g = 1u << k;
    constexpr std::uint64_t narrow = k == 1 ? 0x3333333333333333u : 0x0F0F0F0F0F0F0F0Fu;
    // The view's next rows read the rows below, a stretch of memory before these for each
    // of a row's many segments, which the processor does not foresee.
    if (bottomRow >= 8)
        hwy::Prefetch(segment.data() + 8 * bottomRow - 64);
    TSmallBlocks blocks;
    for (unsigned r = bottomRow; r < bottomRow + g; ++r) {
        std::uint64_t w = SegmentRowWord(segment, r);
        w -= (w >> 1) & 0x5555555555555555u; // cells in pairs
        if constexpr (k == 2)
            w = (w & 0x3333333333333333u) + ((w >> 2) & 0x3333333333333333u); // in fours
        blocks.Even += w & narrow;
        blocks.Odd += (w >> g) & narrow;
    }
    return blocks;
}

template <int k>
HWY_INLINE void SmallGreysOf(TPixel *out, const TSegmentBits *segments, unsigned bottomRow,
                             std::int64_t first, std::int64_t end)
{
    const DEight d;
    constexpr int field = 2 << k; // bits of a sum
    constexpr int perSegment = 6 - k; // log2 of the pixels a segment
    // Lane i takes field i / 2 of Even or Odd.
    const auto shifts = hn::ShiftLeft<k + 1>(hn::ShiftRight<1>(hn::Iota(d, 0)));
    const auto mask = hn::Set(d, (1u << field) - 1);
    std::int64_t counted = -1;
    TSmallBlocks blocks;
    StoreGroups(d, out, first, end, [&](std::int64_t p) {
        if (p >> perSegment != counted) {
            counted = p >> perSegment;
            blocks = CountSmallBlocks<k>(segments[counted], bottomRow);
        }
        const unsigned at = unsigned(p & ((1 << perSegment) - 1)) * unsigned(field / 2);
        const auto pairs = hn::OddEven(hn::Set(d, std::uint32_t(blocks.Odd >> at)),
                                       hn::Set(d, std::uint32_t(blocks.Even >> at)));
        return GreyPixel(d, GreyLevel(d, hn::And(hn::Shr(pairs, shifts), mask), k));
    });
}

void SmallGreys(TPixel *out, const TSegmentBits *segments, unsigned bottomRow, std::int64_t first,
                std::int64_t end, int k)
{
    if (k == 1)
        SmallGreysOf<1>(out, segments, bottomRow, first, end);
    else
        SmallGreysOf<2>(out, segments, bottomRow, first, end);
}

void SmallInfo(TPixel *out, const TInfoCells *segments, unsigned infoRow, std::int64_t first,
               std::int64_t end)
{
    const DEight d;
    const hn::Rebind<std::uint16_t, DEight> d16;
    const auto three = hn::Set(d, 3u), one = hn::Set(d, 1u), byte = hn::Set(d, 0xFFu);
    // A pixel's two cells of a row in one lane; each counted as a one in the byte of its
    // value, so that the bytes of the sum of four are their counts.
    const auto count = [&](hn::Vec<DEight> pair) {
        return hn::Add(hn::Shl(one, hn::ShiftLeft<3>(hn::And(pair, three))),
                       hn::Shl(one, hn::ShiftLeft<3>(hn::And(hn::ShiftRight<8>(pair), three))));
    };
    StoreGroups(d, out, first, end, [&](std::int64_t p) {
        const std::uint8_t *cells = segments[p >> 4].data() + 32 * infoRow + 2 * (p & 15);
        if (infoRow >= 2 && (p & 15) == 0) // the rows below, for the view's next row
            hwy::Prefetch(cells - 64);
        const auto lower =
            hn::PromoteTo(d, hn::LoadU(d16, reinterpret_cast<const std::uint16_t *>(cells)));
        const auto upper =
            hn::PromoteTo(d, hn::LoadU(d16, reinterpret_cast<const std::uint16_t *>(cells + 32)));
        const auto counts = hn::Add(count(lower), count(upper));
        return InfoColour(
            d,
            Majority(d, hn::And(counts, byte), hn::And(hn::ShiftRight<8>(counts), byte),
                     hn::And(hn::ShiftRight<16>(counts), byte), hn::ShiftRight<24>(counts)));
    });
}

void GreyPixels(TPixel *out, const std::uint8_t *levels, std::size_t count)
{
    ForLanes(count, [&](auto d, std::size_t i) {
        const hn::Rebind<std::uint8_t, decltype(d)> d8;
        hn::StoreU(GreyPixel(d, hn::PromoteTo(d, hn::LoadU(d8, levels + i))), d, out + i);
    });
}

void InfoPixels(TPixel *out, const std::uint8_t *packed, std::int64_t first, std::int64_t end)
{
    const DPixels d;
    const std::int64_t lanes = std::int64_t(hn::Lanes(d)); // 4 to 16: a byte to four
    const auto shifts = hn::ShiftLeft<1>(hn::Iota(d, 0));
    StoreGroups(d, out, first, end, [&](std::int64_t p) {
        const std::uint8_t *from = packed + (p >> 2);
        std::uint32_t word = 0;
        if (p + lanes <= end) {
            for (std::int64_t i = 0; i < lanes / 4; ++i)
                word |= std::uint32_t(from[i]) << (8 * i);
        } else { // not past the row's last byte
            for (std::int64_t i = 0; i < (end - p + 3) / 4; ++i)
                word |= std::uint32_t(from[i]) << (8 * i);
        }
        return InfoColour(d, hn::And(hn::Shr(hn::Set(d, word), shifts), hn::Set(d, 3u)));
    });
}

/* A vector of bytes folded in halves, added, down to its first eight: for each column of
 * blocks, what the lanes eight apart hold. */
template <class D>
HWY_INLINE auto FoldToEight(D d, hn::Vec<D> v)
{
    if constexpr (hn::MaxLanes(D()) > 8) {
        const hn::Half<D> half;
        return FoldToEight(half, hn::Add(hn::LowerHalf(half, v), hn::UpperHalf(half, v)));
    } else {
        (void)d;
        return v;
    }
}

/* Value at the 2-bit place of a row of packed values, every byte of the row written: the
 * first value of a byte sets it, the next add to it. */
HWY_INLINE void PackAt(std::uint8_t *row, std::size_t place, std::uint32_t value)
{
    const int shift = int(place % 4) * 2;
    row[place / 4] = std::uint8_t(shift == 0 ? value : row[place / 4] | value << shift);
}

void CountSets(const TSegmentBits *segments, std::size_t count, const TCountRows &to)
{
    const hn::CappedTag<std::uint8_t, 64> d8;
    const hn::CappedTag<std::uint16_t, 8> d16; // a row of 8 × 8 blocks
    const hn::Rebind<std::uint8_t, decltype(d16)> dRow16;
    const hn::RebindToSigned<decltype(d16)> di16;
    const hn::CappedTag<std::uint32_t, 4> d32; // a row of 16 × 16 blocks
    const hn::Rebind<std::uint8_t, decltype(d32)> dRow32;
    const hn::RebindToSigned<decltype(d32)> di32;
    const hn::CappedTag<std::uint32_t, 1> d1;
    const std::size_t lanes = hn::Lanes(d8);
    for (std::size_t s = 0; s < count; ++s) {
        const std::uint8_t *bits = segments[s].data();
        // 8 cells a pixel: each byte's set bits, the eight rows of a block added (a block's
        // eight bytes lie eight apart).
        hn::Vec<decltype(d16)> eights[8];
        for (unsigned blockRow = 0; blockRow < 8; ++blockRow) {
            auto sum = hn::Zero(d8);
            for (std::size_t i = 0; i < 64; i += lanes)
                sum = hn::Add(sum, hn::PopulationCount(hn::LoadU(d8, bits + 64 * blockRow + i)));
            eights[blockRow] = hn::PromoteTo(d16, FoldToEight(d8, sum));
            hn::StoreU(hn::DemoteTo(dRow16, hn::BitCast(di16, GreyLevel(d16, eights[blockRow], 3))),
                       dRow16, to.Rows[0][7 - blockRow] + 8 * s);
        }
        // 16: two rows added, then each two columns, a pair of 16-bit lanes in a 32-bit one.
        hn::Vec<decltype(d32)> sixteens[4];
        for (unsigned q = 0; q < 4; ++q) {
            const auto pairs = hn::BitCast(d32, hn::Add(eights[2 * q], eights[2 * q + 1]));
            sixteens[q] = hn::Add(hn::And(pairs, hn::Set(d32, 0xFFFFu)), hn::ShiftRight<16>(pairs));
            hn::StoreU(hn::DemoteTo(dRow32, hn::BitCast(di32, GreyLevel(d32, sixteens[q], 4))),
                       dRow32, to.Rows[1][3 - q] + 4 * s);
        }
        // 32: the same again, the sums in lanes 0 and 2; 64: the four.
        std::uint32_t total = 0;
        for (unsigned m = 0; m < 2; ++m) {
            const auto rows = hn::Add(sixteens[2 * m], sixteens[2 * m + 1]);
            const auto sums = hn::Add(rows, hn::Shuffle2301(rows));
            const auto levels = GreyLevel(d32, sums, 5);
            to.Rows[2][1 - m][2 * s] = std::uint8_t(hn::ExtractLane(levels, 0));
            to.Rows[2][1 - m][2 * s + 1] = std::uint8_t(hn::ExtractLane(levels, 2));
            total += hn::ExtractLane(sums, 0) + hn::ExtractLane(sums, 2);
        }
        to.Rows[3][0][s] = std::uint8_t(hn::GetLane(GreyLevel(d1, hn::Set(d1, total), 6)));
        to.Totals[s] = std::uint16_t(total);
    }
}

/* Per column of cells, how many hold each of the values 1, 2 and 3. */
template <class D>
struct THeld {
    hn::Vec<D> Ones, Twos, Threes;
};

/* The values of blocks, four lanes, from how many of their cells hold 1, 2 and 3. */
template <class D>
HWY_INLINE hn::Vec<D> MajorityOf(D d, const std::uint32_t *ones, const std::uint32_t *twos,
                                 const std::uint32_t *threes, std::uint32_t cells)
{
    const auto c1 = hn::LoadU(d, ones), c2 = hn::LoadU(d, twos), c3 = hn::LoadU(d, threes);
    return Majority(d, hn::Sub(hn::Set(d, cells), hn::Add(hn::Add(c1, c2), c3)), c1, c2, c3);
}

void CountInfo(const TInfoCells *segments, std::size_t count, const TCountRows &to)
{
    const hn::CappedTag<std::uint8_t, 32> d8; // a row of info cells at most
    const hn::Repartition<std::uint32_t, decltype(d8)> d32;
    const hn::Repartition<std::uint64_t, decltype(d8)> d64;
    const hn::CappedTag<std::uint32_t, 4> d4;
    const hn::CappedTag<std::uint32_t, 1> d1;
    const std::size_t lanes = hn::Lanes(d8);
    const auto shifts = hn::ShiftLeft<1>(hn::Iota(d32, 0));
    const auto one = hn::Set(d8, std::uint8_t(1)), two = hn::Set(d8, std::uint8_t(2)),
               three = hn::Set(d8, std::uint8_t(3));
    for (std::size_t s = 0; s < count; ++s) {
        const std::uint8_t *cells = segments[s].data();
        // 8 × 8 info cells: [value][row from the bottom · 4 + column]
        HWY_ALIGN std::uint32_t eights[3][16];
        for (unsigned pair = 0; pair < 4; ++pair) // eight rows of info cells: two of 4 × 4 blocks
            for (std::size_t column = 0; column < 32; column += lanes) {
                // Per value, how many of each column's four rows hold it: the lower four
                // rows' and the upper's, kept in registers.
                const auto held = [&](unsigned from) {
                    THeld<decltype(d8)> counted{hn::Zero(d8), hn::Zero(d8), hn::Zero(d8)};
                    for (unsigned r = from; r < from + 4; ++r) {
                        const auto v = hn::And(hn::LoadU(d8, cells + 32 * (8 * pair + r) + column),
                                               hn::Set(d8, std::uint8_t(3)));
                        counted.Ones = hn::Sub(counted.Ones, hn::VecFromMask(d8, hn::Eq(v, one)));
                        counted.Twos = hn::Sub(counted.Twos, hn::VecFromMask(d8, hn::Eq(v, two)));
                        counted.Threes =
                            hn::Sub(counted.Threes, hn::VecFromMask(d8, hn::Eq(v, three)));
                    }
                    return counted;
                };
                const THeld<decltype(d8)> halves[2] = {held(0), held(4)};
                // 4 × 4 info cells (8 cells a pixel): a block's four columns are a 32-bit
                // lane's bytes, added by a multiply into its top byte.
                for (unsigned h = 0; h < 2; ++h) {
                    hn::Vec<decltype(d32)> c[3];
                    const auto add = [&](hn::Vec<decltype(d8)> columns) {
                        return hn::ShiftRight<24>(
                            hn::Mul(hn::BitCast(d32, columns), hn::Set(d32, 0x01010101u)));
                    };
                    c[0] = add(halves[h].Ones);
                    c[1] = add(halves[h].Twos);
                    c[2] = add(halves[h].Threes);
                    const auto values = Majority(
                        d32, hn::Sub(hn::Set(d32, 16u), hn::Add(hn::Add(c[0], c[1]), c[2])), c[0],
                        c[1], c[2]);
                    const std::uint32_t bits =
                        hn::GetLane(hn::SumOfLanes(d32, hn::Shl(values, shifts)));
                    std::uint8_t *row = to.Rows[0][7 - (2 * pair + h)] + 2 * s + column / 16;
                    for (std::size_t i = 0; i < lanes / 16; ++i)
                        row[i] = std::uint8_t(bits >> (8 * i));
                }
                // 8 × 8: the two halves' rows added, each eight columns summed.
                const hn::Vec<decltype(d8)> both[3] = {hn::Add(halves[0].Ones, halves[1].Ones),
                                                       hn::Add(halves[0].Twos, halves[1].Twos),
                                                       hn::Add(halves[0].Threes, halves[1].Threes)};
                for (int value = 0; value < 3; ++value) {
                    HWY_ALIGN std::uint64_t sums[4];
                    hn::Store(hn::SumsOf8(both[value]), d64, sums);
                    for (std::size_t i = 0; i < lanes / 8; ++i)
                        eights[value][4 * pair + column / 8 + i] = std::uint32_t(sums[i]);
                }
            }
        // 16 cells a pixel: the 8 × 8 info blocks' values, a row of four at a time.
        for (unsigned q = 0; q < 4; ++q) {
            const auto values =
                MajorityOf(d4, eights[0] + 4 * q, eights[1] + 4 * q, eights[2] + 4 * q, 64);
            to.Rows[1][3 - q][s] = std::uint8_t(hn::GetLane(
                hn::SumOfLanes(d4, hn::Shl(values, hn::ShiftLeft<1>(hn::Iota(d4, 0))))));
        }
        // 32: 2 × 2 of those; 64: all four.
        HWY_ALIGN std::uint32_t sixteens[3][4];
        std::uint32_t totals[3] = {0, 0, 0};
        for (int value = 0; value < 3; ++value)
            for (unsigned b = 0; b < 4; ++b) {
                const std::uint32_t *at = eights[value] + 8 * (b / 2) + 2 * (b % 2);
                sixteens[value][b] = at[0] + at[1] + at[4] + at[5];
                totals[value] += sixteens[value][b];
            }
        const auto values = MajorityOf(d4, sixteens[0], sixteens[1], sixteens[2], 256);
        for (unsigned b = 0; b < 4; ++b)
            PackAt(to.Rows[2][1 - b / 2], 2 * s + b % 2, hn::ExtractLane(values, b));
        PackAt(to.Rows[3][0], s, hn::GetLane(MajorityOf(d1, totals, totals + 1, totals + 2, 1024)));
        for (int value = 0; value < 3; ++value)
            to.Totals[3 * s + std::size_t(value)] = std::uint16_t(totals[value]);
    }
}

void GreyLevels(std::uint8_t *levels, const std::uint32_t *sets, std::size_t count, int k)
{
    ForLanes(count, [&](auto d, std::size_t i) {
        const hn::Rebind<std::uint8_t, decltype(d)> d8;
        const hn::RebindToSigned<decltype(d)> di;
        const auto level = GreyLevel(d, hn::LoadU(d, sets + i), k);
        hn::StoreU(hn::DemoteTo(d8, hn::BitCast(di, level)), d8, levels + i);
    });
}

void Majorities(std::uint8_t *values, const std::uint32_t *ones, const std::uint32_t *twos,
                const std::uint32_t *threes, std::size_t count, std::uint32_t cells)
{
    ForLanes(count, [&](auto d, std::size_t i) {
        const hn::Rebind<std::uint8_t, decltype(d)> d8;
        const hn::RebindToSigned<decltype(d)> di;
        const auto c1 = hn::LoadU(d, ones + i), c2 = hn::LoadU(d, twos + i),
                   c3 = hn::LoadU(d, threes + i);
        const auto c0 = hn::Sub(hn::Set(d, cells), hn::Add(hn::Add(c1, c2), c3));
        hn::StoreU(hn::DemoteTo(d8, hn::BitCast(di, Majority(d, c0, c1, c2, c3))), d8, values + i);
    });
}

const TKernels Kernels = {
    .Cells = &Cells,
    .InfoCells = &InfoCells,
    .SmallGreys = &SmallGreys,
    .SmallInfo = &SmallInfo,
    .GreyPixels = &GreyPixels,
    .InfoPixels = &InfoPixels,
    .CountSets = &CountSets,
    .CountInfo = &CountInfo,
    .GreyLevels = &GreyLevels,
    .Majorities = &Majorities,
};

} // namespace Views::MapKernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace Views::MapKernels {

namespace {

/* A family Highway built the kernels for. */
struct TBuilt {
    std::int64_t Target;
    const char *Name;
    const TKernels *Kernels;
};

constexpr TBuilt Built[] = {
#if HWY_TARGETS & HWY_AVX3
    {HWY_AVX3, "avx512", &N_AVX3::Kernels},
#endif
#if HWY_TARGETS & HWY_AVX2
    {HWY_AVX2, "avx2", &N_AVX2::Kernels},
#endif
#if HWY_TARGETS & HWY_SSE4
    {HWY_SSE4, "sse4", &N_SSE4::Kernels},
#endif
#if HWY_TARGETS & HWY_NEON
    {HWY_NEON, "neon", &N_NEON::Kernels},
#endif
#if HWY_TARGETS & HWY_WASM
    {HWY_WASM, "wasm-simd128", &N_WASM::Kernels},
#endif
#if HWY_TARGETS & HWY_EMU128
    {HWY_EMU128, "portable", &N_EMU128::Kernels},
#endif
};

bool Runs(std::int64_t target)
{
#if HWY_HAVE_RUNTIME_DISPATCH && !defined(HWY_COMPILE_ONLY_STATIC)
    return target == HWY_EMU128 || (hwy::SupportedTargets() & target) != 0;
#else
    return target == HWY_STATIC_TARGET || target == HWY_EMU128;
#endif
}

const std::vector<TVariant> &All()
{
    static const std::vector<TVariant> all = [] {
        std::vector<TVariant> variants;
        for (const TBuilt &built : Built)
            variants.push_back({built.Name, Runs(built.Target), built.Kernels});
        return variants;
    }();
    return all;
}

} // namespace

std::span<const TVariant> Variants()
{
    return All();
}

const TVariant &Dispatched()
{
    static const TVariant &best =
        *std::find_if(All().begin(), All().end(), [](const TVariant &v) { return v.Runs; });
    return best;
}

const TVariant *Variant(std::string_view name)
{
    for (const TVariant &variant : All())
        if (variant.Name == name)
            return &variant;
    return nullptr;
}

} // namespace Views::MapKernels

#endif
