#pragma once

#include "MapStore.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/*
 * A level as the three files that make it, and the one way of reading them all that every
 * way into the viewer shares: the prompts, the command line, a drop, a reload.
 */

/* The names the viewer's prompts ask for, under which a level's folder holds its files. */
inline constexpr const char *SegmentMapFileName = "Infantry1Level0Map.raw";
inline constexpr const char *WaypointsFileName = "Infantry.raw";
inline constexpr const char *InfoMapFileName = "InfantryInfo.raw";

/** A segment's position: x from the left, y from the bottom. */
struct TSegmentPos {
    std::uint32_t X = 0;
    std::uint32_t Y = 0;
    bool operator==(const TSegmentPos &) const = default;
};

/** Whether (x, y) lies inside a level of n × n segments. */
constexpr bool InsideLevel(TSegmentPos at, std::uint32_t n)
{
    return at.X < n && at.Y < n;
}

/** "segment X, Y lies outside the level of N × N segments (0 to N − 1 each way)". */
std::string OutsideLevelText(TSegmentPos at, std::uint32_t n);

/** The three files of one level, in the order they are read. */
struct TLevelPaths {
    std::string SegmentMap;
    std::string Waypoints;
    std::string InfoMap;

    bool operator==(const TLevelPaths &) const = default;
};

/** The three files under their prompt names in folder. */
TLevelPaths LevelPathsInFolder(const std::string &folder);

/** Which of a level's files: the one vocabulary for messages, reports and tests. */
enum class TLevelFile { SegmentMap, Waypoints, InfoMap };

/** "segment map", "waypoints" or "info map". */
const char *LevelFileName(TLevelFile file);

/** The file's name in a level's folder: the name its prompt asks for. */
const char *LevelFileBaseName(TLevelFile file);

const std::string &PathOf(const TLevelPaths &paths, TLevelFile file);
std::string &PathOf(TLevelPaths &paths, TLevelFile file);

/**
 * The level that exactly three files make when each carries one of the prompts' names,
 * in whatever order they come; none for any other set of paths.
 */
std::optional<TLevelPaths> LevelFromNamedFiles(const std::vector<std::string> &paths);

/** A loader's error as LoadLevel raises it: the same message, and the file it came from. */
class ELevelError : public EMapError {
public:
    ELevelError(TLevelFile file, const std::string &message, bool countRead)
        : EMapError(message), File(file), CountRead(countRead)
    {
    }
    TLevelFile File;
    /** Whether a segment map header of kind 0 was read, so that SegmentCount is the level's. */
    bool CountRead;
};

/**
 * Raises the error that ends a load whose segment map holds no segments: the loaders take
 * such a header, but there is nothing to view, so the load must stop there.
 */
void CheckLevelHasSegments(const TMapStore &store);

/**
 * Reads one of a level's files into store with its loader, as every way into the viewer
 * does: the segment map sizes the store and sets SegmentCount, the waypoints and the info
 * map must agree with it. Raises the loader's EMapError with its message.
 */
void LoadLevelFile(TMapStore &store, TLevelFile file, const std::string &path,
                   const TLoadSink &sink = {});

/**
 * Reads the three files into store with LoadLevelFile, in the prompts' order, stopping at
 * the first failure with an ELevelError; a level of no segments fails after the segment map.
 * The store's counts start afresh; its grids are meant to be empty. The sink may show every
 * row to a visitor as it is read, and may leave the grids empty.
 */
void LoadLevel(TMapStore &store, const TLevelPaths &paths, const TLoadSink &sink = {});

/** How a map file stores its records: tag 0 (all clear), tag 1 (all set), or a payload. */
struct TTagCounts {
    std::uint64_t Clear = 0;
    std::uint64_t Set = 0;
    std::uint64_t Payload = 0;
};

/**
 * The tags of a segment map's or an info map's records, read again from the file, since
 * the store keeps the content but not how it was stored. Raises the file's reading
 * message where the file does not hold what its header says.
 */
TTagCounts CountRecordTags(const std::string &path, TLevelFile file);

/** What a loaded level holds, counted from the store. */
struct TLevelCounts {
    std::uint64_t SetCells = 0;
    /** Segments in which waypoint 1, 2, 3, 4 is present (not both positions 0). */
    std::array<std::uint64_t, 4> Present{};
    /** Info cells of value 0, 1, 2, 3. */
    std::array<std::uint64_t, 4> Values{};
};

TLevelCounts CountLevel(const TMapStore &store);
