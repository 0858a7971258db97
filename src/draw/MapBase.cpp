#include "MapDraw.h"

#include "MapKernels.h"
#include "VectorClones.h"
#include "Views.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

/*
 * The base picture a view row at a time. A row of P is drawn once and copied for the rows
 * that repeat it (a cell is s rows high); a zoomed-out row is first counted, a number a
 * pixel, then turned into greys or colours in one pass the compiler can vectorise.
 */

// The vectors below never cross a call: the helpers that pass them are forced inline into
// each of the kernels' clones, whose vector widths differ.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
#define CORVANE_INLINE [[gnu::always_inline]] inline
#define CORVANE_LAMBDA_INLINE __attribute__((always_inline))

namespace Views {

namespace {

constexpr TPixel InfoColours[4] = {Red, Lime, Blue, White};

/* Where a row of P lies in the level: its cell row, counted from the bottom. */
struct TCellRow {
    std::uint32_t SegmentY;
    unsigned Row; // within the segment, 0 at the bottom
};

TCellRow CellRowOf(const TMapContext &map, std::int64_t fromTop)
{
    const std::int64_t row = map.Cells() - 1 - fromTop;
    return {std::uint32_t(row >> 6), unsigned(row & 63)};
}

/* Eight pixels in one vector, which the compiler keeps in the widest registers it has. A
 * set cell's lane is all ones from a comparison: white. */
static_assert(White == 0xFFFFFFFFu);
using TPixelVector = TPixel __attribute__((vector_size(32)));
using TByteVector = std::uint8_t __attribute__((vector_size(16)));
using TWordVector = std::uint16_t __attribute__((vector_size(32)));

/* P's pixels [first, end) of a row, eight at a time: groupAt(g) gives P's pixels 8g to
 * 8g + 7, and the ragged ends take the part of theirs that lies in the range. The whole
 * groups between go straight to their place, with nothing else in the loop. */
template <class TGroupAt>
CORVANE_INLINE void StoreGroups(TPixel *out, std::int64_t first, std::int64_t end, TGroupAt groupAt)
{
    auto part = [&](std::int64_t g) CORVANE_LAMBDA_INLINE {
        const TPixelVector pixels = groupAt(g);
        const std::int64_t from = std::max(first, g << 3);
        const std::int64_t to = std::min(end, (g + 1) << 3);
        std::memcpy(out + (from - first), reinterpret_cast<const TPixel *>(&pixels) + (from & 7),
                    std::size_t(to - from) * sizeof(TPixel));
    };
    const std::int64_t wholeFirst = (first + 7) >> 3, wholeEnd = end >> 3;
    if (wholeFirst > wholeEnd) { // within one group
        part(first >> 3);
        return;
    }
    if (first & 7)
        part(first >> 3);
    TPixel *to = out + ((wholeFirst << 3) - first);
    for (std::int64_t g = wholeFirst; g < wholeEnd; ++g, to += 8) {
        const TPixelVector pixels = groupAt(g);
        std::memcpy(to, &pixels, sizeof pixels);
    }
    if (end & 7)
        part(wholeEnd);
}

/* P's pixels [first, end) of a row where each cell (or info cell) spans pixels: colourOf(i)
 * gives cell i's colour, each spanning 2^shift pixels. */
template <class TColourOf>
void Spans(TPixel *out, std::int64_t first, std::int64_t end, int shift, TColourOf colourOf)
{
    for (std::int64_t px = first; px < end;) {
        const std::int64_t cell = px >> shift;
        const std::int64_t stop = std::min(end, (cell + 1) << shift);
        std::fill(out, out + (stop - px), colourOf(cell));
        out += stop - px;
        px = stop;
    }
}

/* The greys of eight counts of set cells out of 2^(2k) each: (255 · set + half) / 2^(2k).
 * In 32 bits: 255 · 4096² plus half of 4096² still fits. */
CORVANE_INLINE TPixelVector GreyPixels(TPixelVector set, int k)
{
    const TPixelVector level = (set * 255u + (1u << (2 * k - 1))) >> (2 * k);
    return level * 0x010101u | Black; // the same in either byte order
}

/* P's pixels [first, end) of a row at one pixel a cell, a segment's row at a time, eight
 * pixels a byte; the ragged ends are drawn whole aside and copied. */
CORVANE_VECTOR_CLONES
void CellsAtOne(TPixel *out, const TSegmentBits *segments, unsigned r, std::int64_t first,
                std::int64_t end)
{
    const TPixelVector lanes = {1, 2, 4, 8, 16, 32, 64, 128};
    auto segmentRow = [&](std::int64_t segment, TPixel *to) CORVANE_LAMBDA_INLINE {
        const std::uint8_t *row = segments[segment].data() + 8 * r;
        for (int byte = 0; byte < 8; ++byte, to += 8) {
            const TPixelVector bits = (TPixelVector{} + row[byte]) & lanes;
            const TPixelVector pixels = TPixelVector(bits == lanes) | Black;
            std::memcpy(to, &pixels, sizeof pixels);
        }
    };
    TPixel aside[64];
    for (std::int64_t segment = first >> 6; segment << 6 < end; ++segment) {
        const std::int64_t from = std::max(first, segment << 6);
        const std::int64_t to = std::min(end, (segment + 1) << 6);
        if (to - from == 64) {
            segmentRow(segment, out);
        } else {
            segmentRow(segment, aside);
            std::memcpy(out, aside + (from & 63), std::size_t(to - from) * sizeof(TPixel));
        }
        out += to - from;
    }
}

/* P's pixels [first, end) of a row at 2^e pixels a cell, e ≥ 1: each lane of a group tests
 * its own cell's bit. A group never straddles two segments, whose 64 cells are 64 · 2^e
 * pixels. */
CORVANE_VECTOR_CLONES
void Cells(TPixel *out, const TSegmentBits *segments, unsigned r, std::int64_t first,
           std::int64_t end, int e)
{
    TPixelVector lanes;
    for (unsigned i = 0; i < 8; ++i)
        lanes[i] = 1u << (i >> std::min(e, 3));
    std::int64_t loaded = -1;
    std::uint64_t word = 0;
    StoreGroups(out, first, end, [&](std::int64_t g) CORVANE_LAMBDA_INLINE {
        const std::int64_t cell = (g << 3) >> e;
        if (cell >> 6 != loaded) {
            loaded = cell >> 6;
            word = SegmentRowWord(segments[loaded], r);
        }
        const TPixelVector bits = (TPixelVector{} + std::uint32_t(word >> (cell & 63))) & lanes;
        return TPixelVector(bits == lanes) | Black;
    });
}

/* The greys of counts of set cells out of 2^(2k) each, into pixels. In 32 bits: 255 · 4096²
 * plus half of 4096² still fits. */
CORVANE_VECTOR_CLONES
void Greys(TPixel *out, const std::uint32_t *set, int count, int k)
{
    const std::uint32_t half = std::uint32_t(1) << (2 * k - 1);
    const int shift = 2 * k;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t level = (255 * set[i] + half) >> shift;
        out[i] = Black | level | level << 8 | level << 16; // the same in either byte order
    }
}

/* Eight counts from a row of blocks as large as a pixel, or from two rows of blocks half as
 * large, 2 × 2 of them a pixel: a pair of 16-bit sums is one 32-bit lane, added in place. */
CORVANE_INLINE TPixelVector FromBlocks(const std::uint8_t *upper, const std::uint8_t *lower)
{
    if (!lower) {
        std::uint8_t bytes[8];
        std::memcpy(bytes, upper, 8);
        TPixelVector set;
        for (int i = 0; i < 8; ++i)
            set[i] = bytes[i];
        return set;
    }
    TByteVector u, l;
    std::memcpy(&u, upper, sizeof u);
    std::memcpy(&l, lower, sizeof l);
    const TWordVector sums =
        __builtin_convertvector(u, TWordVector) + __builtin_convertvector(l, TWordVector);
    const TPixelVector pairs = TPixelVector(sums);
    return (pairs & 0xFFFFu) + (pairs >> 16);
}

CORVANE_INLINE TPixelVector FromBlocks(const std::uint16_t *upper, const std::uint16_t *lower)
{
    TWordVector u;
    if (!lower) {
        std::uint16_t words[8];
        std::memcpy(words, upper, sizeof words);
        TPixelVector set;
        for (int i = 0; i < 8; ++i)
            set[i] = words[i];
        return set;
    }
    TWordVector l;
    std::memcpy(&u, upper, sizeof u);
    std::memcpy(&l, lower, sizeof l);
    const TWordVector sums = u + l; // 32 × 32 blocks: at most 2,048, in 16 bits
    const TPixelVector pairs = TPixelVector(sums);
    return (pairs & 0xFFFFu) + (pairs >> 16);
}

/* The greys of the row's pixels [first, end) of P at 2^k cells a pixel, from count rows of
 * bytes or of 16-bit counts. A range that ends within a group is drawn a pixel at a time to
 * its end, so as not to read past the row. */
template <class T>
CORVANE_VECTOR_CLONES void GreysFromBlocks(TPixel *out, const T *upper, const T *lower,
                                           std::int64_t first, std::int64_t end, int k)
{
    const std::int64_t whole = first + ((end - first) & ~std::int64_t(7));
    const int across = lower ? 2 : 1;
    for (std::int64_t px = first; px < whole; px += 8, out += 8) {
        const TPixelVector pixels =
            GreyPixels(FromBlocks(upper + across * px, lower ? lower + across * px : nullptr), k);
        std::memcpy(out, &pixels, sizeof pixels);
    }
    const std::uint32_t half = std::uint32_t(1) << (2 * k - 1);
    for (std::int64_t px = whole; px < end; ++px) {
        std::uint32_t set = upper[across * px];
        if (lower)
            set += std::uint32_t(upper[2 * px + 1]) + lower[2 * px] + lower[2 * px + 1];
        const std::uint32_t level = (255 * set + half) >> (2 * k);
        *out++ = Black | level | level << 8 | level << 16;
    }
}

/* Pixels of a segment each, from their greys. */
CORVANE_VECTOR_CLONES
void SegmentGreyPixels(TPixel *out, const std::uint8_t *greys, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = Black | std::uint32_t(greys[i]) * 0x010101u; // the same in either byte order
}

/* Counts from a row of 32-bit blocks, the largest, as large as a pixel or half as large. */
void FromWideBlocks(const std::uint32_t *upper, const std::uint32_t *lower, std::int64_t first,
                    int count, std::uint32_t *set)
{
    for (int i = 0; i < count; ++i) {
        const std::int64_t at = first + i;
        set[i] = lower ? upper[2 * at] + upper[2 * at + 1] + lower[2 * at] + lower[2 * at + 1]
                       : upper[at];
    }
}

/*
 * Pixels of 2 × 2 (k = 1) or 4 × 4 cells (k = 2), a segment's row of them at a time: each
 * row's word is counted in fields of the pixel's width, side by side; the fields of even
 * and of odd places are then added apart, in fields twice as wide, so that the sum of the
 * pixel's rows has room. A group of eight pixels then takes its four even and four odd
 * fields into its lanes, and each sum becomes its grey.
 */
template <int k>
CORVANE_VECTOR_CLONES void SmallBlocks(TPixel *out, const TSegmentBits *segments,
                                       unsigned bottomRow, std::int64_t first, std::int64_t end)
{
    constexpr unsigned g = 1u << k;
    constexpr unsigned field = 2 * g; // bits of a sum
    constexpr std::int64_t groupsPerSegment = (64 >> k) / 8;
    constexpr std::uint64_t narrow = k == 1 ? 0x3333333333333333u : 0x0F0F0F0F0F0F0F0Fu;
    constexpr TPixelVector shifts = {0,         0,         field,     field,
                                     2 * field, 2 * field, 3 * field, 3 * field};
    std::int64_t counted = -1;
    std::uint64_t even = 0, odd = 0;
    StoreGroups(out, first, end, [&](std::int64_t group) CORVANE_LAMBDA_INLINE {
        const std::int64_t segment = group / groupsPerSegment;
        if (segment != counted) {
            counted = segment;
            even = odd = 0;
            for (unsigned r = bottomRow; r < bottomRow + g; ++r) {
                std::uint64_t w = SegmentRowWord(segments[segment], r);
                w -= (w >> 1) & 0x5555555555555555u; // cells in pairs
                if constexpr (k == 2)
                    w = (w & 0x3333333333333333u) + ((w >> 2) & 0x3333333333333333u); // in fours
                even += w & narrow;
                odd += (w >> g) & narrow;
            }
        }
        const unsigned at = unsigned(group % groupsPerSegment) * 4 * field;
        const std::uint32_t e = std::uint32_t(even >> at), o = std::uint32_t(odd >> at);
        const TPixelVector sums = TPixelVector{e, o, e, o, e, o, e, o} >> shifts;
        return GreyPixels(sums & ((1u << field) - 1), k);
    });
}

/* The most frequent of four values, ties to the lower. */
inline unsigned Majority(const std::uint32_t counts[4])
{
    unsigned best = 0;
    for (unsigned v = 1; v < 4; ++v)
        if (counts[v] > counts[best])
            best = v;
    return best;
}

/* Info cells of each value in whole segment (x, y), adding to counts. */
void SegmentInfo(const TMapContext &map, std::uint32_t x, std::uint32_t y, std::uint32_t counts[4])
{
    if (map.Counts && map.Counts->HasInfo()) {
        std::uint32_t here[4];
        map.Counts->InfoCounts(x, y, here);
        for (int v = 0; v < 4; ++v)
            counts[v] += here[v];
        return;
    }
    const std::array<std::uint32_t, 4> here = InfoValueCounts(map.Store.InfoSegments[y][x]);
    for (std::size_t v = 0; v < 4; ++v)
        counts[v] += here[v];
}

/* The count rows the next row of pixels reads, fetched while this one is drawn: a view row
 * starts a new stretch of rows far apart in memory, which the processor does not foresee. */
void PrefetchCountRows(const TMapCounts &counts, int level, std::int64_t row, int rows,
                       std::int64_t first, int count)
{
    for (int r = 0; r < rows; ++r) {
        if (std::uint64_t(row + r) >= counts.RowCount(level))
            return;
        const TMapCounts::TRow at = counts.Row(level, std::uint64_t(row + r));
        const char *from = at.Bytes ? reinterpret_cast<const char *>(at.Bytes + first)
            : at.Narrow             ? reinterpret_cast<const char *>(at.Narrow + first)
                                    : reinterpret_cast<const char *>(at.Wide + first);
        const std::size_t size = std::size_t(count) * (at.Bytes ? 1 : at.Narrow ? 2 : 4);
        for (std::size_t offset = 0; offset < size; offset += 64)
            __builtin_prefetch(from + offset);
    }
}

/* The greys of the row's pixels [first, end) of P at 2^k cells a pixel, k ≥ 3, from the
 * counts: level L's blocks are 8 · 4^L cells, as large as the pixel or half as large. */
void GreysFromCounts(TPixel *out, const TMapContext &map, std::int64_t py, std::int64_t first,
                     std::int64_t end, int k, std::uint32_t *set)
{
    const int level = (k - 3) / 2;
    const bool halves = (k - 3) % 2 != 0;
    const int count = int(end - first);
    PrefetchCountRows(*map.Counts, level, halves ? 2 * py + 2 : py + 1, halves ? 2 : 1,
                      halves ? 2 * first : first, halves ? 2 * count : count);
    const TMapCounts::TRow upper = map.Counts->Row(level, std::uint64_t(halves ? 2 * py : py));
    const TMapCounts::TRow lower =
        halves ? map.Counts->Row(level, std::uint64_t(2 * py + 1)) : TMapCounts::TRow{};
    if (upper.Bytes && MapKernels::Available()) {
        MapKernels::GreysFromBlocks(out, upper.Bytes, lower.Bytes, first, end, k);
    } else if (upper.Narrow && MapKernels::Available()) {
        MapKernels::GreysFromBlocks(out, upper.Narrow, lower.Narrow, first, end, k);
    } else if (upper.Bytes) {
        GreysFromBlocks(out, upper.Bytes, lower.Bytes, first, end, k);
    } else if (upper.Narrow) {
        GreysFromBlocks(out, upper.Narrow, lower.Narrow, first, end, k);
    } else {
        FromWideBlocks(upper.Wide, lower.Wide, first, count, set);
        Greys(out, set, count, k);
    }
}

/*
 * Set cells under each of the row's pixels [first, end) of P at 2^k cells a pixel, into
 * set[0 …]. Where a pixel lies inside one segment the bits are read; beyond, whole
 * segments are summed.
 */
void CountSet(const TMapContext &map, std::int64_t py, std::int64_t first, std::int64_t end, int k,
              std::uint32_t *set)
{
    const std::int64_t g = std::int64_t(1) << k;
    const int count = int(end - first);
    if (g <= 64) {
        // g rows of one segment; the pixel's bits are g of each row's 64.
        const TCellRow bottom = CellRowOf(map, py * g + g - 1);
        const TSegmentBits *segments = map.Store.Segments[bottom.SegmentY];
        const std::uint64_t mask = g == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << g) - 1;
        std::uint64_t words[64];
        std::int64_t loaded = -1;
        for (int i = 0; i < count; ++i) {
            const std::int64_t column = (first + i) * g;
            if (column >> 6 != loaded) {
                loaded = column >> 6;
                for (unsigned r = 0; r < unsigned(g); ++r)
                    words[r] = SegmentRowWord(segments[loaded], bottom.Row + r);
            }
            const int shift = int(column & 63);
            std::uint32_t sum = 0;
            for (unsigned r = 0; r < unsigned(g); ++r)
                sum += unsigned(std::popcount((words[r] >> shift) & mask));
            set[i] = sum;
        }
        return;
    }
    const std::int64_t across = g / 64; // segments a side under one pixel
    const std::uint32_t bottomY = std::uint32_t((map.Cells() - (py + 1) * g) / 64);
    for (int i = 0; i < count; ++i) {
        const std::uint32_t leftX = std::uint32_t((first + i) * across);
        std::uint32_t sum = 0;
        for (std::int64_t dy = 0; dy < across; ++dy)
            for (std::int64_t dx = 0; dx < across; ++dx)
                sum += SegmentSetCells(
                    map.Store.Segments[bottomY + std::uint32_t(dy)][leftX + std::uint32_t(dx)]);
        set[i] = sum;
    }
}

