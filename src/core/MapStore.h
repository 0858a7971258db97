#pragma once

#include "SegUtils.h"

#include <cstdint>
#include <string>

/** Bytes the store takes per segment: the bits, the waypoint record and the info cells. */
constexpr std::uint64_t StoreBytesPerSegment =
    sizeof(TSegmentBits) + sizeof(TWaypointRecord) + sizeof(TInfoCells);

/** The fixed part of the ceiling on a level's store; see StoreLimitBytes. */
constexpr std::uint64_t MaxStoreBytes = std::uint64_t(4) << 30;

/** The ceiling in a browser: WebAssembly's 4 GiB of memory, less 1 GiB for the rest of the
 *  page (its code, the loaders' buffers, the pictures, a second level held beside). */
constexpr std::uint64_t WebStoreLimitBytes = std::uint64_t(3) << 30;

/** Everything known about the loaded level. */
struct TMapStore {
    TSegments Segments;
    TWaypointSegments WaypointSegments;
    TInfoSegments InfoSegments;
    std::uint32_t SegmentCount = 0;
    std::uint32_t InfoSegmentCount = 0;

    /**
     * Memory held by another store for as long as this one loads, counted against the same
     * ceiling: a reload keeps the level on view until the new one has been read whole.
     */
    std::uint64_t ReservedBytes = 0;

    /** Releases the three grids; the counts keep their values until the next load. */
    void Clear();
};

/**
 * The most memory a level's store may take: MaxStoreBytes, or half the machine's physical
 * memory when that is less (WebStoreLimitBytes in a browser), so that a level that fits the files
 * never pushes the machine into swapping or the out-of-memory killer.
 */
std::uint64_t StoreLimitBytes();

/** "N × N segments": how every message names a level's size. */
std::string LevelSizeText(std::uint32_t count);

/**
 * Raises the viewer's message where a count × count level's store would not fit the
 * ceiling beside reserved bytes held elsewhere; does nothing where it fits.
 */
void CheckStoreFits(std::uint32_t count, std::uint64_t reserved = 0);

/** Bytes the store of a count × count level takes; UINT64_MAX where that does not fit. */
std::uint64_t StoreBytes(std::uint32_t count);

/**
 * Shown each row of records as a load reads it, while the row is still in the cache, so
 * that comparing a level costs no pass of its own over a store. Rows come bottom first,
 * file by file; a row is n records, n being the store's SegmentCount.
 */
class TRowVisitor {
public:
    /** Told a segment map's segments a side once they are sized, before its first row. */
    virtual void Sized(std::uint32_t /*count*/) {}
    /** Told, by the one who made the load, that it failed: once this returns, the rows
     *  shown may be freed or written back. */
    virtual void Failed() {}
    virtual void Row(std::uint32_t y, const TSegmentBits *row) = 0;
    virtual void Row(std::uint32_t y, const TWaypointRecord *row) = 0;
    virtual void Row(std::uint32_t y, const TInfoCells *row) = 0;

protected:
    ~TRowVisitor() = default;
};

/** Where a load puts what it reads. */
struct TLoadSink {
    /** Shown every row, when there is one. */
    TRowVisitor *Visitor = nullptr;
    /**
     * Whether the records go into the store's grids. Without, each row is read into a
     * buffer of one row and only shown to the visitor; the store's counts are set all the
     * same, and a level too large for the store's ceiling is refused as ever.
     */
    bool KeepRecords = true;
};

/** The segments a side of the level in a segment map, from its header alone; raises
 *  EMapError where the file is none. */
std::uint32_t SegmentMapCount(const std::string &path);
/** Reads a segment map into Segments and sets SegmentCount; raises EMapError on failure. */
void LoadSegmentMap(TMapStore &store, const std::string &path, const TLoadSink &sink = {});

/** Reads a waypoint file into WaypointSegments; the level's SegmentCount must be set. */
void LoadWaypoints(TMapStore &store, const std::string &path, const TLoadSink &sink = {});

/** Reads an info map into InfoSegments and sets InfoSegmentCount; must follow LoadSegmentMap. */
void LoadInfoMap(TMapStore &store, const std::string &path, const TLoadSink &sink = {});
