#include "Level.h"

TLevelPaths LevelPathsInFolder(const std::string &folder)
{
    std::string base = folder;
    if (base.empty() || base.back() != '/')
        base += '/';
    return {base + SegmentMapFileName, base + WaypointsFileName, base + InfoMapFileName};
}

void CheckLevelHasSegments(const TMapStore &store)
{
    if (store.SegmentCount == 0)
        throw EMapError("This segment map describes a level of 0 \u00d7 0 segments: "
                        "there is nothing to view");
}

void LoadLevel(TMapStore &store, const TLevelPaths &paths)
{
    LoadSegmentMap(store, paths.SegmentMap);
    CheckLevelHasSegments(store);
    LoadWaypoints(store, paths.Waypoints);
    LoadInfoMap(store, paths.InfoMap);
}
