#pragma once

#include "ChangeBase.h"
#include "Level.h"
#include "MapCounts.h"
#include "MapStore.h"
#include "Pixels.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TReach;

/*
 * The level as a map that zooms from the whole level to single cells. At a scale of
 * s = 2^e pixels a cell the whole level is a picture P of 64n · s pixels a side, the top
 * row of the level at the top; a view is a W × H window onto P, purple where it lies
 * outside. s ≥ 1: a cell is an s × s square, white where set. s < 1: a pixel covers
 * g = 1/s cells a side and is the grey (255 · set + g²/2) / g² of its share of set cells.
 * The info map instead: an info cell (2 × 2 cells) is red, lime, blue or white for 0 … 3,
 * and a pixel that covers several takes the most frequent value, ties to the lower.
 */

namespace Views {

/** Scales run from 16 pixels a cell down to one pixel for 4,096 cells a side. */
constexpr int MapLargestExponent = 4;
constexpr int MapSmallestExponent = -12;

/** The smallest exponent for a level of count segments a side: never below the scale at
 *  which the whole level is one pixel. */
int MapSmallestExponentFor(std::uint32_t count);
/** The overview's scale: 512 pixels for the whole level up to 512 segments a side, one
 *  pixel a segment beyond. */
int OverviewExponent(std::uint32_t count);
/** The largest scale at which the whole level fits width × height, or the smallest. */
int FittingExponent(std::uint32_t count, int width, int height);
/** P's side at exponent e: 64 · count · 2^e pixels, e no smaller than the level allows. */
std::int64_t MapSide(std::uint32_t count, int exponent);

/** ⌊v · 2^e⌋ for either sign of v and e: cells as pixels of P at scale 2^e, or with −e,
 *  pixels of P as the first cell they show. */
constexpr std::int64_t MapScaled(std::int64_t v, int exponent)
{
    return exponent >= 0 ? v * (std::int64_t(1) << exponent) : v >> -exponent;
}

/** A square of P: its top left pixel and its side. */
struct TMapSquare {
    std::int64_t Left, Top, Side;
};

/** Segment at's square in P at scale 2^exponent; where a segment is under a pixel, the
 *  pixel it lies in. */
TMapSquare MapSegmentSquare(std::uint32_t count, int exponent, TSegmentPos at);

/** Parses "16", "1", "1/8" … into an exponent from 4 to −12; none for anything else. */
std::optional<int> ParseMapScale(const std::string &text);
/** How a scale is written: "4", "1", "1/8". */
std::string MapScaleText(int exponent);

/** Which part of P a view shows: its pixel (0, 0) is P's pixel (Left, Top). */
struct TMapView {
    int Exponent = 0;
    std::int64_t Left = 0;
    std::int64_t Top = 0;
    int Width = 0;
    int Height = 0;
};

/**
 * The view of width × height centred on the bottom-left corner of level cell (x, y), row 0
 * at the bottom: P's pixel (⌊x·s⌋, ⌊(64n − y)·s⌋) at its pixel (⌊W/2⌋, ⌊H/2⌋).
 */
TMapView MapViewAt(std::uint32_t count, int exponent, std::int64_t x, std::int64_t y, int width,
                   int height);

/** The level cell under view pixel (vx, vy) as (column, row from the bottom); cells outside
 *  the level come out below 0 or at 64n and over. */
struct TMapCell {
    std::int64_t Column;
    std::int64_t Row;
};
TMapCell MapCellAt(std::uint32_t count, const TMapView &view, int vx, int vy);

/** What is drawn over the base picture. */
struct TMapLayers {
    /** The info map as the base picture instead of the segment map. */
    bool Info = false;
    /** Each present waypoint's marker in its colour over a black ring, at every scale: its
     *  cell's square where s ≥ 2, else the 3 × 3 square about the pixel that holds its cell;
     *  rings first, then the markers in reading order, all within P. */
    bool Waypoints = false;
    /** A line between segments where a segment is at least 16 pixels a side. */
    bool Grid = false;
    /** The current segment's yellow outline. */
    std::optional<TSegmentPos> Current;
    /**
     * The changes since base, where both are given: the changed segments in reading order,
     * as a comparison lists them, and the base that holds their records as they were.
     */
    const TChangeBase *Base = nullptr;
    const std::vector<TSegmentChange> *Changed = nullptr;
    /** The segments a find matched, in reading order: outlined where a segment is at least
     *  4 pixels a side, filled where it is smaller. */
    const std::vector<TSegmentPos> *Found = nullptr;
    /**
     * The reach, worked out with its cells: over the base, each unreached cell orange and
     * each cell of a region apart sky where s ≥ 1; where s < 1 a pixel orange where more
     * than half its open cells are unreached, sky where more than half are apart. Over the
     * find's marks, each blocked or apart waypoint's cell, or the pixel that holds it, pink.
     */
    const TReach *Reach = nullptr;
};

/** The reach layer's colours: none of the views', the changes', the grid's or the find's. */
constexpr TPixel UnreachedCell = Rgb(255, 140, 0);
constexpr TPixel ApartCell = Rgb(0, 170, 255);
constexpr TPixel ReachProblemMark = Rgb(255, 0, 160);

/** The grid's lines: none of the colours of the views, the changes or the outline. */
constexpr TPixel GridLine = Rgb(0, 128, 128);

/** The marks of a find's matches: violet, none of the colours of the views, the changes,
 *  the outline or the grid. */
constexpr TPixel FoundMark = Rgb(150, 90, 255);

/**
 * Draws view into out, which must be the view's size, with variant's kernels. counts may be
 * null or empty, or of another level: the cells are then counted as they are drawn, to the
 * same pixels. Raises std::invalid_argument for pixels of another size, an empty store or a
 * scale the level does not have.
 */
void DrawMap(TPixels out, const TMapStore &store, const TMapCounts *counts, const TMapView &view,
             const TMapLayers &layers,
             const MapKernels::TVariant &variant = MapKernels::Dispatched());

} // namespace Views
