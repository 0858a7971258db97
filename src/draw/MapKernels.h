#pragma once

#include "MapStore.h"
#include "Pixels.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

/*
 * The map's loops over many pixels or cells, each written once in MapKernels.cpp against
 * Highway's portable vectors and compiled there for each family of processors it knows, from
 * AVX-512 down to a portable build with no vector instructions at all; the best one the
 * processor runs is chosen at start. A view is a million pixels and a level a billion cells:
 * these loops are all of the map's time. The rest of the drawing says which rows and which
 * kernel, and never how.
 */
namespace Views::MapKernels {

/** Where the counts of a row of segments go: at 2^k cells a pixel, k from 3 to 6, the 2^(6 − k)
 *  rows of P the row of segments makes, from its top, each from its first segment's pixel on
 *  (grey levels a byte each, info values four a byte from the low bits); and each segment's
 *  totals. */
struct TCountRows {
    std::uint8_t *Rows[4][8];
    std::uint16_t *Totals;
};

/** One family's kernels. Ranges [first, end) are of P's pixels in a row, indexed from 0. */
struct TKernels {
    /** Set cells white and clear ones black, 2^e pixels a cell (e ≥ 0), from row r of a
     *  row of segments. */
    void (*Cells)(TPixel *out, const TSegmentBits *segments, unsigned r, std::int64_t first,
                  std::int64_t end, int e);
    /** Info cells in their colours, 2^shift pixels an info cell, from info row infoRow. */
    void (*InfoCells)(TPixel *out, const TInfoCells *segments, unsigned infoRow, std::int64_t first,
                      std::int64_t end, int shift);
    /** Greys at 1/2 (k = 1) or 1/4 (k = 2) from the 2^k rows of cells from bottomRow up (a
     *  multiple of 2^k), counted as they are drawn. */
    void (*SmallGreys)(TPixel *out, const TSegmentBits *segments, unsigned bottomRow,
                       std::int64_t first, std::int64_t end, int k);
    /** The info map at 1/4: the majority of each pixel's 2 × 2 info cells, from info rows
     *  infoRow (even) and the one above it. */
    void (*SmallInfo)(TPixel *out, const TInfoCells *segments, unsigned infoRow, std::int64_t first,
                      std::int64_t end);
    /** Pixels from their grey levels, a byte each. */
    void (*GreyPixels)(TPixel *out, const std::uint8_t *levels, std::size_t count);
    /** Pixels [first, end) of a row of info values packed four a byte, from the low bits;
     *  nothing past the byte of value end − 1 is read. */
    void (*InfoPixels)(TPixel *out, const std::uint8_t *packed, std::int64_t first,
                       std::int64_t end);
    /** A row of count segments counted (the first at a multiple of 4): the greys at 8, 16,
     *  32 and 64 cells a pixel, and each segment's set cells. */
    void (*CountSets)(const TSegmentBits *segments, std::size_t count, const TCountRows &to);
    /** The same of info cells: the values at those scales, and each segment's info cells
     *  of values 1, 2 and 3, three a segment. */
    void (*CountInfo)(const TInfoCells *segments, std::size_t count, const TCountRows &to);
    /** The grey levels of counts of set cells out of 4^k each. */
    void (*GreyLevels)(std::uint8_t *levels, const std::uint32_t *sets, std::size_t count, int k);
    /** The most frequent info value of each block of cells info cells, ties to the lower,
     *  from its cells of values 1, 2 and 3. */
    void (*Majorities)(std::uint8_t *values, const std::uint32_t *ones, const std::uint32_t *twos,
                       const std::uint32_t *threes, std::size_t count, std::uint32_t cells);
};

/** A family's kernels under the name the tests and the benchmark give it. */
struct TVariant {
    const char *Name;
    /** Whether this processor has what the family needs. */
    bool Runs;
    const TKernels *Kernels;
};

/** Every family built, the widest first; the last is the portable one. */
std::span<const TVariant> Variants();
/** The best family this processor runs: the one the map draws with. */
const TVariant &Dispatched();
/** The family of that name, null where none was built. */
const TVariant *Variant(std::string_view name);

} // namespace Views::MapKernels
