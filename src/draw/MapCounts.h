#pragma once

#include "MapStore.h"
#include "Memory.h"

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

/*
 * What the map needs to draw a zoomed-out view without reading every cell it covers: the
 * number of set cells in square blocks of the level, and each segment's number of info
 * cells of each value. Made once per load from the store; rows run from the top of the
 * level (its last row of cells) down, as the map's picture does.
 *
 * Blocks are 8, 32, 128 … cells a side, a factor of four apart; the scales between are the
 * sum of 2 × 2 blocks of the finer one, but for a segment a pixel, whose greys are kept. Counts
 * take the smallest type that holds them, so the whole is under 5 % of the store: 64 bytes a
 * segment for the 8 × 8 blocks, 8 for the 32 × 32 ones, 4 for the info counts (made only once the
 * info map is drawn from a segment a pixel out) and well under one for the rest.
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
    /** The cells a side of the finest blocks. */
    static constexpr int FinestBlock = 8;

    /**
     * Counts the store's level, on every core. Left empty, and false returned, where the
     * memory cannot be had: the map then counts the cells as it draws.
     */
    bool Build(const TMapStore &store);

    /*
     * Build in steps, for counting rows as a load reads them: Start sizes the counts for n
     * segments a side (false, and left empty, where the memory cannot be had), CountRow
     * counts segment row y (any order, each once), and Finish makes what is made from those.
     */
    bool Start(std::uint32_t n);
    void CountRow(std::uint32_t y, const TSegmentBits *row);
    void Finish();
    /**
     * Counts the info cells of each value in every segment, once after Build, for the info
     * map from a segment a pixel on: a third of the work of counting, and not needed until
     * the info map is drawn that far out. False where the memory cannot be had.
     */
    bool BuildInfo(const TMapStore &store);
    bool HasInfo() const { return Count != 0 && !Info.empty(); }
    void Clear();

    bool Empty() const { return Count == 0; }
    /** Segments a side of the level counted. */
    std::uint32_t SegmentCount() const { return Count; }
    /** The memory held. */
    std::uint64_t Bytes() const;

    /**
     * Levels of blocks: level L has blocks of 8 · 4^L cells a side; it exists while a
     * block is no larger than the level.
     */
    int Levels() const { return int(Sets.size()); }
    /** A row of level L's counts, from the top, 64n / (8 · 4^L) of them, in whichever of the
     *  three types the level keeps; the other two pointers are null. */
    struct TRow {
        const std::uint8_t *Bytes = nullptr;
        const std::uint16_t *Narrow = nullptr;
        const std::uint32_t *Wide = nullptr;
    };
    TRow Row(int level, std::uint64_t rowFromTop) const;
    /** Rows (and blocks a row) of level L. */
    std::uint64_t RowCount(int level) const { return Sets[std::size_t(level)].Side; }

    /** Row rowFromTop of each segment's grey at 64 cells a pixel (a segment a pixel), a byte
     *  a segment; null where there are none. */
    const std::uint8_t *SegmentGreyRow(std::uint64_t rowFromTop) const
    {
        return SegmentGreys.empty() ? nullptr : SegmentGreys.data() + rowFromTop * Count;
    }

    /** The info cells of value 0 … 3 in segment (x, y); needs BuildInfo. */
    void InfoCounts(std::uint32_t x, std::uint32_t y, std::uint32_t counts[4]) const;

private:
    /* Memory for the counts of a level of n segments a side; false where there is none. */
    bool Allocate(std::uint32_t n);

    /* One level of counts beyond the finest, in 16 or 32 bits as its blocks need. */
    struct TLevel {
        TZeroed<std::uint16_t> Narrow;
        TZeroed<std::uint32_t> Wide;
        std::uint64_t Side = 0;
    };

    std::uint32_t Count = 0;
    TZeroed<std::uint8_t> Finest; // 8 × 8 blocks: at most 64, a byte each
    std::vector<TLevel> Sets; // index 0 stands for Finest and holds only its side
    /* A segment a pixel is the view the 2 × 2 blocks of 32 cells would make slowest: its
     * greys, a byte a segment, read as they are. */
    TZeroed<std::uint8_t> SegmentGreys;
    /* Per segment, row by row from y = 0: values 1, 2 and 3 in 10 bits each; a segment
     * with all 1,024 of one value has 1023 in all three and the value in the top bits. */
    TZeroed<std::uint32_t> Info;
};

} // namespace Views
