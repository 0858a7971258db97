/*
 * Turns finished reach results and rules into English phrases by plain concatenation, keeping no
 * state between calls. Nouns that follow a count go through CountedText so the two agree, and the
 * rules note wraps whatever the rules text yields.
 */
#include "ReachText.h"

#include "ShownText.h"

std::string CountedText(std::uint64_t number, const char *one, const char *many)
{
    // Only exactly 1 takes the singular, so zero reads "0 cells".
    return GroupedNumber(number) + ' ' + (number == 1 ? one : many);
}

std::string ReachProblemText(const TReachProblem &problem)
{
    // Positions stay ungrouped, unlike the counts below: cell 1200 is "1200", not "1,200".
    std::string line = "waypoint " + std::to_string(problem.K) + " of segment "
        + std::to_string(problem.Segment.X) + ", " + std::to_string(problem.Segment.Y) + " (cell "
        + std::to_string(problem.CellX) + ", " + std::to_string(problem.CellY) + ") is ";
    if (problem.Blocked)
        return line + "on a blocked cell";
    return line + "apart: its region has " + CountedText(problem.Region.Cells, "cell", "cells")
        + " and " + CountedText(problem.Region.Waypoints, "waypoint", "waypoints");
}

std::string ReachSummaryText(const TReach &reach)
{
    // Main is empty when every waypoint is blocked, so it is tested before use: three such give "3
    // waypoints: no main region, 0 apart in 0 other regions, 3 on blocked cells; ...".
    const std::string main = reach.Main ? GroupedNumber(reach.Main->Waypoints)
            + " in the main region of " + CountedText(reach.Main->Cells, "cell", "cells")
                                        : std::string("no main region");
    return CountedText(reach.Waypoints, "waypoint", "waypoints") + ": " + main + ", "
        + GroupedNumber(reach.Apart) + " apart in "
        + CountedText(reach.RegionsApart, "other region", "other regions") + ", "
        + GroupedNumber(reach.Blocked) + " on blocked cells; "
        + CountedText(reach.UnreachedCells, "open cell", "open cells") + " in "
        + CountedText(reach.UnreachedSegments, "segment", "segments") + " no waypoint reaches";
}

std::string ReachRulesText(TReachOptions options)
{
    // The comma needs both rules; with neither, the empty result is what ReachRulesNote tests for.
    return std::string(options.OpenSet ? "set cells open" : "")
        + (options.OpenSet && options.Diagonal ? ", " : "")
        + (options.Diagonal ? "diagonal moves" : "");
}

std::string ReachRulesNote(TReachOptions options)
{
    const std::string rules = ReachRulesText(options);
    // The leading space lets the note be appended directly to a count.
    return rules.empty() ? rules : " (reach: " + rules + ")";
}

std::string ReachShortOfMemoryText(std::uint32_t count)
{
    return "Not enough memory to work out the reach of this level of " + std::to_string(count)
        + " \u00d7 " + std::to_string(count) + " segments.";
}
