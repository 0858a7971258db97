#include "MapDraw.h"

#include "Compare.h"
#include "Reach.h"
#include "VectorClones.h"
#include "Views.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <optional>
#include <vector>

/*
 * What lies over the map's base picture, in this order: the reach's cells, the changed
 * cells, the waypoints, the grid, the changed segments' outlines, the marks of a find's
 * matches, the reach's problem waypoints, the current segment's outline. Each visits only
 * the segments in view (the waypoints also those within two pixels of it, whose markers and
 * rings reach into it), so a view costs the same whatever the level's size.
 */
namespace Views {

namespace {

/* A rectangle of P in one colour, as far as it lies in the view. */
void FillP(TPixels out, const TMapContext &map, std::int64_t left, std::int64_t top,
           std::int64_t width, std::int64_t height, TPixel colour)
{
    const TMapView &view = map.View;
    const std::int64_t x0 = std::max<std::int64_t>(left - view.Left, 0);
    const std::int64_t x1 = std::min<std::int64_t>(left + width - view.Left, view.Width);
    const std::int64_t y0 = std::max<std::int64_t>(top - view.Top, 0);
    const std::int64_t y1 = std::min<std::int64_t>(top + height - view.Top, view.Height);
    for (std::int64_t vy = y0; vy < y1; ++vy)
        std::fill(out.Row(int(vy)) + x0, out.Row(int(vy)) + std::max(x0, x1), colour);
}

/* The square of P that shows a square of cells: its first cell (column, row from the
 * bottom) and its side in cells; at least the one pixel it falls in. */
using TSquare = TMapSquare;

TSquare SquareOfCells(const TMapContext &map, std::int64_t column, std::int64_t row,
                      std::int64_t cells)
{
    const int e = map.View.Exponent;
    const std::int64_t fromTop = map.Cells() - row - cells; // the square's top row of cells
    return {MapScaled(column, e), MapScaled(fromTop, e),
            std::max<std::int64_t>(MapScaled(cells, e), 1)};
}

TSquare SquareOfSegment(const TMapContext &map, TSegmentPos at)
{
    return MapSegmentSquare(map.Count, map.View.Exponent, at);
}

/* The one-pixel outline just inside a square. */
void Outline(TPixels out, const TMapContext &map, TSquare square, TPixel colour)
{
    const auto [left, top, side] = square;
    FillP(out, map, left, top, side, 1, colour);
    FillP(out, map, left, top + side - 1, side, 1, colour);
    FillP(out, map, left, top, 1, side, colour);
    FillP(out, map, left + side - 1, top, 1, side, colour);
}

/* Pixels a side of a segment's square, 0 where it is under one pixel. */
std::int64_t SegmentPixels(const TMapContext &map)
{
    return MapScaled(64, map.View.Exponent);
}

/* The segments in view, or within margin pixels of it, as a range of x and of y. */
struct TSegmentRange {
    std::uint32_t X0 = 1, X1 = 0, Y0 = 1, Y1 = 0; // inclusive; empty when X0 > X1
};

TSegmentRange SegmentsInView(const TMapContext &map, int margin = 0)
{
    // The view and margin pixels round it.
    const TMapView view{map.View.Exponent, map.View.Left - margin, map.View.Top - margin,
                        map.View.Width + 2 * margin, map.View.Height + 2 * margin};
    const int e = view.Exponent;
    // Cells under the view's first and last pixels, clamped to the level.
    auto cellOf = [e](std::int64_t p) { return MapScaled(p, -e); };
    const std::int64_t last = map.Cells() - 1;
    const std::int64_t c0 = std::max<std::int64_t>(cellOf(view.Left), 0);
    const std::int64_t c1 =
        std::min(cellOf(view.Left + view.Width - 1) + (e < 0 ? (1 << -e) - 1 : 0), last);
    const std::int64_t t0 = std::max<std::int64_t>(cellOf(view.Top), 0);
    const std::int64_t t1 =
        std::min(cellOf(view.Top + view.Height - 1) + (e < 0 ? (1 << -e) - 1 : 0), last);
    TSegmentRange range;
    if (c0 > c1 || t0 > t1)
        return range;
    range.X0 = std::uint32_t(c0 / 64);
    range.X1 = std::uint32_t(c1 / 64);
    range.Y0 = std::uint32_t((last - t1) / 64);
    range.Y1 = std::uint32_t((last - t0) / 64);
    return range;
}

TSegmentPos ChangeAt(const TSegmentChange &change)
{
    return change.At;
}

TSegmentPos Itself(const TSegmentPos &at)
{
    return at;
}

/* Calls visit(entry) for each entry of a list in reading order whose segment is in view, or
 * within margin pixels of it. */
template <class T, class TPosOf, class TVisit>
void ForEntriesInView(const TMapContext &map, const std::vector<T> &list, TPosOf posOf,
                      TVisit visit, int margin = 0)
{
    const TSegmentRange range = SegmentsInView(map, margin);
    if (range.X0 > range.X1)
        return;
    for (std::uint32_t y = range.Y1 + 1; y-- > range.Y0;)
        for (auto at = FirstFrom(list, {range.X0, y}, posOf);
             at != list.end() && posOf(*at).Y == y && posOf(*at).X <= range.X1; ++at)
            visit(*at);
}

/* Calls visit(at) for each segment of a list in reading order that is in view. */
template <class T, class TPosOf, class TVisit>
void ForListedInView(const TMapContext &map, const std::vector<T> &list, TPosOf posOf, TVisit visit)
{
    ForEntriesInView(map, list, posOf, [&](const T &entry) { visit(posOf(entry)); });
}

/* The cells of segment at that differ from the base: cyan where set since, magenta where
 * cleared; in the info picture orange; magenta all where a pixel covers several cells. */
void ChangedCells(TPixels out, const TMapContext &map, const TChangeBase::TRecords &was,
                  TSegmentPos at, bool info)
{
    const bool zoomedOut = map.View.Exponent < 0;
    const std::int64_t column = std::int64_t(at.X) * 64, row = std::int64_t(at.Y) * 64;
    if (info) {
        const TInfoCells &cells = map.Store.InfoSegments[at.Y][at.X];
        for (unsigned i = 0; i < cells.size(); ++i)
            if (((cells[i] ^ was.Info[i]) & 3u) != 0) {
                const TSquare square =
                    SquareOfCells(map, column + 2 * (i % 32), row + 2 * (i / 32), 2);
                FillP(out, map, square.Left, square.Top, square.Side, square.Side,
                      zoomedOut ? Magenta : Orange);
            }
        return;
    }
    const TSegmentBits &bits = map.Store.Segments[at.Y][at.X];
    for (unsigned r = 0; r < 64; ++r)
        for (unsigned c = 0; c < 64; ++c) {
            const bool now = SegmentBit(bits, r, c);
            if (now == SegmentBit(was.Bits, r, c))
                continue;
            const TSquare square = SquareOfCells(map, column + c, row + r, 1);
            FillP(out, map, square.Left, square.Top, square.Side, square.Side,
                  zoomedOut || !now ? Magenta : Cyan);
        }
}

/*
 * The waypoints: each present waypoint's marker in its colour (red, lime, blue, yellow for
 * 1 to 4) with a one-pixel black ring just outside it, all rings first and then the markers
 * in reading order, every pixel within P. Where a cell is at least 2 pixels a side the
 * marker is its cell's square; below that a cell would be lost in its neighbours, so the
 * marker is the 3 × 3 square about the pixel that holds the cell.
 */
constexpr TPixel WaypointColours[4] = {Red, Lime, Blue, Yellow};

/* A rectangle of P in one colour, as far as it lies in P and in the view. */
void FillInP(TPixels out, const TMapContext &map, std::int64_t left, std::int64_t top,
             std::int64_t width, std::int64_t height, TPixel colour)
{
    const std::int64_t x0 = std::max<std::int64_t>(left, 0);
    const std::int64_t x1 = std::min(left + width, map.Side);
    const std::int64_t y0 = std::max<std::int64_t>(top, 0);
    const std::int64_t y1 = std::min(top + height, map.Side);
    if (x0 < x1 && y0 < y1)
        FillP(out, map, x0, y0, x1 - x0, y1 - y0, colour);
}

/* Calls visit(column, row, k) for each present waypoint of the segments of range, in
 * reading order: the top row of segments first, x ascending, then k. */
template <class TVisit>
void ForWaypoints(const TMapContext &map, const TSegmentRange &range, TVisit visit)
{
    if (range.X0 > range.X1)
        return;
    for (std::uint32_t y = range.Y1 + 1; y-- > range.Y0;)
        for (std::uint32_t x = range.X0; x <= range.X1; ++x) {
            const TWaypointRecord &record = map.Store.WaypointSegments[y][x];
            for (int k = 0; k < 4; ++k)
                if (record.WP[k].Present())
                    visit(std::int64_t(x) * 64 + record.WP[k].CellColumn(),
                          std::int64_t(y) * 64 + record.WP[k].CellRow(), k);
        }
}

/* From 2 pixels a cell: markers are their cells' squares, which only waypoints on the same
 * cell share, so the few in view are drawn as they stack up. */
void WaypointSquares(TPixels out, const TMapContext &map)
{
    const TSegmentRange range = SegmentsInView(map, 1); // a ring reaches a pixel past its cell
    ForWaypoints(map, range, [&](std::int64_t column, std::int64_t row, int) {
        const auto [left, top, side] = SquareOfCells(map, column, row, 1);
        FillInP(out, map, left - 1, top - 1, side + 2, 1, Black);
        FillInP(out, map, left - 1, top + side, side + 2, 1, Black);
        FillInP(out, map, left - 1, top, 1, side, Black);
        FillInP(out, map, left + side, top, 1, side, Black);
    });
    ForWaypoints(map, range, [&](std::int64_t column, std::int64_t row, int k) {
        const TSquare square = SquareOfCells(map, column, row, 1);
        FillP(out, map, square.Left, square.Top, square.Side, square.Side, WaypointColours[k]);
    });
}

/* Waypoint k's rank, from k = 1, in segment (x, y). */
TWaypointRank RankOf(const TMapContext &map, std::uint32_t x, std::uint32_t y, unsigned k)
{
    return ((map.Count - 1 - y) * map.Count + x) * 4 + k;
}

/* The marker colour of waypoint k + 1, from k's low two bits: in masks rather than branches,
 * so that the loops that call it run a vector of pixels a step. */
inline TPixel MarkerColour(std::uint32_t k)
{
    const TPixel odd = TPixel(0) - (k & 1), high = TPixel(0) - ((k >> 1) & 1);
    return (((WaypointColours[0] & ~odd) | (WaypointColours[1] & odd)) & ~high)
        | (((WaypointColours[2] & ~odd) | (WaypointColours[3] & odd)) & high);
}

/*
 * One row of the view's pixels [0, width) below 2 pixels a cell, from the latest waypoint
 * centred on each pixel of the five rows about it, two to either side (near[r][-2] to
 * near[r][width + 1], 0 where none): the latest of the 3 × 3 about a pixel is the marker it
 * shows, else black where any of the 5 × 5 about it is a ring's. Down first, into down3
 * and down5 (width + 4 each), then across.
 */
CORVANE_VECTOR_CLONES
void WaypointRow(TPixel *__restrict out, const TWaypointRank *const near[5], std::int64_t width,
                 TWaypointRank *__restrict down3, TWaypointRank *__restrict down5)
{
    const TWaypointRank *__restrict r0 = near[0] - 2, *__restrict r1 = near[1] - 2,
                                    *__restrict r2 = near[2] - 2, *__restrict r3 = near[3] - 2,
                                    *__restrict r4 = near[4] - 2;
    for (std::int64_t i = 0; i < width + 4; ++i) {
        down3[i] = std::max(std::max(r1[i], r2[i]), r3[i]);
        down5[i] = r0[i] | r1[i] | r2[i] | r3[i] | r4[i];
    }
    for (std::int64_t i = 0; i < width; ++i) {
        const TWaypointRank marker = std::max(std::max(down3[i + 1], down3[i + 2]), down3[i + 3]);
        const TWaypointRank ring =
            down5[i] | down5[i + 1] | down5[i + 2] | down5[i + 3] | down5[i + 4];
        // In masks rather than branches, so that the loop runs a vector of pixels a step.
        const TPixel colour = MarkerColour(marker - 1);
        const TPixel marked = TPixel(0) - TPixel(marker != 0);
        const TPixel ringed = TPixel(0) - TPixel(ring != 0);
        out[i] = (colour & marked) | (((Black & ringed) | (out[i] & ~ringed)) & ~marked);
    }
}

/* The latest waypoint centred on each pixel of a rectangle of P (0 where none, and outside
 * P), rows from Top, columns from Left. */
struct TLatest {
    std::int64_t Left, Top, Width, Height;
    std::vector<TWaypointRank> Ranks;

