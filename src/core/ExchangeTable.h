#pragma once

#include "MapStore.h"
#include "OutputFile.h"

#include <atomic>
#include <string>

/* The waypoint table of the exchange files: a header line, then a line of x, y and the
 * 16 bytes of each segment's record. */

/** Writes store's records as the table into table. Raises EOutputError. */
void WriteTable(TOutputFile &table, const TMapStore &store);

/**
 * Reads the table at path into store, whose size is set, a line a segment, checking every
 * field; stops early once stop is set. Raises EExchangeError naming the line and column.
 */
void ReadTable(TMapStore &store, const std::string &path, const std::atomic<bool> &stop);
