#pragma once

#include "MapKernels.h"
#include "MapStore.h"
#include "Memory.h"

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

/*
 * What the map needs to draw a view from 8 cells a pixel out without reading the cells it
 * covers: the level as it looks at each of those scales, with either base. A pixel of the
 * segment map is its grey level, a byte; one of the info map its value, two bits. Made once
 * per load from the store, counting each block's set cells and info cells of each value and
 * turning them into greys and majorities as the drawing would; rows run from the top of the
 * level (its last row of cells) down, as the map's picture does. The scales after each
 * other take a quarter of the memory before, so the whole is 85⅓ bytes a segment for the
 * greys, 21⅓ for the info values and 8 for each segment's totals: under 7.5 % of the store.
 * From a segment a pixel out, the waypoints' marks as the map draws them, a byte a pixel:
 * 1⅓ bytes a segment more.
 */
namespace Views {

/* A waypoint's place in reading order, counted from 1 (0: none), its k in the low two bits
 * less one. A level the store can hold has few enough segments for 32 bits. */
using TWaypointRank = std::uint32_t;
static_assert(MaxStoreBytes / StoreBytesPerSegment * 4 + 4 <= UINT32_MAX);

/** The rank of the last waypoint present in each of count records of a row from the one
 *  whose waypoint 1 would rank first + 1, 0 where none is. */
void LastWaypoints(TWaypointRank *out, const TWaypointRecord *records, std::int64_t count,
                   TWaypointRank first);

/*
 * Zeroed memory for counts, as the store's grids have it: mapped afresh in huge pages where
 * large, so that making the counts takes a few faults, not one every 4 KiB. Move-only.
 */
template <class T>
class TZeroed {
public:
    TZeroed() = default;
    TZeroed(TZeroed &&other) noexcept { *this = std::move(other); }
    TZeroed &operator=(TZeroed &&other) noexcept
    {
        std::swap(Items, other.Items);
        std::swap(Count, other.Count);
        other.Release();
        return *this;
    }
    ~TZeroed() { Release(); }

    /** count zeroes; raises std::bad_alloc where the memory cannot be had. */
    void assign(std::size_t count, T)
    {
        Release();
        if (count == 0)
            return;
        if (count > SIZE_MAX / sizeof(T)
            || !(Items = static_cast<T *>(AllocateZeroed(count * sizeof(T)))))
            throw std::bad_alloc();
        Count = count;
    }
    std::size_t size() const { return Count; }
    bool empty() const { return Count == 0; }
    T *data() { return Items; }
    const T *data() const { return Items; }
    T &operator[](std::size_t i) { return Items[i]; }
    const T &operator[](std::size_t i) const { return Items[i]; }

private:
    void Release() noexcept
    {
        if (Items)
            FreeZeroed(Items, Count * sizeof(T));
        Items = nullptr;
        Count = 0;
    }

    T *Items = nullptr;
    std::size_t Count = 0;
};

class TMapCounts {
public:
    /**
     * Counts the store's level with variant's kernels, on every core. Left empty, and false
     * returned, where the memory cannot be had: the map then counts the cells as it draws.
     */
    bool Build(const TMapStore &store,
               const MapKernels::TVariant &variant = MapKernels::Dispatched());

    /*
     * Build in steps, for counting rows as a load reads them: Start sizes the counts for n
     * segments a side (false, and left empty, where the memory cannot be had), CountRow
     * counts row y of segments or of info cells (any order, each once), and Finish makes
     * the largest blocks from those.
     */
    bool Start(std::uint32_t n, const MapKernels::TVariant &variant = MapKernels::Dispatched());
    void CountRow(std::uint32_t y, const TSegmentBits *row);
    void CountRow(std::uint32_t y, const TInfoCells *row);
    void Finish();
    void Clear();

    bool Empty() const { return Count == 0; }
    /** Segments a side of the level counted. */
    std::uint32_t SegmentCount() const { return Count; }
    /** The memory held once finished. */
    std::uint64_t Bytes() const;

    /** Row rowFromTop of P at 2^k cells a pixel (k from 3 to the level's smallest scale): a
     *  grey level a pixel. */
    const std::uint8_t *GreyRow(int k, std::uint64_t rowFromTop) const
    {
        const TPlane &plane = Greys[std::size_t(k - FirstExponent)];
        return plane.Bytes.data() + rowFromTop * plane.RowBytes;
    }
    /**
     * Makes the waypoints' marks of the scales from a segment a pixel out from store's
     * records, once the cells are counted; false, and none made, where memory runs short
     * (the map then reads the records as it draws).
     */
    bool MarkWaypoints(const TMapStore &store);
    /** Row rowFromTop of the waypoints' marks at 2^k cells a pixel (k from 6): a byte a
     *  pixel, 0 where the base shows, 1 where a ring's black is, 2 + j where the marker of
     *  waypoint j + 1 is; null where they were not made. */
    const std::uint8_t *MarkRow(int k, std::uint64_t rowFromTop) const
    {
        const std::size_t i = std::size_t(k - SegmentExponent);
        if (k < SegmentExponent || i >= Marks.size())
            return nullptr;
        return Marks[i].Bytes.data() + rowFromTop * Marks[i].RowBytes;
    }

    /** The same row of the info map: each pixel's value, four a byte from the low bits. */
    const std::uint8_t *InfoRow(int k, std::uint64_t rowFromTop) const
    {
        const TPlane &plane = Info[std::size_t(k - FirstExponent)];
        return plane.Bytes.data() + rowFromTop * plane.RowBytes;
    }

private:
    /* The finest blocks kept: 8 cells a side. */
    static constexpr int FirstExponent = 3;
    /* The blocks as large as a segment: the last made row by row. */
    static constexpr int SegmentExponent = 6;
    /* The largest: the scale of 4,096 cells a pixel. */
    static constexpr int LargestBlockExponent = 12;

    /* A scale's picture of the level, rows from the top. */
    struct TPlane {
        TZeroed<std::uint8_t> Bytes;
        std::uint64_t RowBytes = 0;
    };
    bool Allocate(std::uint32_t n);
    static std::uint8_t *RowOf(std::vector<TPlane> &planes, int k, std::uint64_t rowFromTop);
    /* Where row y of segments' counts go. */
    MapKernels::TCountRows RowsOf(std::vector<TPlane> &planes, std::uint32_t y,
                                  std::uint16_t *totals);

    std::uint32_t Count = 0;
    const MapKernels::TKernels *Kernels = nullptr;
    std::vector<TPlane> Greys, Info; // from 2^3 cells a pixel on
    std::vector<TPlane> Marks; // from 2^6 cells a pixel on
    /* Each segment's set cells and info cells of values 1 to 3, row by row from y = 0: what
     * Finish makes the scales beyond a segment a pixel from. */
    TZeroed<std::uint16_t> SegmentSets;
    TZeroed<std::uint16_t> SegmentInfo;
};

} // namespace Views
