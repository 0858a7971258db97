#pragma once

#include "Level.h"
#include "MapStore.h"
#include "ReachOptions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

/*
 * Whether a level works: which waypoints a unit can walk between, which stand on a blocked
 * cell, and which open cells no waypoint reaches. A cell is open where its bit is clear
 * (set with OpenSet); a move goes to the four neighbours inside the level, or the eight
 * with Diagonal. A region is a connected set of open cells; the main region the one with
 * the most waypoints, the first in reading order among equals.
 */

/** A region's size: its open cells and the waypoints on them. */
struct TRegionSize {
    std::uint64_t Cells = 0;
    std::uint64_t Waypoints = 0;
    bool operator==(const TRegionSize &) const = default;
};

/** A waypoint on a blocked cell, or on an open one outside the main region. */
struct TReachProblem {
    TSegmentPos Segment;
    unsigned K = 1; // 1 to 4
    std::int64_t CellX = 0, CellY = 0; // the level's cell: x from the left, y from the bottom
    bool Blocked = false;
    TRegionSize Region; // an apart waypoint's region
};

/**
 * Which open cells are unreached and which lie in a region apart (one that holds waypoints
 * but is not the main region), kept for the map where a reach was worked out with its
 * cells. A bit a cell would be a third of the store; instead a segment keeps the classes of
 * its edge cells, and its other cells are worked out again when asked: whatever a segment's
 * cells reach beyond it, they reach through its edge cells, and a region that touches no
 * edge lies wholly inside the segment. Blocks of 8 to 32 cells a side keep whether most of
 * their open cells are of each class, and a segment its open and apart cells: 96 bytes a
 * segment in all.
 */
class TReachCells {
public:
    /** Segment at's unreached and apart cells, a row a word from the bottom, bit c for
     *  column c. */
    void ClassesOf(const TMapStore &store, TSegmentPos at, std::uint64_t unreached[64],
                   std::uint64_t apart[64]) const;
    /** The blocks of g cells a side (8, 16 or 32) of segment at more than half of whose open
     *  cells are unreached, or in a region apart: bit by · 64 / g + bx for the block bx from
     *  the left, by from the bottom. */
    std::uint64_t UnreachedBlocks(TSegmentPos at, unsigned g) const;
    std::uint64_t ApartBlocks(TSegmentPos at, unsigned g) const;
    /** The open, unreached and apart cells of a block of 2^k segments a side. */
    struct TCounts {
        std::uint32_t Open = 0, Unreached = 0, Apart = 0;
    };
    /** Block (column, rowFromTop) of those of 2^k segments a side, counted from the level's
     *  left and top edges as a map's pixels are: both below n >> k. */
    const TCounts &BlockCounts(unsigned k, std::uint32_t column, std::uint32_t rowFromTop) const
    {
        return Blocks[k][std::size_t(rowFromTop) * (SegmentCount >> k) + column];
    }
    /** Segment at's open cells, and those in a region apart. */
    unsigned OpenIn(TSegmentPos at) const { return Unreached[Index(at)].Open; }
    unsigned ApartIn(TSegmentPos at) const { return Apart[Index(at)].Cells; }
    /** The memory it keeps. */
    std::uint64_t Bytes() const
    {
        std::uint64_t blocks = 0;
        for (const std::vector<TCounts> &level : Blocks)
            blocks += level.capacity() * sizeof(TCounts);
        return (Unreached ? 2 * std::uint64_t(SegmentCount) * SegmentCount * sizeof(TPart) : 0)
            + blocks;
    }

    /** What is kept of a segment for each class: its cells of the class, on each edge by
     *  column (bottom, top) or by row (left, right), and in all; in the unreached part also
     *  its open cells. */
    struct TPart {
        std::uint64_t Edge[4]; // bottom, top, left, right
        std::uint64_t Of8; // a bit a block of 8: 8 · by + bx
        std::uint16_t Of16; // 4 · by + bx
        std::uint8_t Of32; // 2 · by + bx
        std::uint16_t Cells;
        std::uint16_t Open;
    };

