#pragma once

#include "MapStore.h"

#include <string>

/*
 * A level as the three files that make it, and the one way of reading them all that every
 * way into the viewer shares: the prompts, the command line, a drop, a reload.
 */

/* The names the viewer's prompts ask for, under which a level's folder holds its files. */
inline constexpr const char *SegmentMapFileName = "Infantry1Level0Map.raw";
inline constexpr const char *WaypointsFileName = "Infantry.raw";
inline constexpr const char *InfoMapFileName = "InfantryInfo.raw";

/** The three files of one level, in the order they are read. */
struct TLevelPaths {
    std::string SegmentMap;
    std::string Waypoints;
    std::string InfoMap;

    bool operator==(const TLevelPaths &) const = default;
};

/** The three files under their prompt names in folder. */
TLevelPaths LevelPathsInFolder(const std::string &folder);

/**
 * Raises the error that ends a load whose segment map holds no segments: the loaders take
 * such a header, but there is nothing to view, so the load must stop there.
 */
void CheckLevelHasSegments(const TMapStore &store);

/**
 * Reads the three files into store with the loaders, in the prompts' order, stopping at
 * the first failure with its error; a level of no segments fails after the segment map.
 */
void LoadLevel(TMapStore &store, const TLevelPaths &paths);
