#include "MapCounts.h"

#include "InStretches.h"

#include <new>

namespace Views {

namespace {

/* Adds each 2 × 2 of a grid of rows × columns sums into the grid half as large. */
void Halve(const std::vector<std::uint32_t> &from, std::vector<std::uint32_t> &to, std::size_t rows,
           std::size_t columns)
{
    const std::size_t across = columns / 2;
    to.resize(rows / 2 * across);
    for (std::size_t r = 0; r < rows / 2; ++r)
        for (std::size_t c = 0; c < across; ++c) {
            const std::uint32_t *lower = from.data() + 2 * r * columns + 2 * c;
            to[r * across + c] = lower[0] + lower[1] + lower[columns] + lower[columns + 1];
        }
}

/* Info values four a byte, from the low bits; every byte of the row written. */
void Pack(const std::vector<std::uint8_t> &values, std::size_t count, std::uint8_t *to)
{
    for (std::size_t i = 0; i < count; i += 4) {
        std::uint8_t byte = 0;
        for (std::size_t j = 0; j < 4 && i + j < count; ++j)
            byte = std::uint8_t(byte | values[i + j] << (2 * j));
        to[i / 4] = byte;
    }
}

} // namespace

bool TMapCounts::Allocate(std::uint32_t n)
{
    const std::uint64_t cells = std::uint64_t(n) * 64;
    try {
        for (int k = FirstExponent; k <= LargestBlockExponent && std::uint64_t(1) << k <= cells;
             ++k) {
            const std::uint64_t side = cells >> k;
            TPlane &grey = Greys.emplace_back();
            grey.RowBytes = side;
            grey.Bytes.assign(side * side, 0);
            TPlane &info = Info.emplace_back();
            info.RowBytes = (side + 3) / 4;
            info.Bytes.assign(side * info.RowBytes, 0);
        }
        SegmentSets.assign(std::size_t(n) * n, 0);
        SegmentInfo.assign(3 * std::size_t(n) * n, 0);
    } catch (const std::bad_alloc &) {
        Clear();
        return false;
    }
    return true;
}

bool TMapCounts::Start(std::uint32_t n, const MapKernels::TVariant &variant)
{
    Kernels = variant.Kernels;
    if (n != 0 && n == Count) {
        // The same size again: every count is written anew, into the memory the last ones
        // had, which costs no fresh pages.
        return true;
    }
    Clear();
    Kernels = variant.Kernels;
    if (n == 0 || !Allocate(n))
        return false;
    Count = n;
    return true;
}

std::uint8_t *TMapCounts::RowOf(std::vector<TPlane> &planes, int k, std::uint64_t rowFromTop)
{
    TPlane &plane = planes[std::size_t(k - FirstExponent)];
    return plane.Bytes.data() + rowFromTop * plane.RowBytes;
}

MapKernels::TCountRows TMapCounts::RowsOf(std::vector<TPlane> &planes, std::uint32_t y,
                                          std::uint16_t *totals)
{
    MapKernels::TCountRows rows{};
    for (int k = FirstExponent; k <= SegmentExponent; ++k) {
        const std::uint64_t across = 64 >> k; // rows of P a row of segments makes
        for (std::uint64_t r = 0; r < across; ++r)
            rows.Rows[k - FirstExponent][r] = RowOf(planes, k, across * (Count - 1 - y) + r);
    }
    rows.Totals = totals;
    return rows;
}

void TMapCounts::CountRow(std::uint32_t y, const TSegmentBits *row)
{
    Kernels->CountSets(row, Count, RowsOf(Greys, y, SegmentSets.data() + std::size_t(y) * Count));
}

void TMapCounts::CountRow(std::uint32_t y, const TInfoCells *row)
{
    Kernels->CountInfo(row, Count,
                       RowsOf(Info, y, SegmentInfo.data() + 3 * std::size_t(y) * Count));
}

void TMapCounts::Finish()
{
    // The scales beyond a segment a pixel, each from 2 × 2 blocks of the one before; the
    // sums' rows from the bottom.
    const std::size_t n = Count;
    std::vector<std::uint32_t> sets(SegmentSets.data(), SegmentSets.data() + n * n), held[3],
        halves;
    for (std::size_t v = 0; v < 3; ++v) {
        held[v].resize(n * n);
        for (std::size_t i = 0; i < n * n; ++i)
            held[v][i] = SegmentInfo[3 * i + v];
    }
    std::vector<std::uint8_t> values;
    std::size_t side = n / 2;
    for (int k = SegmentExponent + 1; k < FirstExponent + int(Greys.size()); ++k, side /= 2) {
        Halve(sets, halves, 2 * side, 2 * side);
        sets.swap(halves);
        for (std::vector<std::uint32_t> &each : held) {
            Halve(each, halves, 2 * side, 2 * side);
            each.swap(halves);
        }
        values.resize(side);
        for (std::size_t r = 0; r < side; ++r) {
            const std::size_t at = r * side;
            Kernels->GreyLevels(RowOf(Greys, k, side - 1 - r), sets.data() + at, side, k);
            Kernels->Majorities(values.data(), held[0].data() + at, held[1].data() + at,
                                held[2].data() + at, side, 1u << (2 * k - 2));
            Pack(values, side, RowOf(Info, k, side - 1 - r));
        }
    }
}

bool TMapCounts::Build(const TMapStore &store, const MapKernels::TVariant &variant)
{
    const std::uint32_t n = store.SegmentCount;
    if (store.Segments.Rows() != n || store.InfoSegments.Rows() != n) {
        Clear();
        return false;
    }
    if (!Start(n, variant))
        return false;
    InStretches(n, [&](std::uint32_t first, std::uint32_t end) {
        for (std::uint32_t y = first; y < end; ++y) {
            CountRow(y, store.Segments[y]);
            CountRow(y, store.InfoSegments[y]);
        }
        return std::size_t(0);
    });
    try {
        Finish();
    } catch (const std::bad_alloc &) {
        Clear();
        return false;
    }
    return true;
}

void TMapCounts::Clear()
{
    Count = 0;
    Greys.clear();
    Info.clear();
    SegmentSets = {};
    SegmentInfo = {};
}

std::uint64_t TMapCounts::Bytes() const
{
    std::uint64_t bytes = (SegmentSets.size() + SegmentInfo.size()) * sizeof(std::uint16_t);
    for (const std::vector<TPlane> *planes : {&Greys, &Info})
        for (const TPlane &plane : *planes)
            bytes += plane.Bytes.size();
    return bytes;
}

} // namespace Views
