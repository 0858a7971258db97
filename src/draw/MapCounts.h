#pragma once

#include "MapStore.h"

#include <cstdint>
#include <vector>

/*
 * What the map needs to draw a zoomed-out view without reading every cell it covers: the
 * number of set cells in square blocks of the level, and each segment's number of info
 * cells of each value. Made once per load from the store; rows run from the top of the
 * level (its last row of cells) down, as the map's picture does.
 *
 * Blocks are 8, 32, 128 … cells a side, a factor of four apart; the scales between are the
 * sum of 2 × 2 blocks of the finer one. Counts take the smallest type that holds them, so
 * the whole is under 5 % of the store: 64 bytes a segment for the 8 × 8 blocks, 8 for the
 * 32 × 32 ones, 4 for the info counts (made only once the info map is drawn from a segment
 * a pixel out) and well under one for the rest.
 */
namespace Views {

class TMapCounts {
public:
    /** The cells a side of the finest blocks. */
    static constexpr int FinestBlock = 8;

    /**
     * Counts the store's level, on every core. Left empty, and false returned, where the
     * memory cannot be had: the map then counts the cells as it draws.
     */
    bool Build(const TMapStore &store);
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
    /** Blocks a side at level L. */
    std::uint64_t BlocksASide(int level) const;
    /** The set cells of block (column, row from the top) at level L. */
    std::uint32_t Set(int level, std::uint64_t column, std::uint64_t rowFromTop) const;
    /** A row of level L's counts, from the top, BlocksASide(L) of them, in whichever of the
     *  three types the level keeps; the other two pointers are null. */
    struct TRow {
        const std::uint8_t *Bytes = nullptr;
        const std::uint16_t *Narrow = nullptr;
        const std::uint32_t *Wide = nullptr;
    };
    TRow Row(int level, std::uint64_t rowFromTop) const;

    /** The info cells of value 0 … 3 in segment (x, y); needs BuildInfo. */
    void InfoCounts(std::uint32_t x, std::uint32_t y, std::uint32_t counts[4]) const;

private:
    /* One level of counts beyond the finest, in 16 or 32 bits as its blocks need. */
    struct TLevel {
        std::vector<std::uint16_t> Narrow;
        std::vector<std::uint32_t> Wide;
        std::uint64_t Side = 0;
    };

    std::uint32_t Count = 0;
    std::vector<std::uint8_t> Finest; // 8 × 8 blocks: at most 64, a byte each
    std::vector<TLevel> Sets; // index 0 stands for Finest and holds only its side
    /* Per segment, row by row from y = 0: values 1, 2 and 3 in 10 bits each; a segment
     * with all 1,024 of one value has 1023 in all three and the value in the top bits. */
    std::vector<std::uint32_t> Info;
};

} // namespace Views
