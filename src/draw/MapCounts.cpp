#include "MapCounts.h"

#include "InStretches.h"
#include "VectorClones.h"

#include <algorithm>
#include <bit>
#include <cstring>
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

/* The last waypoint present in a record, from 1; 0 where none is: where the processor keeps
 * the high byte first (little-endian ones take the branch-free way below). */
[[maybe_unused]] unsigned LastPresent(const TWaypointRecord &record)
{
    unsigned last = 0;
    for (unsigned k = 0; k < 4; ++k)
        last = record.WP[k].Present() ? k + 1 : last;
    return last;
}

/* The largest of each 2 × 2 of a side × side grid into the grid half as large. */
void HalveByMost(const std::vector<TWaypointRank> &from, std::vector<TWaypointRank> &to,
                 std::size_t side)
{
    const std::size_t half = side / 2;
    to.resize(half * half);
    for (std::size_t r = 0; r < half; ++r)
        for (std::size_t c = 0; c < half; ++c) {
            const TWaypointRank *upper = from.data() + 2 * r * side + 2 * c;
            to[r * half + c] =
                std::max(std::max(upper[0], upper[1]), std::max(upper[side], upper[side + 1]));
        }
}

/*
 * The marks of a side × side grid of pixels from the latest waypoint centred on each: a
 * pixel shows the latest marker centred at most one pixel from it, else black where a ring
 * centred two from it is. Across each row first, then down.
 */
void MarksOf(const std::vector<TWaypointRank> &latest, std::size_t side, std::uint8_t *out)
{
    const auto n = std::int64_t(side);
    std::vector<TWaypointRank> across3(side * side), across5(side * side);
    for (std::int64_t r = 0; r < n; ++r) {
        const TWaypointRank *row = latest.data() + r * n;
        for (std::int64_t c = 0; c < n; ++c) {
            TWaypointRank most = 0, any = 0;
            for (std::int64_t d = std::max<std::int64_t>(c - 2, 0); d <= std::min(c + 2, n - 1);
                 ++d) {
                any |= row[d];
                if (d >= c - 1 && d <= c + 1)
                    most = std::max(most, row[d]);
            }
            across3[std::size_t(r * n + c)] = most;
            across5[std::size_t(r * n + c)] = any;
        }
    }
    for (std::int64_t r = 0; r < n; ++r)
        for (std::int64_t c = 0; c < n; ++c) {
            TWaypointRank most = 0, any = 0;
            for (std::int64_t d = std::max<std::int64_t>(r - 2, 0); d <= std::min(r + 2, n - 1);
                 ++d) {
                any |= across5[std::size_t(d * n + c)];
                if (d >= r - 1 && d <= r + 1)
                    most = std::max(most, across3[std::size_t(d * n + c)]);
            }
            out[r * n + c] = most != 0 ? std::uint8_t(2 + ((most - 1) & 3)) : any != 0 ? 1 : 0;
        }
}

} // namespace

/* The million records of the whole level go through here, so the loop is one the compiler
 * runs a vector of records a step: where the processor keeps the low byte first, each
 * record is two numbers of 32 bits, waypoints 1 and 2 and waypoints 3 and 4, and the last
 * present is the highest waypoint's 16 bits not 0 in their low six bits each. */
CORVANE_VECTOR_CLONES
void LastWaypoints(TWaypointRank *__restrict out, const TWaypointRecord *__restrict records,
                   std::int64_t count, TWaypointRank first)
{
    if constexpr (std::endian::native == std::endian::little) {
        for (std::int64_t i = 0; i < count; ++i) {
            std::uint32_t low, high;
            std::memcpy(&low, records[i].WP, sizeof low);
            std::memcpy(&high, records[i].WP + 2, sizeof high);
            low &= 0x3F3F3F3Fu;
            high &= 0x3F3F3F3Fu;
            const TWaypointRank last = (high & 0xFFFF0000u) != 0 ? 4
                : (high & 0xFFFFu) != 0                          ? 3
                : (low & 0xFFFF0000u) != 0                       ? 2
                : low != 0                                       ? 1
                                                                 : 0;
            out[i] = last != 0 ? first + 4 * TWaypointRank(i) + last : 0;
        }
    } else {
        for (std::int64_t i = 0; i < count; ++i) {
            const unsigned last = LastPresent(records[i]);
            out[i] = last != 0 ? first + 4 * TWaypointRank(i) + last : 0;
        }
    }
}

bool TMapCounts::MarkWaypoints(const TMapStore &store)
{
    Marks.clear();
    const std::uint32_t n = Count;
    if (n == 0 || store.SegmentCount != n || store.WaypointSegments.Rows() != n)
        return false;
    try {
        // Each segment's latest waypoint, rows from the top as the planes have them: the
        // latest of a block of segments is the largest rank in it.
        std::vector<TWaypointRank> latest(std::size_t(n) * n), halves;
        for (std::uint32_t y = 0; y < n; ++y)
            LastWaypoints(latest.data() + std::size_t(n - 1 - y) * n, store.WaypointSegments[y], n,
                          (n - 1 - y) * n * 4);
        const std::uint64_t cells = std::uint64_t(n) * 64;
        std::size_t side = n;
        for (int k = SegmentExponent; k <= LargestBlockExponent && std::uint64_t(1) << k <= cells;
             ++k, side /= 2) {
            if (k > SegmentExponent) {
                HalveByMost(latest, halves, 2 * side);
                latest.swap(halves);
            }
            TPlane &plane = Marks.emplace_back();
            plane.RowBytes = side;
            plane.Bytes.assign(side * side, 0);
            MarksOf(latest, side, plane.Bytes.data());
        }
    } catch (const std::bad_alloc &) {
        Marks.clear();
        return false;
    }
    return true;
}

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
    MarkWaypoints(store);
    return true;
}

void TMapCounts::Clear()
{
    Count = 0;
    Greys.clear();
    Info.clear();
    Marks.clear();
    SegmentSets = {};
    SegmentInfo = {};
}

std::uint64_t TMapCounts::Bytes() const
{
    std::uint64_t bytes = (SegmentSets.size() + SegmentInfo.size()) * sizeof(std::uint16_t);
    for (const std::vector<TPlane> *planes : {&Greys, &Info, &Marks})
        for (const TPlane &plane : *planes)
            bytes += plane.Bytes.size();
    return bytes;
}

} // namespace Views
