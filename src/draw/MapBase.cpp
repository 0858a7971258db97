#include "MapDraw.h"

#include "TileTable.h"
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

/* P's pixels [first, end) of a row at one pixel a cell: a segment's row at a time through
 * the table, eight pixels a byte; the ragged ends are drawn whole aside and copied. */
CORVANE_VECTOR_CLONES
void CellsAtOne(TPixel *out, const TSegmentBits *segments, unsigned r, std::int64_t first,
                std::int64_t end)
{
    auto segmentRow = [&](std::int64_t segment, TPixel *to) {
        const std::uint8_t *row = segments[segment].data() + 8 * r;
        for (int byte = 0; byte < 8; ++byte, to += 8)
            std::memcpy(to, TileTable.Pixels[row[byte]], 8 * sizeof(TPixel));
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

/* count pixels from cells each 2^e pixels wide, starting skip pixels into the first. */
CORVANE_VECTOR_CLONES
void Widen(TPixel *out, const TPixel *cells, std::int64_t skip, std::int64_t count, int e)
{
    for (std::int64_t i = 0; i < count; ++i)
        out[i] = cells[(i + skip) >> e];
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

/* Counts from a row of blocks as large as a pixel, or from two rows of blocks half as large,
 * 2 × 2 of them a pixel. */
template <class T>
CORVANE_VECTOR_CLONES void FromBlocks(const T *upper, const T *lower, std::int64_t first, int count,
                                      std::uint32_t *set)
{
    if (!lower) {
        upper += first;
        for (int i = 0; i < count; ++i)
            set[i] = upper[i];
        return;
    }
    // The two rows added first, then the pairs: two loops the compiler vectorises.
    upper += 2 * first;
    lower += 2 * first;
    std::uint32_t rows[2 * 512];
    for (int from = 0; from < count; from += 512) {
        const int here = std::min(512, count - from);
        for (int j = 0; j < 2 * here; ++j)
            rows[j] = std::uint32_t(upper[2 * from + j]) + lower[2 * from + j];
        for (int i = 0; i < here; ++i)
            set[from + i] = rows[2 * i] + rows[2 * i + 1];
    }
}

void FromCountRows(const TMapCounts::TRow &upper, const TMapCounts::TRow *lower, std::int64_t first,
                   int count, std::uint32_t *set)
{
    if (upper.Bytes)
        FromBlocks(upper.Bytes, lower ? lower->Bytes : nullptr, first, count, set);
    else if (upper.Narrow)
        FromBlocks(upper.Narrow, lower ? lower->Narrow : nullptr, first, count, set);
    else
        FromBlocks(upper.Wide, lower ? lower->Wide : nullptr, first, count, set);
}

/*
 * Pixels of 2 × 2 (k = 1) or 4 × 4 cells (k = 2), a segment's row of them at a time: each
 * row's word is counted in fields of the pixel's width, side by side; the fields of even
 * and of odd places are then added apart, in fields twice as wide, so that the sum of the
 * pixel's rows has room; each sum becomes its grey at once.
 */
template <int k>
CORVANE_VECTOR_CLONES void SmallBlocks(TPixel *out, const TSegmentBits *segments,
                                       unsigned bottomRow, std::int64_t first, std::int64_t end)
{
    constexpr unsigned g = 1u << k;
    constexpr int perSegment = 64 >> k;
    constexpr std::uint64_t narrow = k == 1 ? 0x3333333333333333u : 0x0F0F0F0F0F0F0F0Fu;
    constexpr std::uint32_t half = 1u << (2 * k - 1);
    TPixel greys[g * g + 1];
    for (std::uint32_t set = 0; set <= g * g; ++set) {
        const std::uint32_t level = (255 * set + half) >> (2 * k);
        greys[set] = Black | level | level << 8 | level << 16;
    }
    TPixel pixels[perSegment];
    for (std::int64_t segment = first / perSegment; segment * perSegment < end; ++segment) {
        std::uint64_t even = 0, odd = 0;
        for (unsigned r = bottomRow; r < bottomRow + g; ++r) {
            std::uint64_t w = SegmentRowWord(segments[segment], r);
            w -= (w >> 1) & 0x5555555555555555u; // cells in pairs
            if constexpr (k == 2)
                w = (w & 0x3333333333333333u) + ((w >> 2) & 0x3333333333333333u); // in fours
            even += w & narrow;
            odd += (w >> g) & narrow;
        }
        // Each place's sum, a field of 2g bits, to its grey.
        for (int i = 0; i < perSegment / 2; ++i) {
            constexpr std::uint64_t fieldMask = (std::uint64_t(1) << (2 * g)) - 1;
            pixels[2 * i] = greys[(even >> (2 * g * unsigned(i))) & fieldMask];
            pixels[2 * i + 1] = greys[(odd >> (2 * g * unsigned(i))) & fieldMask];
        }
        const std::int64_t from = std::max(first, segment * perSegment);
        const std::int64_t to = std::min(end, (segment + 1) * perSegment);
        std::memcpy(out + (from - first), pixels + (from - segment * perSegment),
                    std::size_t(to - from) * sizeof(TPixel));
    }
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

/* Set cells of whole segment (x, y). */
std::uint32_t SegmentSet(const TMapContext &map, std::uint32_t x, std::uint32_t y)
{
    std::uint32_t set = 0;
    for (unsigned r = 0; r < 64; ++r)
        set += unsigned(std::popcount(SegmentRowWord(map.Store.Segments[y][x], r)));
    return set;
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
    for (const std::uint8_t value : map.Store.InfoSegments[y][x])
        ++counts[value & 3u];
}

/*
 * Set cells under each of the row's pixels [first, end) of P at 2^k cells a pixel, into
 * set[0 …]. Where a pixel lies inside one segment the bits are read; beyond, whole
 * segments are summed. The counts, where there are, replace both from 8 cells up.
 */
void CountSet(const TMapContext &map, std::int64_t py, std::int64_t first, std::int64_t end, int k,
              std::uint32_t *set)
{
    const std::int64_t g = std::int64_t(1) << k;
    const int count = int(end - first);
    if (map.Counts && k >= 3) {
        // Level L's blocks are 8 · 4^L cells: as large as the pixel, or half as large.
        const int level = (k - 3) / 2;
        if ((k - 3) % 2 == 0) {
            FromCountRows(map.Counts->Row(level, std::uint64_t(py)), nullptr, first, count, set);
        } else {
            const TMapCounts::TRow lower = map.Counts->Row(level, std::uint64_t(2 * py + 1));
            FromCountRows(map.Counts->Row(level, std::uint64_t(2 * py)), &lower, first, count, set);
        }
        return;
    }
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
                sum += SegmentSet(map, leftX + std::uint32_t(dx), bottomY + std::uint32_t(dy));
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
              std::int64_t end, std::vector<std::uint32_t> &set, std::vector<TPixel> &cells)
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
        const TSegmentBits *segments = map.Store.Segments[at.SegmentY];
        if (e == 0) {
            CellsAtOne(out, segments, at.Row, first, end);
            return;
        }
        // The cells at one pixel each, then each widened to its 2^e pixels.
        const std::int64_t c0 = first >> e, c1 = ((end - 1) >> e) + 1;
        cells.resize(std::size_t(c1 - c0));
        CellsAtOne(cells.data(), segments, at.Row, c0, c1);
        Widen(out, cells.data(), first - (c0 << e), end - first, e);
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
        if (e == -1)
            SmallBlocks<1>(out, segments, bottom.Row, first, end);
        else
            SmallBlocks<2>(out, segments, bottom.Row, first, end);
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
    std::vector<TPixel> cells;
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
        DrawPRow(row + x0, map, info, py, view.Left + x0, view.Left + x1, set, cells);
        drawnCellRow = cellRow;
    }
}

} // namespace Views
