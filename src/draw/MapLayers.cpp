#include "MapDraw.h"

#include "Compare.h"
#include "Views.h"

#include <algorithm>

/*
 * What lies over the map's base picture, in this order: the changed cells, the waypoints,
 * the grid, the changed segments' outlines, the marks of a find's matches, the current
 * segment's outline. Each visits only
 * the segments in view, so a view costs the same whatever the level's size.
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

/* The segments in view, as a range of x and of y. */
struct TSegmentRange {
    std::uint32_t X0 = 1, X1 = 0, Y0 = 1, Y1 = 0; // inclusive; empty when X0 > X1
};

TSegmentRange SegmentsInView(const TMapContext &map)
{
    const TMapView &view = map.View;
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

/* The first of a list in reading order at or after segment at; posOf gives an entry's. */
template <class T, class TPosOf>
typename std::vector<T>::const_iterator FirstFrom(const std::vector<T> &list, TSegmentPos at,
                                                  TPosOf posOf)
{
    return std::lower_bound(list.begin(), list.end(), at, [&](const T &entry, TSegmentPos pos) {
        return ReadingOrder(posOf(entry), pos);
    });
}

TSegmentPos ChangeAt(const TSegmentChange &change)
{
    return change.At;
}

TSegmentPos Itself(const TSegmentPos &at)
{
    return at;
}

/* Calls visit(at) for each segment of a list in reading order that is in view. */
template <class T, class TPosOf, class TVisit>
void ForListedInView(const TMapContext &map, const std::vector<T> &list, TPosOf posOf, TVisit visit)
{
    const TSegmentRange range = SegmentsInView(map);
    if (range.X0 > range.X1)
        return;
    for (std::uint32_t y = range.Y1 + 1; y-- > range.Y0;)
        for (auto at = FirstFrom(list, {range.X0, y}, posOf);
             at != list.end() && posOf(*at).Y == y && posOf(*at).X <= range.X1; ++at)
            visit(posOf(*at));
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

void Waypoints(TPixels out, const TMapContext &map)
{
    static const TPixel colours[4] = {Red, Lime, Blue, Yellow};
    const TSegmentRange range = SegmentsInView(map);
    for (std::uint32_t y = range.Y0; y <= range.Y1 && range.X0 <= range.X1; ++y)
        for (std::uint32_t x = range.X0; x <= range.X1; ++x) {
            const TWaypointRecord &record = map.Store.WaypointSegments[y][x];
            for (int k = 0; k < 4; ++k) {
                if (!record.WP[k].Present())
                    continue;
                const TSquare square =
                    SquareOfCells(map, std::int64_t(x) * 64 + record.WP[k].CellColumn(),
                                  std::int64_t(y) * 64 + record.WP[k].CellRow(), 1);
                FillP(out, map, square.Left, square.Top, square.Side, square.Side, colours[k]);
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
    for (std::uint32_t x = std::max(range.X0, 1u); x <= range.X1; ++x)
        FillP(out, map, std::int64_t(x) * k, 0, 1, map.Side, GridLine);
    for (std::uint32_t y = range.Y0; y <= range.Y1; ++y)
        if (y + 1 < map.Count)
            FillP(out, map, 0, std::int64_t(map.Count - 1 - y) * k, map.Side, 1, GridLine);
}

} // namespace

void DrawMapLayers(TPixels out, const TMapContext &map, const TMapLayers &layers)
{
    const int e = map.View.Exponent;
    const std::int64_t k = SegmentPixels(map);
    const bool changes = layers.Base && layers.Changed && !layers.Changed->empty();
    if (changes)
        ForListedInView(map, *layers.Changed, ChangeAt, [&](TSegmentPos at) {
            if (k < 4) { // too small for an outline: the whole square
                const TSquare square = SquareOfSegment(map, at);
                FillP(out, map, square.Left, square.Top, square.Side, square.Side, Magenta);
            } else if (const TChangeBase::TRecords *was = layers.Base->Held(at.X, at.Y)) {
                ChangedCells(out, map, *was, at, layers.Info);
            }
        });
    if (layers.Waypoints && e >= 1)
        Waypoints(out, map);
    if (layers.Grid && k >= 16)
        Grid(out, map);
    if (changes && k >= 4)
        ForListedInView(map, *layers.Changed, ChangeAt, [&](TSegmentPos at) {
            Outline(out, map, SquareOfSegment(map, at), Magenta);
        });
    if (layers.Found)
        ForListedInView(map, *layers.Found, Itself, [&](TSegmentPos at) {
            const TSquare square = SquareOfSegment(map, at);
            if (k >= 4)
                Outline(out, map, square, FoundMark);
            else // too small for an outline: the whole square
                FillP(out, map, square.Left, square.Top, square.Side, square.Side, FoundMark);
        });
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
