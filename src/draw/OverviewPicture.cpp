#include "OverviewPicture.h"

#include "Views.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace Views {

namespace {

/* Squares of k ≥ 64 pixels: each cell is a square of q = k / 64 pixels. */
void DrawCells(const TMapStore &store, TPixels image, int k)
{
    const std::uint32_t n = store.SegmentCount;
    const int q = k / 64;
    for (std::uint32_t y = 0; y < n; ++y)
        for (std::uint32_t x = 0; x < n; ++x) {
            const TSegmentBits &bits = store.Segments[y][x];
            const int left = int(x) * k, top = int(n - 1 - y) * k;
            for (int r = 0; r < 64; ++r) {
                const int first = top + (63 - r) * q;
                TPixel *line = image.Row(first) + left;
                for (int c = 0; c < 64; ++c)
                    std::fill(line + c * q, line + (c + 1) * q,
                              SegmentBit(bits, unsigned(r), unsigned(c)) ? White : Black);
                for (int i = 1; i < q; ++i)
                    std::memcpy(image.Row(first + i) + left, line, std::size_t(k) * sizeof(TPixel));
            }
        }
}

/*
 * Squares of k < 64 pixels: a pixel covers s × s cells, s = 64 / k, and is the grey of the
 * share that is set. The bits are counted a cell row at a time, a word per row; with the
 * processor's own count instruction this runs at the speed of reading the grid.
 */
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("popcnt", "default")))
#endif
void DrawGreys(const TMapStore &store, TPixels image, int k)
{
    const std::uint32_t n = store.SegmentCount;
    const int s = 64 / k;
    const unsigned cells = unsigned(s * s);
    const std::uint64_t mask = s == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << s) - 1;
    std::vector<TPixel> grey(cells + 1);
    for (unsigned set = 0; set <= cells; ++set) {
        const int level = int((255 * set + cells / 2) / cells);
        grey[set] = Rgb(unsigned(level), unsigned(level), unsigned(level));
    }
    std::vector<unsigned> counts(std::size_t(k), 0);
    for (std::uint32_t y = 0; y < n; ++y) {
        const int top = int(n - 1 - y) * k;
        if (k == 1) { // a pixel a segment, the most common case for a large level
            TPixel *line = image.Row(top);
            for (std::uint32_t x = 0; x < n; ++x) {
                const TSegmentBits &bits = store.Segments[y][x];
                unsigned set = 0;
                for (int r = 0; r < 64; ++r)
                    set += unsigned(std::popcount(SegmentRowWord(bits, unsigned(r))));
                line[x] = grey[set];
            }
            continue;
        }
        for (std::uint32_t x = 0; x < n; ++x) {
            const TSegmentBits &bits = store.Segments[y][x];
            for (int j = 0; j < k; ++j) { // pixel rows of the square, from its top
                std::fill(counts.begin(), counts.end(), 0u);
                for (int r = 63 - j * s; r > 63 - (j + 1) * s; --r) {
                    const std::uint64_t row = SegmentRowWord(bits, unsigned(r));
                    for (int i = 0; i < k; ++i)
                        counts[std::size_t(i)] += unsigned(std::popcount((row >> (i * s)) & mask));
                }
                TPixel *line = image.Row(top + j) + std::size_t(x) * k;
                for (int i = 0; i < k; ++i)
                    line[i] = grey[counts[std::size_t(i)]];
            }
        }
    }
}

} // namespace

int OverviewSegmentSide(std::uint32_t count)
{
    return count == 0
        ? OverviewFullSide
        : std::max(1, OverviewFullSide / int(std::min<std::uint32_t>(count, OverviewFullSide)));
}

TPicture OverviewPicture(const TMapStore &store)
{
    const std::uint32_t n = store.SegmentCount;
    if (n == 0 || store.Segments.Rows() != n)
        return {};
    const int k = OverviewSegmentSide(n);
    TPicture picture(int(n) * k, int(n) * k);
    if (picture.Empty())
        return picture;
    if (k >= 64)
        DrawCells(store, picture.Pixels(), k);
    else
        DrawGreys(store, picture.Pixels(), k);
    return picture;
}

void MarkChangedSegments(TPixels picture, std::uint32_t count,
                         const std::vector<TSegmentPos> &segments)
{
    const int k = OverviewSegmentSide(count);
    if (!picture.Data || picture.Width != int(count) * k || picture.Height != int(count) * k)
        return;
    for (const TSegmentPos at : segments) {
        if (at.X >= count || at.Y >= count)
            continue;
        const int left = int(at.X) * k, top = int(count - 1 - at.Y) * k;
        for (int py = top; py < top + k; ++py) {
            TPixel *line = picture.Row(py);
            if (k < 4 || py == top || py == top + k - 1) {
                std::fill_n(line + left, k, Magenta);
            } else {
                line[left] = Magenta;
                line[left + k - 1] = Magenta;
            }
        }
    }
}

} // namespace Views
