#pragma once

#include "Reach.h"

#include <cstdint>
#include <string>

/* The reach as a person reads it, in the same words on the command line and in the windows. */

/** "waypoint 2 of segment 3, 4 (cell 200, 300) is on a blocked cell", or "... is apart: its
 *  region has 12 cells and 1 waypoint"; no line end. */
std::string ReachProblemText(const TReachProblem &problem);

/** "N waypoints: M in the main region of C cells, A apart in R other regions, B on blocked
 *  cells; U open cells in S segments no waypoint reaches"; no line end. */
std::string ReachSummaryText(const TReach &reach);

/** What the windows say where the reach of a level of count × count segments does not fit
 *  in memory. */
std::string ReachShortOfMemoryText(std::uint32_t count);

/** The rules other than the default ones, as every place that shows a reach names them: "set
 *  cells open", "diagonal moves", "set cells open, diagonal moves"; empty for the default. */
std::string ReachRulesText(TReachOptions options);

/** What a count of segments found by the reach's quantities ends in, so that figures by other
 *  rules never pass for the usual ones: " (reach: set cells open)"; empty for the default. */
std::string ReachRulesNote(TReachOptions options);

/** "1 cell", "4,096 cells": the number grouped in thousands and the word it counts. */
std::string CountedText(std::uint64_t number, const char *one, const char *many);
