#pragma once

#include "MapStore.h"
#include "Pixels.h"

#include <cstdint>

/*
 * The map's zoomed-out greys in the processor's byte shuffles, where it has them (AVX2, and
 * AVX-512 with its byte permutes and byte counts): from 1/2 to 1/64 a view's million pixels
 * are each a sum of cells, and a loop a pixel at a time, or even one the compiler
 * vectorises, takes several times as long as filling them. Each kernel draws exactly what
 * the portable loops in MapBase.cpp draw; the tests draw every picture every way the
 * processor has.
 */
namespace Views::MapKernels {

/** The sets of kernels, each needing more of the processor than the one before. */
enum class TSet { Portable, Avx2, Avx512 };

/** The best set the processor has. */
TSet Best();
/** Draws with set, or the best the processor has where that is less: for the tests and the
 *  benchmark, which compare them. The best is used from the start. */
void Use(TSet set);
/** True where kernels of the processor's are in use, not the portable loops. */
bool Available();

/**
 * P's pixels [first, end) of a row at 1/2 (k = 1) or 1/4 (k = 2), from the 2^k rows of
 * cells from bottomRow up (a multiple of 2^k) of the row of segments.
 */
void SmallBlocks(int k, TPixel *out, const TSegmentBits *segments, unsigned bottomRow,
                 std::int64_t first, std::int64_t end);

/**
 * The greys of P's pixels [first, end) of a row at 2^k cells a pixel, from a row of counts
 * of blocks as large as a pixel (lower null), or from two rows of blocks half as large.
 * The rows are indexed by P's pixel (or twice it) from 0.
 */
void GreysFromBlocks(TPixel *out, const std::uint8_t *upper, const std::uint8_t *lower,
                     std::int64_t first, std::int64_t end, int k);
void GreysFromBlocks(TPixel *out, const std::uint16_t *upper, const std::uint16_t *lower,
                     std::int64_t first, std::int64_t end, int k);

} // namespace Views::MapKernels