/* Info colours of the row's pixels [first, end) of P at 2^k cells a pixel, k ≥ 2. */
void InfoMajorities(const TMapContext &map, std::int64_t py, std::int64_t first, std::int64_t end,
                    int k, TPixel *out)
{
    const std::int64_t g = std::int64_t(1) << k;
    const int count = int(end - first);
    if (g <= 32) {
        // h × h info cells of one segment under each pixel.
        const int h = int(g / 2);
        const TCellRow bottom = CellRowOf(map, py * g + g - 1);
        const TInfoCells *segments = map.Store.InfoSegments[bottom.SegmentY];
        const unsigned infoRow = bottom.Row / 2;
        for (int i = 0; i < count; ++i) {
            const std::int64_t column = (first + i) * g;
            const std::uint8_t *cells = segments[column >> 6].data() + (column & 63) / 2;
            std::uint32_t counts[4] = {0, 0, 0, 0};
            for (unsigned r = infoRow; r < infoRow + unsigned(h); ++r)
                for (int c = 0; c < h; ++c)
                    ++counts[cells[32 * r + unsigned(c)] & 3u];
            out[i] = InfoColours[Majority(counts)];
        }
        return;
    }
    const std::int64_t across = g / 64;
    const std::uint32_t bottomY = std::uint32_t((map.Cells() - (py + 1) * g) / 64);
    for (int i = 0; i < count; ++i) {
        const std::uint32_t leftX = std::uint32_t((first + i) * across);
        std::uint32_t counts[4] = {0, 0, 0, 0};
        for (std::int64_t dy = 0; dy < across; ++dy)
            for (std::int64_t dx = 0; dx < across; ++dx)
                SegmentInfo(map, leftX + std::uint32_t(dx), bottomY + std::uint32_t(dy), counts);
        out[i] = InfoColours[Majority(counts)];
    }
}

