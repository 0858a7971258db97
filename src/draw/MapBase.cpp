#include "MapDraw.h"

#include "VectorClones.h"
#include "Views.h"

#include <algorithm>
#include <cstring>
#include <vector>

/*
 * The base picture a view row at a time. A row of P is drawn once and copied for the rows
 * that repeat it (a cell is s rows high). Which kernel draws a row, and from what, is
 * decided here; how, in MapKernels.cpp.
 */
namespace Views {

namespace {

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

/* What drawing a row without the counts needs besides the pixels. */
struct TScratch {
    std::vector<std::uint8_t> Rows, Levels;
    std::vector<std::uint16_t> Totals;
    std::vector<std::uint32_t> Sums[3];
};

/*
 * The row's pixels [first, end) of P at 2^k cells a pixel, k ≥ 3, without the counts: the
 * segments under them counted as the counts are made, row of segments by row. Up to a
 * segment a pixel, the row of P is one of those the count makes; beyond, each pixel's
 * segments' totals are added and turned into its grey or majority as the counts are.
 */
void CountedRow(TPixel *out, const TMapContext &map, bool info, std::int64_t py, std::int64_t first,
                std::int64_t end, int k, TScratch &scratch)
{
    const MapKernels::TKernels &kernels = map.Kernels;
    const std::int64_t g = std::int64_t(1) << k;
    const std::size_t count = std::size_t(end - first);
    const std::int64_t bottom = (map.Cells() - (py + 1) * g) / 64; // the lowest row of segments
    // From a multiple of four segments: the packed values' bytes start there.
    const std::int64_t firstSegment = (first * g / 64) & ~std::int64_t(3);
    const std::int64_t endSegment = (end * g + 63) / 64;
    const std::size_t segments = std::size_t(endSegment - firstSegment);
    MapKernels::TCountRows rows{};
    scratch.Rows.resize(15 * 8 * segments); // 8 + 4 + 2 + 1 rows of at most 8 bytes a segment
    std::size_t at = 0;
    for (int scale = 0; scale < 4; ++scale)
        for (int r = 0; r < 8 >> scale; ++r, at += 8 * segments)
            rows.Rows[scale][r] = scratch.Rows.data() + at;
    scratch.Totals.resize(3 * segments);
    rows.Totals = scratch.Totals.data();
    auto countRow = [&](std::int64_t y) {
        if (info)
            kernels.CountInfo(map.Store.InfoSegments[std::uint32_t(y)] + firstSegment, segments,
                              rows);
        else
            kernels.CountSets(map.Store.Segments[std::uint32_t(y)] + firstSegment, segments, rows);
    };
    if (k <= 6) {
        countRow(bottom);
        const std::int64_t across = 64 >> k; // pixels a segment
        const std::uint8_t *row = rows.Rows[k - 3][py % across];
        const std::int64_t from = first - firstSegment * across;
        if (info)
            kernels.InfoPixels(out, row, from, from + std::int64_t(count));
        else
            kernels.GreyPixels(out, row + from, count);
        return;
    }
    const std::int64_t across = g / 64; // segments a side under a pixel
    const int values = info ? 3 : 1;
    for (int v = 0; v < values; ++v)
        scratch.Sums[v].assign(count, 0);
    for (std::int64_t y = bottom; y < bottom + across; ++y) {
        countRow(y);
        for (std::int64_t segment = first * across; segment < end * across; ++segment)
            for (int v = 0; v < values; ++v)
                scratch.Sums[v][std::size_t(segment / across - first)] +=
                    scratch.Totals[std::size_t(values * (segment - firstSegment) + v)];
    }
    scratch.Levels.resize(count);
    if (!info) {
        kernels.GreyLevels(scratch.Levels.data(), scratch.Sums[0].data(), count, k);
        kernels.GreyPixels(out, scratch.Levels.data(), count);
        return;
    }
    kernels.Majorities(scratch.Levels.data(), scratch.Sums[0].data(), scratch.Sums[1].data(),
                       scratch.Sums[2].data(), count, std::uint32_t(g * g / 4));
    scratch.Rows.assign((count + 3) / 4, 0); // four values a byte, as the counts keep them
    for (std::size_t i = 0; i < count; ++i)
        scratch.Rows[i / 4] =
            std::uint8_t(scratch.Rows[i / 4] | scratch.Levels[i] << (2 * (i % 4)));
    kernels.InfoPixels(out, scratch.Rows.data(), 0, std::int64_t(count));
}

/* P's pixels [first, end) of row py into out. */
void DrawPRow(TPixel *out, const TMapContext &map, bool info, std::int64_t py, std::int64_t first,
              std::int64_t end, TScratch &scratch)
{
    const MapKernels::TKernels &kernels = map.Kernels;
    const int e = map.View.Exponent;
    if (e >= 0 || (info && e == -1)) {
        const TCellRow at = CellRowOf(map, e >= 0 ? py >> e : py * 2);
        if (info) // an info cell is 2 × 2 cells: 2^(e + 1) pixels across
            kernels.InfoCells(out, map.Store.InfoSegments[at.SegmentY], at.Row / 2, first, end,
                              e + 1);
        else
            kernels.Cells(out, map.Store.Segments[at.SegmentY], at.Row, first, end, e);
        return;
    }
    const int k = -e;
    if (k <= 2) { // the cells under a row of pixels are few: read as they are drawn
        const TCellRow bottom = CellRowOf(map, (py << k) + (1 << k) - 1);
        if (info)
            kernels.SmallInfo(out, map.Store.InfoSegments[bottom.SegmentY], bottom.Row / 2, first,
                              end);
        else
            kernels.SmallGreys(out, map.Store.Segments[bottom.SegmentY], bottom.Row, first, end, k);
        return;
    }
    if (!map.Counts)
        CountedRow(out, map, info, py, first, end, k, scratch);
    else if (info)
        kernels.InfoPixels(out, map.Counts->InfoRow(k, std::uint64_t(py)), first, end);
    else
        kernels.GreyPixels(out, map.Counts->GreyRow(k, std::uint64_t(py)) + first,
                           std::size_t(end - first));
}

/* Purple outside P: vector stores, which write as fast as a memset, where a copy from a row
 * of purple would read as much as it writes. */
CORVANE_VECTOR_CLONES
void FillPurple(TPixel *__restrict row, std::int64_t count)
{
    for (std::int64_t i = 0; i < count; ++i)
        row[i] = Purple;
}

} // namespace

void DrawMapBase(TPixels out, const TMapContext &map, bool info)
{
    const TMapView &view = map.View;
    const int e = view.Exponent;
    // The view's columns that fall on P.
    const int x0 = int(std::clamp<std::int64_t>(-view.Left, 0, view.Width));
    const int x1 = int(std::clamp<std::int64_t>(map.Side - view.Left, x0, view.Width));
    TScratch scratch;
    // P's rows repeat while they show one row of cells (or of info cells).
    const int repeatShift = info ? e + 1 : e;
    std::int64_t drawnCellRow = -1;
    for (int vy = 0; vy < view.Height; ++vy) {
        TPixel *row = out.Row(vy);
        const std::int64_t py = view.Top + vy;
        if (py < 0 || py >= map.Side || x0 == x1) {
            FillPurple(row, view.Width);
            drawnCellRow = -1;
            continue;
        }
        const std::int64_t cellRow = repeatShift > 0 ? py >> repeatShift : -2;
        if (cellRow >= 0 && cellRow == drawnCellRow) {
            std::memcpy(row, out.Row(vy - 1), std::size_t(view.Width) * sizeof(TPixel));
            continue;
        }
        FillPurple(row, x0);
        FillPurple(row + x1, view.Width - x1);
        DrawPRow(row + x0, map, info, py, view.Left + x0, view.Left + x1, scratch);
        drawnCellRow = cellRow;
    }
}

} // namespace Views
