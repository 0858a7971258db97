/*
 * Works out scales, views and coordinates for the zooming map and starts its drawing. Scales are
 * handled as exponents of two, and conversions between level cells and picture pixels go through
 * MapScaled, which rounds down in both directions. Level rows count from the bottom and picture
 * rows from the top, so y is turned over on the way in and out. DrawMap checks its input first,
 * then draws the base picture and the layers over it.
 */
#include "MapPicture.h"

#include "MapDraw.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <stdexcept>

namespace Views {

namespace {

/* log2 of a segment count, which the file format makes a power of two. */
int CountExponent(std::uint32_t count)
{
    // A count of 512 has a bit width of 10 and gives 9; 0 would give −1 and is taken as 0 instead.
    return count == 0 ? 0 : std::bit_width(count) - 1;
}

} // namespace

int MapSmallestExponentFor(std::uint32_t count)
{
    // 64n · 2^e ≥ 1 pixel.
    return std::max(MapSmallestExponent, -(6 + CountExponent(count)));
}

int OverviewExponent(std::uint32_t count)
{
    // 512 pixels for 64n cells is 2^(3 − log2 n); one pixel a segment is 2^−6.
    return std::max(3 - CountExponent(count), -6);
}

int FittingExponent(std::uint32_t count, int width, int height)
{
    const std::int64_t room = std::min(width, height);
    // Goes down from the largest scale and stops short of the smallest, which is returned untested
    // even where it does not fit. One segment in 300 × 400 pixels: sides of 1,024 and 512 are too
    // large, 256 fits, so the result is 2.
    for (int e = MapLargestExponent; e > MapSmallestExponentFor(count); --e)
        if (MapSide(count, e) <= room)
            return e;
    return MapSmallestExponentFor(count);
}

std::int64_t MapSide(std::uint32_t count, int exponent)
{
    return MapScaled(std::int64_t(count) * 64, exponent);
}

std::optional<int> ParseMapScale(const std::string &text)
{
    const bool fraction = text.rfind("1/", 0) == 0;
    const std::string digits = fraction ? text.substr(2) : text;
    std::uint32_t value = 0;
    const char *end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    // The number must use up the whole text, so "8x" fails, and the single-bit test turns away 0
    // as well as 3. "1/8" leaves the value 8 with a bit width of 4, hence −3.
    if (digits.empty() || error != std::errc() || stop != end || !std::has_single_bit(value))
        return std::nullopt;
    const int exponent = (fraction ? -1 : 1) * (std::bit_width(value) - 1);
    if (exponent > MapLargestExponent || exponent < MapSmallestExponent)
        return std::nullopt;
    return exponent;
}

std::string MapScaleText(int exponent)
{
    return exponent >= 0 ? std::to_string(1 << exponent) : "1/" + std::to_string(1 << -exponent);
}

TMapView MapViewAt(std::uint32_t count, int exponent, std::int64_t x, std::int64_t y, int width,
                   int height)
{
    TMapView view;
    view.Exponent = exponent;
    view.Width = width;
    view.Height = height;
    view.Left = MapScaled(x, exponent) - width / 2;
    view.Top = MapScaled(std::int64_t(count) * 64 - y, exponent) - height / 2;
    return view;
}

TMapCell MapCellAt(std::uint32_t count, const TMapView &view, int vx, int vy)
{
    // A pixel of a zoomed-out view stands for the first cell it covers.
    const std::int64_t column = MapScaled(view.Left + vx, -view.Exponent);
    const std::int64_t fromTop = MapScaled(view.Top + vy, -view.Exponent);
    // The level's top line is 0 from the top and row 64n − 1. With n = 1, Top = 0 and 4 pixels a
    // cell, vy = 5 is 1 from the top and so row 62.
    return {column, std::int64_t(count) * 64 - 1 - fromTop};
}

TMapSquare MapSegmentSquare(std::uint32_t count, int exponent, TSegmentPos at)
{
    return {MapScaled(std::int64_t(at.X) * 64, exponent),
            MapScaled(std::int64_t(count - 1 - at.Y) * 64, exponent),
            std::max<std::int64_t>(MapScaled(64, exponent), 1)};
}

void DrawMap(TPixels out, const TMapStore &store, const TMapCounts *counts, const TMapView &view,
             const TMapLayers &layers, const MapKernels::TVariant &variant)
{
    const std::uint32_t n = store.SegmentCount;
    if (!out.Data || out.Width != view.Width || out.Height != view.Height || out.Stride < out.Width
        || view.Width <= 0 || view.Height <= 0)
        throw std::invalid_argument("DrawMap: the pixels are not the view's size");
    if (n == 0 || store.Segments.Rows() != n || store.WaypointSegments.Rows() != n
        || store.InfoSegments.Rows() != n)
        throw std::invalid_argument("DrawMap: no level");
    if (view.Exponent > MapLargestExponent || view.Exponent < MapSmallestExponentFor(n))
        throw std::invalid_argument("DrawMap: the level has no scale "
                                    + MapScaleText(view.Exponent));
    const TMapContext map{store,
                          counts && counts->SegmentCount() == n ? counts : nullptr,
                          *variant.Kernels,
                          view,
                          n,
                          MapSide(n, view.Exponent)};
    DrawMapBase(out, map, layers.Info);
    DrawMapLayers(out, map, layers);
}

} // namespace Views