/* P's pixels [first, end) of row py into out. */
void DrawPRow(TPixel *out, const TMapContext &map, bool info, std::int64_t py, std::int64_t first,
              std::int64_t end, std::vector<std::uint32_t> &set)
{
    const int e = map.View.Exponent;
    if (e >= 0 || (info && e == -1)) {
        const TCellRow at = CellRowOf(map, e >= 0 ? py >> e : py * 2);
        if (info) {
            const TInfoCells *segments = map.Store.InfoSegments[at.SegmentY];
            const unsigned infoRow = at.Row / 2;
            // An info cell is 2 × 2 cells: 2^(e + 1) pixels across.
            Spans(out, first, end, e + 1, [&](std::int64_t cell) {
                return InfoColours[segments[cell >> 5][32 * infoRow + unsigned(cell & 31)] & 3u];
            });
            return;
        }
        if (e == 0)
            CellsAtOne(out, map.Store.Segments[at.SegmentY], at.Row, first, end);
        else
            Cells(out, map.Store.Segments[at.SegmentY], at.Row, first, end, e);
        return;
    }
    if (info) {
        InfoMajorities(map, py, first, end, -e, out);
        return;
    }
    if (e >= -2) { // counted in the rows' words, straight into greys
        const std::int64_t g = std::int64_t(1) << -e;
        const TCellRow bottom = CellRowOf(map, py * g + g - 1);
        const TSegmentBits *segments = map.Store.Segments[bottom.SegmentY];
        if (MapKernels::Available())
            MapKernels::SmallBlocks(-e, out, segments, bottom.Row, first, end);
        else if (e == -1)
            SmallBlocks<1>(out, segments, bottom.Row, first, end);
        else
            SmallBlocks<2>(out, segments, bottom.Row, first, end);
        return;
    }
    if (map.Counts && e == -6) // a segment a pixel
        if (const std::uint8_t *greys = map.Counts->SegmentGreyRow(std::uint64_t(py))) {
            SegmentGreyPixels(out, greys + first, int(end - first));
            return;
        }
    if (map.Counts && e <= -3) {
        GreysFromCounts(out, map, py, first, end, -e, set.data());
        return;
    }
    CountSet(map, py, first, end, -e, set.data());
    Greys(out, set.data(), int(end - first), -e);
}

} // namespace

