#pragma once

#include "MapPicture.h"

/* The map's drawing in its parts: the base picture, then what lies over it. */
namespace Views {

/** Everything a view's drawing asks of the level, worked out once. */
struct TMapContext {
    const TMapStore &Store;
    /** Null where they are missing or of another level: the cells are counted instead. */
    const TMapCounts *Counts;
    const MapKernels::TKernels &Kernels;
    TMapView View;
    std::uint32_t Count; // segments a side
    std::int64_t Side; // P's side in pixels
    /** Cells a side of the level. */
    std::int64_t Cells() const { return std::int64_t(Count) * 64; }
};

/** The segment map or the info map of the view, purple outside P. */
void DrawMapBase(TPixels out, const TMapContext &map, bool info);

/** The changes, waypoints, grid and outline, over the base. */
void DrawMapLayers(TPixels out, const TMapContext &map, const TMapLayers &layers);

} // namespace Views
