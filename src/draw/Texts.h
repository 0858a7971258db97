#pragma once

#include "ChangeBase.h"
#include "MapPicture.h"
#include "MapStore.h"
#include "ReachOptions.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

/* The texts the viewer shows of a position, in UTF-8: the waypoint panel, the position
 * label, a segment as copied, and the views' tooltips. */
struct TReach;

namespace Texts {

/** Eight characters, bit 7 first: "1" for a set bit, "0" for a clear one. */
std::string ByteToBits(std::uint8_t b);

/** Two upper-case hexadecimal digits: the whole byte, top bits included. */
std::string HexByte(std::uint8_t b);

/** ByteToBits split in two by a blank: "1010 0101". */
std::string SplitBits(std::uint8_t b);

/** "x, y" in unsigned decimal. */
std::string PositionText(std::uint32_t x, std::uint32_t y);

/** The texts of Label1 to Label12 for one record. */
std::array<std::string, 12> PanelTexts(const TWaypointRecord &rec);

/** A segment as text to copy: "Segment x, y", then the twelve panel texts, a line each. */
std::string SegmentText(std::uint32_t x, std::uint32_t y, const TWaypointRecord &rec);

/** Whether a message ending in this character gains a full stop in the error box: when the
 *  character sorts after '.' (a letter does; the '!' of "You loaded the Info map!" not). */
constexpr bool GainsFullStop(char32_t last)
{
    return last > U'.';
}

/** An error box's text: the message, with a full stop where GainsFullStop says. */
std::string ErrorBoxText(const std::string &message);

/** The legend's text of each info value, as the window shows it beside the info view. */
inline constexpr const char *LegendTexts[4] = {"00 = Red", "01 = Green", "10 = Blue", "11 = White"};

/*
 * What the cell under pixel (px, py) of a view holds, as its tooltip says it. (x, y) is
 * the segment the view shows; a position outside the level (a neighbour past the edge,
 * where x or y has gone below 0 and wrapped) says so. Every pixel of a view belongs to a
 * cell, the lines between blocks to a neighbouring one. An empty text for a pixel off the
 * view. With a base, while the changes are shown, a changed cell also says what it was:
 * ", was clear", ", was set", or an info cell's ", was 01 = Green".
 */
std::string TileTip(const TMapStore &store, std::uint32_t x, std::uint32_t y, int px, int py,
                    const TChangeBase *base = nullptr);
std::string ZoomTip(const TMapStore &store, std::uint32_t x, std::uint32_t y, int px, int py,
                    const TChangeBase *base = nullptr);
std::string InfoTip(const TMapStore &store, std::uint32_t x, std::uint32_t y, int px, int py,
                    const TChangeBase *base = nullptr);

/**
 * The map's tooltip: what level cell (column, row) holds, row 0 at the bottom, as the
 * tile's tooltip says it, then its info cell and the waypoints on it. Where a pixel stands
 * for a square of cells a side (cellsAPixel > 1), the text first says how many of the
 * square's cells are set ("8 × 8 cells, 23 set"), then tells its top left cell. With a
 * reach with its cells (the map's layer on), what the cell is to it follows: "Reach: in the
 * main region", "unreached", "in a region apart" or "blocked", and each blocked or apart
 * waypoint on it ("Blocked waypoint 4", "Apart waypoint 2").
 */
std::string MapTip(const TMapStore &store, std::int64_t column, std::int64_t row,
                   std::int64_t cellsAPixel, const TChangeBase *base = nullptr,
                   const TReach *reach = nullptr);

/** The set cells among width × height cells from (column, row), row counted from the
 *  bottom; the part outside the level counts nothing. */
std::uint64_t SetCellsIn(const TMapStore &store, std::int64_t column, std::int64_t row,
                         std::int64_t width, std::int64_t height);

/** A map scale as the status line says it: "4 pixels a cell", "1 pixel a cell", "8 cells a
 *  pixel" (a pixel is 8 × 8 cells). */
std::string MapScaleWords(int exponent);

/** Where the mouse is over a map view: its pixel (X, Y) of the view. */
struct TMapPointer {
    int X, Y;
};

/**
 * The map's status line: the scale, the cell and segment under the mouse where it is over
 * the view ("outside the level" off it), then the layers on, the base first:
 * "1 pixel a cell · cell 130, 77 · segment 2, 1 · segment map, waypoints, find marks".
 * foundHidden: a find has matches whose marks are hidden; reachWaiting: the reach is asked
 * for and not known yet, by waitingRules. The reach's rules follow it where they are not the
 * default: "reach (set cells open, diagonal moves)".
 */
std::string MapStatus(std::uint32_t count, const Views::TMapView &view,
                      std::optional<TMapPointer> pointer, const Views::TMapLayers &layers,
                      bool foundHidden, bool reachWaiting = false, TReachOptions waitingRules = {});

} // namespace Texts