void DrawMapBase(TPixels out, const TMapContext &map, bool info)
{
    const TMapView &view = map.View;
    const int e = view.Exponent;
    // The view's columns that fall on P.
    const int x0 = int(std::clamp<std::int64_t>(-view.Left, 0, view.Width));
    const int x1 = int(std::clamp<std::int64_t>(map.Side - view.Left, x0, view.Width));
    std::vector<std::uint32_t> set(std::size_t(view.Width));
    // Rows outside P are copied from one row of purple: a copy is several times faster than
    // a fill loop.
    const std::vector<TPixel> purple(std::size_t(view.Width), Purple);
    // P's rows repeat while they show one row of cells (or of info cells).
    const int repeatShift = info ? e + 1 : e;
    std::int64_t drawnCellRow = -1;
    for (int vy = 0; vy < view.Height; ++vy) {
        TPixel *row = out.Row(vy);
        const std::int64_t py = view.Top + vy;
        if (py < 0 || py >= map.Side || x0 == x1) {
            std::memcpy(row, purple.data(), std::size_t(view.Width) * sizeof(TPixel));
            drawnCellRow = -1;
            continue;
        }
        const std::int64_t cellRow = repeatShift > 0 ? py >> repeatShift : -2;
        if (cellRow >= 0 && cellRow == drawnCellRow) {
            std::memcpy(row, out.Row(vy - 1), std::size_t(view.Width) * sizeof(TPixel));
            continue;
        }
        std::memcpy(row, purple.data(), std::size_t(x0) * sizeof(TPixel));
        std::memcpy(row + x1, purple.data(), std::size_t(view.Width - x1) * sizeof(TPixel));
        DrawPRow(row + x0, map, info, py, view.Left + x0, view.Left + x1, set);
        drawnCellRow = cellRow;
    }
}

} // namespace Views
