#pragma once

#include "ChangeBase.h"
#include "MapStore.h"
#include "Pixels.h"

#include <array>
#include <cstdint>

/*
 * The pictures of one position, drawn from the store into pixels of the views' sizes.
 * Each call redraws its whole picture and writes the pixels straight into its memory;
 * pixels of another size are refused with std::invalid_argument.
 */
namespace Views {

/* The views' geometry: the window lays its images out with it, the drawing fills them. */

/** A tile: a segment at one pixel a cell. */
constexpr int TileSide = 64;
/** Zoom and info views: each cell a 3 × 3 block, then a line of background. */
constexpr int CellPitch = 4;
constexpr int ZoomCells = 64;
constexpr int InfoCells = 32;
/** One pixel short of cells × pitch: the last line of background falls outside. */
constexpr int ZoomSide = ZoomCells * CellPitch - 1;
constexpr int InfoSide = InfoCells * CellPitch - 1;

constexpr TPixel White = Rgb(255, 255, 255);
constexpr TPixel Black = Rgb(0, 0, 0);
constexpr TPixel Red = Rgb(255, 0, 0);
constexpr TPixel Lime = Rgb(0, 255, 0);
constexpr TPixel Blue = Rgb(0, 0, 255);
constexpr TPixel Yellow = Rgb(255, 255, 0);
constexpr TPixel Purple = Rgb(128, 0, 128);
/** The changes' colours: a cell set since the base, one cleared, an info cell of another value. */
constexpr TPixel Cyan = Rgb(0, 255, 255);
constexpr TPixel Magenta = Rgb(255, 0, 255);
constexpr TPixel Orange = Rgb(255, 128, 0);

/** Segment (x, y), one pixel per cell, row 0 at the bottom. Needs 0 <= x, y < n. */
void DrawTile(TPixels image, const TMapStore &store, std::uint32_t x, std::uint32_t y);

/** A neighbour outside the level. */
void DrawRedTile(TPixels image);

/** Segment (x, y) at four pixels per cell with its waypoints; purple only outside the level. */
void DrawZoom(TPixels image, const TMapStore &store, std::uint32_t x, std::uint32_t y);

/** The info cells of segment (x, y) at four pixels per cell. Needs 0 <= x, y < n. */
void DrawInfo(TPixels image, const TMapStore &store, std::uint32_t x, std::uint32_t y);

/** Where a tile's segment lies from the position on view. */
struct TOffset {
    int Dx, Dy;
};

/** The nine tiles of a position: the eight neighbours round from the lower left, then the
 *  segment itself. */
inline constexpr TOffset TileOffsets[9] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1},
                                           {1, 0},   {1, -1}, {0, -1}, {0, 0}};

/** The segments of the three zoom views: the segment itself, the one above it, the one
 *  right of it. */
inline constexpr TOffset ZoomOffsets[3] = {{0, 0}, {0, 1}, {1, 0}};

/** The thirteen pictures of one position. */
struct TPositionImages {
    std::array<TPixels, 9> Tiles; // in TileOffsets' order
    TPixels Zoom; // the segment
    TPixels ZoomUp; // the segment above it
    TPixels ZoomRight; // the segment right of it
    TPixels Info;
};

/** Everything the window shows of segment (x, y): a tile outside the level is red, a zoom
 *  view outside it background only. Needs 0 <= x, y < n. */
void DrawPosition(const TPositionImages &images, const TMapStore &store, std::uint32_t x,
                  std::uint32_t y);

/**
 * Over what DrawPosition drew, the cells of segment (x, y)'s views that changed since base,
 * in the changes' colours; grid lines, red tiles, background and waypoint markers stay.
 */
void DrawChanges(const TPositionImages &images, const TMapStore &store, const TChangeBase &base,
                 std::uint32_t x, std::uint32_t y);

/** What DrawPosition would draw of the base: the held records of the segments that changed
 *  since, the level's own elsewhere. */
void DrawBase(const TPositionImages &images, const TMapStore &store, const TChangeBase &base,
              std::uint32_t x, std::uint32_t y);

/**
 * Segment (x, y) as changes says it is to be shown: the base while it is held (B),
 * otherwise the level, with its changes in their colours while they are shown. The
 * waypoint record the panel shows beside it.
 */
const TWaypointRecord &DrawShown(const TPositionImages &images, const TMapStore &store,
                                 const TShownChanges &changes, std::uint32_t x, std::uint32_t y);

} // namespace Views
