#pragma once

#include "Level.h"
#include "MapStore.h"

#include <cstdint>
#include <string>
#include <vector>

/*
 * What changed between two versions of a level, cell by cell: set and cleared cells, info
 * cells of another value, waypoints that moved, records whose bytes differ. Segments are
 * compared with memcmp first; cells are counted only where the bytes differ.
 */

/** How one segment differs from the same segment of the base. */
struct TSegmentChange {
    TSegmentPos At;
    /** Cells set in the level and clear in the base. */
    std::uint32_t Added = 0;
    /** Cells clear in the level and set in the base. */
    std::uint32_t Removed = 0;
    /** Info cells whose value differs. */
    std::uint32_t Info = 0;
    /** Bit k - 1 set when waypoint k (1 to 4) is at another cell, present or not. */
    std::uint8_t Waypoints = 0;
    /** Whether any of the 16 waypoint bytes differ. */
    bool Record = false;

    bool Changed() const { return Added || Removed || Info || Waypoints || Record; }
    bool operator==(const TSegmentChange &) const = default;
};

/** Compares one segment's records: the base's, then the level's. */
TSegmentChange CompareSegment(const TSegmentBits &baseBits, const TWaypointRecord &baseRecord,
                              const TInfoCells &baseInfo, const TSegmentBits &bits,
                              const TWaypointRecord &record, const TInfoCells &info);

/** Everything that changed between two levels. */
struct TComparison {
    /** Levels of different sizes are different in size and nothing more. */
    bool SameSize = true;
    std::uint32_t BaseCount = 0;
    std::uint32_t Count = 0;
    /** The changed segments in reading order: top row first, left to right. */
    std::vector<TSegmentChange> Changes;

    bool Same() const { return SameSize && Changes.empty(); }
    std::uint64_t Added() const;
    std::uint64_t Removed() const;
    std::uint64_t Info() const;
    /** Segments whose waypoint record's bytes differ. */
    std::uint64_t Records() const;
};

/**
 * The comparison in one line: "N segments changed: A cells set, R cells cleared, I info
 * cells, W waypoint records", "No changes", or for levels of different sizes "Different in
 * size: the base is … segments, the level …".
 */
std::string SummaryText(const TComparison &comparison);

/** Compares the whole of two complete stores. */
TComparison CompareLevels(const TMapStore &base, const TMapStore &level);

/** Whether a comes before b in reading order: the higher row first, then the left. */
constexpr bool ReadingOrder(TSegmentPos a, TSegmentPos b)
{
    return a.Y != b.Y ? a.Y > b.Y : a.X < b.X;
}
