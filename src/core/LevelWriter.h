#pragma once

#include "Level.h"
#include "MapStore.h"
#include "SegUtils.h"

#include <cstdint>
#include <string>
#include <vector>

/*
 * The writer of the three formats: the level in a store as its files, and the pieces the
 * files are made of, for whoever needs to put a file together by hand.
 */

using TBytes = std::vector<std::uint8_t>;

void AppendInt32(TBytes &out, std::int32_t value);

/** A 32-byte map header: e at offset 0, kind at 16, the rest filled with filler. */
TBytes MapHeader(std::int32_t exponent, std::int32_t kind, std::uint8_t filler = 0);

/** An 8-byte waypoint header: the count, then filler. */
TBytes WaypointHeader(std::int32_t count, std::int32_t filler = 0);

/** A tag, then the bits only when the tag asks for a payload. */
void AppendSegmentRecord(TBytes &out, std::int32_t tag, const TSegmentBits &bits = {});

/** Packs 1024 values 0..3 four to a byte, lowest column in the lowest bits. */
TBytes PackInfoCells(const TInfoCells &cells);

/** A tag, then the packed cells only when the tag asks for a payload. */
void AppendInfoRecord(TBytes &out, std::int32_t tag, const TInfoCells &cells = {});

void AppendWaypointRecord(TBytes &out, const TWaypointRecord &rec);

/** The tag the writer stores a segment under: 0 all clear, 1 all set, else 2. */
std::int32_t SegmentTag(const TSegmentBits &bits);

/** The tag the writer stores info cells under: 0 all 0, 1 all 3, else 2. */
std::int32_t InfoTag(const TInfoCells &cells);

/** The size exponent a header gives a level of count segments a side, a power of two. */
std::int32_t CountExponent(std::uint32_t count);

/**
 * Writes the complete level in store as its three files, each under a temporary name in
 * its folder (see TOutputFile), and puts them in place only once all three are whole, so
 * that a level is replaced whole or not at all. A path that is one of inputs is refused.
 * Headers carry the size and kind and zeros elsewhere; each record is stored under the
 * tag SegmentTag or InfoTag gives it. Raises EOutputError.
 */
void WriteLevelFiles(const TMapStore &store, const TLevelPaths &paths,
                     const std::vector<std::string> &inputs = {});