    TWaypointRank *Row(std::int64_t py) { return Ranks.data() + (py - Top) * Width; }
};

/* Where a segment spans pixels (from 1/32 to 1 pixel a cell): each waypoint's rank at the
 * pixel it is centred on. Returns whether there were any. */
bool LatestOfSegments(TLatest &latest, const TMapContext &map)
{
    const int shift = -map.View.Exponent;
    const std::int64_t span = 64 >> shift, n = map.Count; // pixels a side of a segment
    const TMapContext around{
        map.Store,
        map.Counts,
        map.Kernels,
        TMapView{map.View.Exponent, latest.Left, latest.Top, int(latest.Width), int(latest.Height)},
        map.Count,
        map.Side};
    const TSegmentRange range = SegmentsInView(around);
    bool any = false;
    // Rows from the bottom, as they lie in memory. A pixel lies in one segment, so the later
    // of the waypoints centred on it is its segment's later one.
    for (std::uint32_t y = range.Y0; range.X0 <= range.X1 && y <= range.Y1; ++y) {
        const std::int64_t top = (n - 1 - std::int64_t(y)) * span - latest.Top;
        const bool rowsInside = top >= 0 && top + span <= latest.Height;
        const TWaypointRecord *records = map.Store.WaypointSegments[y];
        for (std::uint32_t x = range.X0; x <= range.X1; ++x) {
            const std::int64_t left = std::int64_t(x) * span - latest.Left;
            // Most segments lie wholly inside: their waypoints need no test of where they fall.
            const bool inside = rowsInside && left >= 0 && left + span <= latest.Width;
            TWaypointRank *corner = latest.Ranks.data() + (inside ? top * latest.Width + left : 0);
            const TWaypointRank first = RankOf(map, x, y, 0);
            for (unsigned k = 0; k < 4; ++k) {
                const TWaypointPos &wp = records[x].WP[k];
                if (!wp.Present())
                    continue;
                const std::int64_t dx = wp.CellColumn() >> shift;
                const std::int64_t dy = (63 - wp.CellRow()) >> shift;
                TWaypointRank *at = nullptr;
                if (inside)
                    at = corner + dy * latest.Width + dx;
                else if (left + dx >= 0 && left + dx < latest.Width && top + dy >= 0
                         && top + dy < latest.Height)
                    at = latest.Ranks.data() + (top + dy) * latest.Width + left + dx;
                if (at) {
                    *at = first + k + 1;
                    any = true;
                }
            }
        }
    }
    return any;
}

/* Where a pixel holds g × g segments (from 1/64 out): the latest waypoint is in the last
 * segment of the pixel's that has one. A row of records at a time from the bottom of the
 * pixels' blocks up, read whole as they lie in memory, until every pixel has one; most often
 * the first row does. Returns whether there were any. */
bool LatestOfPixels(TLatest &latest, const TMapContext &map)
{
    const std::int64_t g = MapScaled(1, -6 - map.View.Exponent), n = map.Count;
    const std::int64_t left = std::max<std::int64_t>(latest.Left, 0);
    const std::int64_t right = std::min(latest.Left + latest.Width, map.Side);
    const std::int64_t x0 = left * g, x1 = std::min(right * g, n); // the segments beneath
    std::vector<TWaypointRank> lasts(g > 1 ? std::size_t(x1 - x0) : 0);
    bool any = false;
    // Rows from the bottom, so that the records are read in the order they lie in memory.
    const std::int64_t top = std::max<std::int64_t>(latest.Top, 0);
    for (std::int64_t py = std::min(latest.Top + latest.Height, map.Side); py-- > top;) {
        TWaypointRank *row = latest.Row(py) + (left - latest.Left); // from P's column left
        const std::int64_t y0 = std::max<std::int64_t>(n - (py + 1) * g, 0), y1 = n - 1 - py * g;
        if (g == 1) {
            LastWaypoints(row, map.Store.WaypointSegments[std::uint32_t(y1)] + x0, x1 - x0,
                          RankOf(map, std::uint32_t(x0), std::uint32_t(y1), 0));
            any = any || std::any_of(row, row + (x1 - x0), [](TWaypointRank r) { return r != 0; });
            continue;
        }
        std::int64_t open = right - left; // pixels without a waypoint yet
        for (std::int64_t y = y0; y <= y1 && open > 0; ++y) {
            LastWaypoints(lasts.data(), map.Store.WaypointSegments[std::uint32_t(y)] + x0, x1 - x0,
                          RankOf(map, std::uint32_t(x0), std::uint32_t(y), 0));
            for (std::int64_t px = left; px < right; ++px) {
                TWaypointRank &rank = row[px - left];
                if (rank != 0) // a later row's, from further down
                    continue;
                const TWaypointRank *block = lasts.data() + (px * g - x0);
                for (std::int64_t j = std::min(g, x1 - px * g); j-- > 0;)
                    if (block[j] != 0) {
                        rank = block[j];
                        --open;
                        break;
                    }
            }
        }
        any = any || open < right - left;
    }
    return any;
}

/* The marks made with the counts over a row of pixels: as WaypointRow draws them. */
CORVANE_VECTOR_CLONES
void MarkRow(TPixel *__restrict out, const std::uint8_t *__restrict marks, std::int64_t width)
{
    for (std::int64_t i = 0; i < width; ++i) {
        const TPixel m = marks[i], colour = MarkerColour(m - 2);
        const TPixel marked = TPixel(0) - TPixel(m >= 2), ringed = TPixel(0) - TPixel(m == 1);
        out[i] = (colour & marked) | (Black & ringed) | (out[i] & ~(marked | ringed));
    }
}

/* From a segment a pixel out, the marks the counts made for the scale, where they did;
 * false where not. */
bool MarksOfCounts(TPixels out, const TMapContext &map, std::int64_t a0, std::int64_t a1,
                   std::int64_t b0, std::int64_t b1)
{
    const TMapView &view = map.View;
    if (!map.Counts || view.Exponent > -6 || !map.Counts->MarkRow(-view.Exponent, 0))
        return false;
    for (std::int64_t py = b0; py < b1; ++py)
        MarkRow(out.Row(int(py - view.Top)) + (a0 - view.Left),
                map.Counts->MarkRow(-view.Exponent, std::uint64_t(py)) + a0, a1 - a0);
    return true;
}

/* The same picture drawn waypoint by waypoint, for a view with few of them beside its
 * pixels: every ring's 5 × 5 square black, then the markers in reading order over them. */
void WaypointMarksOneByOne(TPixels out, const TMapContext &map, const TSegmentRange &range)
{
    const int e = map.View.Exponent;
    const auto centre = [&](std::int64_t column, std::int64_t row) {
        return std::pair{MapScaled(column, e), MapScaled(map.Cells() - 1 - row, e)};
    };
    ForWaypoints(map, range, [&](std::int64_t column, std::int64_t row, int) {
        const auto [px, py] = centre(column, row);
        FillInP(out, map, px - 2, py - 2, 5, 5, Black);
    });
    ForWaypoints(map, range, [&](std::int64_t column, std::int64_t row, int k) {
        const auto [px, py] = centre(column, row);
        FillInP(out, map, px - 1, py - 1, 3, 3, WaypointColours[k]);
    });
}

/*
 * Below 2 pixels a cell: the 3 × 3 markers overlap, many waypoints fall in one pixel, and a
 * view of the whole level holds a million segments' waypoints. A pixel shows the latest
 * marker over it in reading order, else black where a ring covers it; the markers over it
 * are those centred at most one pixel from it and the rings those centred two away. So each
 * pixel in and round the view first keeps the latest waypoint centred on it, and the view's
 * pixel takes the latest of the 3 × 3 about it, or black where the 5 × 5 about it hold any:
 * the view's pixels are written once each, however many waypoints lie under them. A band
 * of rows at a time, so that what is kept stays in the cache.
 */
void WaypointMarks(TPixels out, const TMapContext &map)
{
    const TMapView &view = map.View;
    // The view's pixels within P.
    const std::int64_t a0 = std::max<std::int64_t>(view.Left, 0);
    const std::int64_t a1 = std::min(view.Left + view.Width, map.Side);
    const std::int64_t b0 = std::max<std::int64_t>(view.Top, 0);
    const std::int64_t b1 = std::min(view.Top + view.Height, map.Side);
    if (a0 >= a1 || b0 >= b1 || MarksOfCounts(out, map, a0, a1, b0, b1))
        return;
    // A waypoint costs 34 pixels' writes one by one, a pixel about as much in the pass
    // below: so few waypoints beside the view's pixels are cheaper drawn each in turn.
    const TSegmentRange near = SegmentsInView(map, 2);
    if (near.X0 > near.X1)
        return;
    const std::int64_t most = std::int64_t(near.X1 - near.X0 + 1) * (near.Y1 - near.Y0 + 1) * 4;
    if (most * 34 <= std::int64_t(view.Width) * view.Height)
        return WaypointMarksOneByOne(out, map, near);
    constexpr std::int64_t BandRows = 64;
    const std::int64_t width = a1 - a0;
    TLatest latest{a0 - 2, 0, width + 4, 0, {}};
    latest.Ranks.resize(std::size_t(latest.Width * (BandRows + 4)));
    const auto rowLength = std::size_t(latest.Width);
    std::vector<TWaypointRank> down3(rowLength), down5(rowLength);
    for (std::int64_t p0 = b0; p0 < b1; p0 += BandRows) {
        const std::int64_t p1 = std::min(p0 + BandRows, b1);
        latest.Top = p0 - 2;
        latest.Height = p1 - p0 + 4;
        std::fill(latest.Ranks.begin(), latest.Ranks.end(), 0);
        if (!(view.Exponent > -6 ? LatestOfSegments(latest, map) : LatestOfPixels(latest, map)))
            continue;
        for (std::int64_t py = p0; py < p1; ++py) {
            const TWaypointRank *near[5];
            for (int r = 0; r < 5; ++r)
                near[r] = latest.Row(py - 2 + r) + 2;
            WaypointRow(out.Row(int(py - view.Top)) + (a0 - view.Left), near, width, down3.data(),
                        down5.data());
        }
    }
}

/* The first pixel column and row of each segment's square but the level's outer ones. */
void Grid(TPixels out, const TMapContext &map)
{
    const std::int64_t k = SegmentPixels(map);
    const TSegmentRange range = SegmentsInView(map);
    if (range.X0 > range.X1)
        return;
    // The columns row by row, as the pixels lie in memory: a line at a time down the view
    // would touch a new page at every pixel.
    const TMapView &view = map.View;
    std::vector<std::int64_t> columns;
    for (std::uint32_t x = std::max(range.X0, 1u); x <= range.X1; ++x)
        if (const std::int64_t vx = std::int64_t(x) * k - view.Left; vx >= 0 && vx < view.Width)
            columns.push_back(vx);
    const std::int64_t y0 = std::max<std::int64_t>(-view.Top, 0);
    const std::int64_t y1 = std::min<std::int64_t>(map.Side - view.Top, view.Height);
    for (std::int64_t vy = y0; vy < y1; ++vy) {
        TPixel *row = out.Row(int(vy));
        for (const std::int64_t vx : columns)
            row[vx] = GridLine;
    }
    for (std::uint32_t y = range.Y0; y <= range.Y1; ++y)
        if (y + 1 < map.Count)
            FillP(out, map, 0, std::int64_t(map.Count - 1 - y) * k, map.Side, 1, GridLine);
}

/* Calls visit(at) for each segment in view with unreached cells or cells apart. */
template <class TVisit>
void ForReachInView(const TMapContext &map, const TReach &reach, TVisit visit)
{
    const TSegmentRange range = SegmentsInView(map);
    for (std::uint32_t y = range.Y0; range.X0 <= range.X1 && y <= range.Y1; ++y)
        for (std::uint32_t x = range.X0; x <= range.X1; ++x)
            if (reach.UnreachedIn({x, y}) != 0 || reach.Cells->ApartIn({x, y}) != 0)
                visit(TSegmentPos{x, y});
}

/* For each block of g cells a side (2 or 4) of a segment, by · 64 / g + bx from the bottom
 * left: 1 where more than half its open cells are unreached, 2 where more than half are
 * apart, else 0. */
CORVANE_VECTOR_CLONES
void BlockClasses(const TSegmentBits &bits, bool openSet, const std::uint64_t *unreached,
                  const std::uint64_t *apart, unsigned g, std::uint8_t *classes)
{
    const unsigned blocks = 64 / g;
    const std::uint64_t lane = (std::uint64_t(1) << g) - 1;
    for (unsigned by = 0; by < blocks; ++by)
        for (unsigned bx = 0; bx < blocks; ++bx) {
            const std::uint64_t mask = lane << (bx * g);
            int open = 0, u = 0, a = 0;
            for (unsigned r = by * g; r < (by + 1) * g; ++r) {
                const std::uint64_t word = SegmentRowWord(bits, r);
                open += std::popcount((openSet ? word : ~word) & mask);
                u += std::popcount(unreached[r] & mask);
                a += std::popcount(apart[r] & mask);
            }
            classes[by * blocks + bx] = 2 * u > open ? 1 : 2 * a > open ? 2 : 0;
        }
}

/* Where s ≥ 1 and where a pixel covers 2 or 4 cells a side: the classes of each segment in
 * view with unreached or apart cells, worked out again from what the reach kept. */
void ReachOfSegments(TPixels out, const TMapContext &map, const TReach &reach)
{
    const TReachCells &cells = *reach.Cells;
    const int e = map.View.Exponent;
    const unsigned g = e >= 0 ? 1u : 1u << -e; // cells a side of a pixel
    ForReachInView(map, reach, [&](TSegmentPos at) {
        const auto [x, y] = at;
        std::uint64_t unreached[64], apart[64];
        cells.ClassesOf(map.Store, at, unreached, apart);
        const std::int64_t column = std::int64_t(x) * 64, row = std::int64_t(y) * 64;
        if (g == 1) {
            for (unsigned r = 0; r < 64; ++r)
                for (std::uint64_t both = unreached[r] | apart[r]; both; both &= both - 1) {
                    const unsigned c = unsigned(std::countr_zero(both));
                    const TSquare square = SquareOfCells(map, column + c, row + r, 1);
                    FillP(out, map, square.Left, square.Top, square.Side, square.Side,
                          unreached[r] >> c & 1 ? UnreachedCell : ApartCell);
                }
            return;
        }
        std::uint8_t classes[32 * 32];
        BlockClasses(map.Store.Segments[y][x], reach.Options.OpenSet, unreached, apart, g, classes);
        const unsigned blocks = 64 / g;
        for (unsigned by = 0; by < blocks; ++by)
            for (unsigned bx = 0; bx < blocks; ++bx)
                if (const std::uint8_t c = classes[by * blocks + bx]) {
                    const TSquare square = SquareOfCells(map, column + bx * g, row + by * g, g);
                    FillP(out, map, square.Left, square.Top, 1, 1,
                          c == 1 ? UnreachedCell : ApartCell);
                }
    });
}

/* Where a pixel covers 8 to 32 cells a side: the majorities the reach kept for its blocks. */
void ReachOfBlocks(TPixels out, const TMapContext &map, const TReach &reach)
{
    const TReachCells &cells = *reach.Cells;
    const unsigned g = 1u << -map.View.Exponent;
    ForReachInView(map, reach, [&](TSegmentPos at) {
        const auto [x, y] = at;
        const std::uint64_t unreached = cells.UnreachedBlocks(at, g);
        const unsigned blocks = 64 / g;
        for (std::uint64_t both = unreached | cells.ApartBlocks(at, g); both; both &= both - 1) {
            const unsigned i = unsigned(std::countr_zero(both));
            const TSquare square = SquareOfCells(map, std::int64_t(x) * 64 + i % blocks * g,
                                                 std::int64_t(y) * 64 + i / blocks * g, g);
            FillP(out, map, square.Left, square.Top, 1, 1,
                  unreached >> i & 1 ? UnreachedCell : ApartCell);
        }
    });
}

/* Where a pixel covers segments: the counts the reach kept for its block of them. */
void ReachOfPixels(TPixels out, const TMapContext &map, const TReach &reach)
{
    const TReachCells &cells = *reach.Cells;
    const TMapView &view = map.View;
    const unsigned k = unsigned(-6 - view.Exponent); // 2^k segments a side a pixel
    const std::int64_t side = std::int64_t(map.Count >> k);
    const std::int64_t a0 = std::max<std::int64_t>(view.Left, 0);
    const std::int64_t a1 = std::min({view.Left + view.Width, map.Side, side});
    const std::int64_t b0 = std::max<std::int64_t>(view.Top, 0);
    const std::int64_t b1 = std::min({view.Top + view.Height, map.Side, side});
    for (std::int64_t py = b0; py < b1; ++py) {
        TPixel *row = out.Row(int(py - view.Top)) - view.Left;
        for (std::int64_t px = a0; px < a1; ++px) {
            const TReachCells::TCounts &counts =
                cells.BlockCounts(k, std::uint32_t(px), std::uint32_t(py));
            if (2 * std::uint64_t(counts.Unreached) > counts.Open)
                row[px] = UnreachedCell;
            else if (2 * std::uint64_t(counts.Apart) > counts.Open)
                row[px] = ApartCell;
        }
    }
}

/* The reach's cells over the base, at the scale's grain. */
void ReachCells(TPixels out, const TMapContext &map, const TReach &reach)
{
    const int e = map.View.Exponent;
    if (e >= -2)
        ReachOfSegments(out, map, reach);
    else if (e >= -5)
        ReachOfBlocks(out, map, reach);
    else
        ReachOfPixels(out, map, reach);
}

/*
 * Each blocked or apart waypoint marked as a waypoint's marker is, in pink: from 2 pixels a
 * cell its cell's square, below that the 3 × 3 square about the pixel that holds it; either
 * in a 1-pixel black ring. Every ring first, then the squares over them, as the waypoints'
 * own are drawn. Zoomed out, many problems fall in one pixel: it is marked once.
 */
void ReachProblems(TPixels out, const TMapContext &map, const std::vector<TReachProblem> &problems)
{
    const auto segmentOf = [](const TReachProblem &problem) { return problem.Segment; };
    const int e = map.View.Exponent;
    const auto markOf = [&](const TReachProblem &problem) {
        if (e >= 1)
            return SquareOfCells(map, problem.CellX, problem.CellY, 1);
        return TSquare{MapScaled(problem.CellX, e) - 1,
                       MapScaled(map.Cells() - 1 - problem.CellY, e) - 1, 3};
    };
    for (const bool rings : {true, false}) {
        std::optional<TSquare> last;
        ForEntriesInView(
            map, problems, segmentOf,
            [&](const TReachProblem &problem) {
                const TSquare mark = markOf(problem);
                if (last && mark.Left == last->Left && mark.Top == last->Top)
                    return;
                last = mark;
                if (rings)
                    FillInP(out, map, mark.Left - 1, mark.Top - 1, mark.Side + 2, mark.Side + 2,
                            Black);
                else
                    FillInP(out, map, mark.Left, mark.Top, mark.Side, mark.Side, ReachProblemMark);
            },
            2); // a ring reaches two pixels past the pixel it is about
    }
}

} // namespace

void DrawMapLayers(TPixels out, const TMapContext &map, const TMapLayers &layers)
{
    const int e = map.View.Exponent;
    const std::int64_t k = SegmentPixels(map);
    const bool changes = layers.Base && layers.Changed && !layers.Changed->empty();
    // Zoomed out, many listed segments fall in one pixel: it is filled once.
    TSquare filled{-1, -1, 0};
    const auto fillOnce = [&](TSegmentPos at, TPixel colour) {
        const TSquare square = SquareOfSegment(map, at);
        if (square.Left == filled.Left && square.Top == filled.Top && square.Side == 1)
            return;
        filled = square;
        FillP(out, map, square.Left, square.Top, square.Side, square.Side, colour);
    };
    const bool reach = layers.Reach && layers.Reach->Cells
        && layers.Reach->SegmentCount == map.Count
        && layers.Reach->Cells->SegmentCount == map.Count;
    if (reach)
        ReachCells(out, map, *layers.Reach);
    if (changes)
        ForListedInView(map, *layers.Changed, ChangeAt, [&](TSegmentPos at) {
            if (k < 4) { // too small for an outline: the whole square
                fillOnce(at, Magenta);
            } else if (const TChangeBase::TRecords *was = layers.Base->Held(at.X, at.Y)) {
                ChangedCells(out, map, *was, at, layers.Info);
            }
        });
    if (layers.Waypoints && e >= 1)
        WaypointSquares(out, map);
    else if (layers.Waypoints)
        WaypointMarks(out, map);
    if (layers.Grid && k >= 16)
        Grid(out, map);
    if (changes && k >= 4)
        ForListedInView(map, *layers.Changed, ChangeAt, [&](TSegmentPos at) {
            Outline(out, map, SquareOfSegment(map, at), Magenta);
        });
    filled = {-1, -1, 0};
    if (layers.Found)
        ForListedInView(map, *layers.Found, Itself, [&](TSegmentPos at) {
            if (k >= 4)
                Outline(out, map, SquareOfSegment(map, at), FoundMark);
            else // too small for an outline: the whole square
                fillOnce(at, FoundMark);
        });
    if (reach)
        ReachProblems(out, map, layers.Reach->Problems);
    if (layers.Current && InsideLevel(*layers.Current, map.Count)) {
        TSquare square = SquareOfSegment(map, *layers.Current);
        // On a changed segment one pixel further in, so that its magenta outline stays in
        // sight round the yellow one.
        if (changes && k >= 4) {
            const auto here = FirstFrom(*layers.Changed, *layers.Current, ChangeAt);
            if (here != layers.Changed->end() && here->At == *layers.Current)
                square = {square.Left + 1, square.Top + 1, square.Side - 2};
        }
        Outline(out, map, square, Yellow);
    }
}

} // namespace Views
