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
 */
namespace Views {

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
    /* Each segment's set cells and info cells of values 1 to 3, row by row from y = 0: what
     * Finish makes the scales beyond a segment a pixel from. */
    TZeroed<std::uint16_t> SegmentSets;
    TZeroed<std::uint16_t> SegmentInfo;
};

} // namespace Views
