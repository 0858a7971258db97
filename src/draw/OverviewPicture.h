#pragma once

#include "Level.h"
#include "MapStore.h"
#include "Pixels.h"

#include <cstdint>
#include <vector>

/*
 * The whole level's segment map in one picture, top row (y = n − 1) at the top. Each
 * segment is a square of OverviewSegmentSide pixels: 512 pixels a side up to n = 512, one
 * pixel a segment beyond. Where a square has room for every cell, a cell is white when set
 * and black when clear, as in the tiles; where it has not, a pixel stands for a square of
 * cells and is the grey of the share of them that is set.
 */
namespace Views {

/** The side of the picture of a level of up to 512 segments a side. */
constexpr int OverviewFullSide = 512;

/** Pixels a side of one segment's square: max(1, 512 div n). */
int OverviewSegmentSide(std::uint32_t count);

/** The overview of a whole store, empty for an empty store or where memory ran out; made
 *  once per load, as it reads every segment's bits. */
TPicture OverviewPicture(const TMapStore &store);

/**
 * Marks changed segments in an overview picture of a count × count level: a one-pixel
 * magenta outline round each square, the whole square where it is under 4 pixels a side.
 * Pixels of another size are left as they are.
 */
void MarkChangedSegments(TPixels picture, std::uint32_t count,
                         const std::vector<TSegmentPos> &segments);

} // namespace Views
