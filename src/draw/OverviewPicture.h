#pragma once

#include "Level.h"
#include "MapStore.h"
#include "Pixels.h"

#include <cstdint>
#include <vector>

/*
 * The whole level's segment map in one picture, top row (y = n − 1) at the top: the map at
 * its opening view (MapPicture.h). Each segment is a square of OverviewSegmentSide pixels:
 * 512 pixels a side up to n = 512, one pixel a segment beyond.
 */
namespace Views {

/** The side of the picture of a level of up to 512 segments a side. */
constexpr int OverviewFullSide = 512;

/** Pixels a side of one segment's square: max(1, 512 div n). */
int OverviewSegmentSide(std::uint32_t count);

/** The overview of a whole store, empty for an empty store or where memory ran out; it
 *  reads every segment's bits. */
TPicture OverviewPicture(const TMapStore &store);

/**
 * Marks changed segments in an overview picture of a count × count level: a one-pixel
 * magenta outline round each square, the whole square where it is under 4 pixels a side.
 * Pixels of another size are left as they are.
 */
void MarkChangedSegments(TPixels picture, std::uint32_t count,
                         const std::vector<TSegmentPos> &segments);

} // namespace Views