    std::uint32_t SegmentCount = 0;
    TReachOptions Options;
    // y · n + x. Each written a row of segments at a time, the apart part only once the cells
    // reached are let go as it is made: neither is touched ahead.
    std::unique_ptr<TPart[]> Unreached, Apart;
    /** For k from 0 while n >> k > 0, the blocks of 2^k segments a side, a row from the top at
     *  a time: what a map draws zoomed out reads one of them a pixel. */
    std::vector<std::vector<TCounts>> Blocks;
    /** The main region's first waypoint in reading order, where there is a main region:
     *  what tells it from the regions apart that lie inside one segment. */
    std::optional<TSegmentPos> MainSegment;
    unsigned MainColumn = 0, MainRow = 0;

private:
    std::size_t Index(TSegmentPos at) const { return std::size_t(at.Y) * SegmentCount + at.X; }
};

struct TReach {
    std::uint32_t SegmentCount = 0;
    TReachOptions Options;
    std::uint64_t Waypoints = 0; // present ones
    std::optional<TRegionSize> Main; // none where no waypoint stands on an open cell
    std::uint64_t Apart = 0, RegionsApart = 0, Blocked = 0;
    std::uint64_t UnreachedCells = 0, UnreachedSegments = 0;
    /** The blocked and apart waypoints in reading order: the top row of segments first, x
     *  ascending, then k. */
    std::vector<TReachProblem> Problems;

    /** Segment (x, y)'s open cells in no region that holds a waypoint, 0 to 4,096. */
    unsigned UnreachedIn(TSegmentPos at) const { return Unreached[Index(at)]; }
    /** Segment (x, y)'s blocked waypoints, 0 to 4. */
    unsigned BlockedIn(TSegmentPos at) const { return ProblemCounts[Index(at)] & 15u; }
    /** Segment (x, y)'s apart waypoints, 0 to 4. */
    unsigned ApartIn(TSegmentPos at) const { return ProblemCounts[Index(at)] >> 4; }
    /** Whether any waypoint is blocked or apart: what a check fails on. */
    bool Fails() const { return Blocked + Apart > 0; }
    /** The memory the per-segment counts keep. */
    std::uint64_t Bytes() const
    {
        return Unreached.capacity() * 2 + ProblemCounts.capacity() + (Cells ? Cells->Bytes() : 0);
    }

    std::vector<std::uint16_t> Unreached; // y · n + x
    std::vector<std::uint8_t> ProblemCounts; // blocked in the low four bits, apart in the high
    /** The classes of the cells, where they were asked for. */
    std::shared_ptr<const TReachCells> Cells;

private:
    std::size_t Index(TSegmentPos at) const { return std::size_t(at.Y) * SegmentCount + at.X; }
};

/**
 * The reach worked out a piece at a time, for a front end with one thread that must stay
 * responsive: each Step does a bounded share of the work. It reads the store throughout,
 * which must not change meanwhile. Throws std::bad_alloc where memory runs short.
 */
class TReachSteps {
public:
    /** With cells, the reach keeps its cells' classes too: a second flood of the main
     *  region, and 96 bytes a segment. */
    TReachSteps(const TMapStore &store, TReachOptions options, bool cells = false);
    ~TReachSteps();
    TReachSteps(const TReachSteps &) = delete;
    TReachSteps &operator=(const TReachSteps &) = delete;

    /** Works on for about that many visits of a segment; true once the reach is whole. */
    bool Step(std::uint64_t segments);
    /** How far the work is, from 0 to 1. */
    double Progress() const;
    /** The reach, once Step said it is whole. */
    TReach Take();

private:
    struct TState;
    std::unique_ptr<TState> State;
};

/** Told how far the work is, from 0 to 1; returns false to stop it. */
using TReachProgress = std::function<bool(double)>;

/**
 * The reach of the level in store: a flood from each waypoint not yet reached, a segment's
 * row at a time, then one pass counting the open cells left. While it works it holds a bit
 * for each cell the floods reached (a third of the store where they reach everywhere) and
 * 4 bytes a waypoint. Returns none where progress asked to stop. Throws std::bad_alloc
 * where memory runs short.
 */
std::optional<TReach> WorkOutReach(const TMapStore &store, TReachOptions options,
                                   const TReachProgress &progress = {}, bool cells = false);
