#pragma once

#include <algorithm>
#include <optional>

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

/* Each adds to change what differs between one record of the base and the level's. */
void CompareBits(const TSegmentBits &base, const TSegmentBits &bits, TSegmentChange &change);
void CompareRecord(const TWaypointRecord &base, const TWaypointRecord &record,
                   TSegmentChange &change);
void CompareInfo(const TInfoCells &base, const TInfoCells &info, TSegmentChange &change);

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
    bool operator==(const TComparison &) const = default;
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

/** The waypoints k of a change's Waypoints, as the lists show them: "1, 3"; empty for none. */
std::string MovedWaypointsText(std::uint8_t waypoints);

/** Compares the whole of two complete stores. */
TComparison CompareLevels(const TMapStore &base, const TMapStore &level);

/** Whether a comes before b in reading order: the higher row first, then the left. */
constexpr bool ReadingOrder(TSegmentPos a, TSegmentPos b)
{
    return a.Y != b.Y ? a.Y > b.Y : a.X < b.X;
}

/** The first of a list in reading order at or after segment at; posOf gives an entry's. */
template <class T, class TPosOf>
typename std::vector<T>::const_iterator FirstFrom(const std::vector<T> &list, TSegmentPos at,
                                                  TPosOf posOf)
{
    return std::lower_bound(list.begin(), list.end(), at, [&](const T &entry, TSegmentPos pos) {
        return ReadingOrder(posOf(entry), pos);
    });
}

/** The one after (or before) from in a list in reading order, round the end; none where the
 *  list is empty. posOf gives an entry's segment. */
template <class T, class TPosOf>
std::optional<TSegmentPos> NextInReadingOrder(const std::vector<T> &list, TSegmentPos from,
                                              bool forward, TPosOf posOf)
{
    if (list.empty())
        return std::nullopt;
    if (forward) {
        // The first that comes after from; past the last, the first.
        const auto after = std::find_if(list.begin(), list.end(), [&](const T &entry) {
            return ReadingOrder(from, posOf(entry));
        });
        return posOf(after != list.end() ? *after : list.front());
    }
    const auto first =
        std::lower_bound(list.begin(), list.end(), from, [&](const T &entry, TSegmentPos at) {
            return ReadingOrder(posOf(entry), at);
        });
    return posOf(first != list.begin() ? *std::prev(first) : list.back());
}

/**
 * Compares a level with a complete base as the level's files are read, each row while it is
 * still in the cache: shown to a load of level, whose records need not be kept at all.
 * Levels of different sizes are only that.
 */
class TLevelComparer final : public TRowVisitor {
public:
    /** level is the store being loaded; its count is read as the rows come. */
    TLevelComparer(const TMapStore &base, const TMapStore &level);

    void Row(std::uint32_t y, const TSegmentBits *row) override;
    void Row(std::uint32_t y, const TWaypointRecord *row) override;
    void Row(std::uint32_t y, const TInfoCells *row) override;

    /** What changed, once the load has read all three files. */
    TComparison Result() const;

private:
    bool Comparable() const;
    template <class T, class F>
    void CompareRow(std::uint32_t y, const T *row, const TGrid<T> &base, F compare);

    const TMapStore &Base;
    const TMapStore &Level;
    /* For each row, its changes so far, left to right. */
    std::vector<std::vector<TSegmentChange>> Rows;
};
