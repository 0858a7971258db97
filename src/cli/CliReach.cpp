// corvane-cli reach: whether a level works, as lines a person reads or JSON Lines a script
// reads, and an exit status as a lint tool's.
#include "Cli.h"

#include "Console.h"
#include "Reach.h"
#include "ReachText.h"

#include <new>
#include <string>

namespace {

std::string ProblemLine(const TReachProblem &problem, bool json)
{
    if (!json)
        return ReachProblemText(problem) + '\n';
    const std::string line = "{\"waypoint\":[" + std::to_string(problem.Segment.X) + ','
        + std::to_string(problem.Segment.Y) + ',' + std::to_string(problem.K) + "],\"cell\":["
        + std::to_string(problem.CellX) + ',' + std::to_string(problem.CellY) + "],\"problem\":";
    if (problem.Blocked)
        return line + "\"blocked\"}\n";
    return line + "\"apart\",\"region\":{\"cells\":" + std::to_string(problem.Region.Cells)
        + ",\"waypoints\":" + std::to_string(problem.Region.Waypoints) + "}}\n";
}

std::string SummaryLine(const TReach &reach, bool json)
{
    if (json) {
        const std::string main = reach.Main ? "{\"cells\":" + std::to_string(reach.Main->Cells)
                + ",\"waypoints\":" + std::to_string(reach.Main->Waypoints) + '}'
                                            : std::string("null");
        return "{\"summary\":true,\"waypoints\":" + std::to_string(reach.Waypoints) + ",\"main\":"
            + main + ",\"apart\":" + std::to_string(reach.Apart) + ",\"regions_apart\":"
            + std::to_string(reach.RegionsApart) + ",\"blocked\":" + std::to_string(reach.Blocked)
            + ",\"unreached\":{\"cells\":" + std::to_string(reach.UnreachedCells)
            + ",\"segments\":" + std::to_string(reach.UnreachedSegments) + "}}\n";
    }
    return ReachSummaryText(reach) + '\n';
}

} // namespace

QString ReachShortOfMemory(const TCliLevel &level, std::uint32_t count)
{
    return QStringLiteral("corvane-cli: %1: not enough memory to work out the reach "
                          "of a level of %2 × %2 segments\n")
        .arg(level.Name)
        .arg(count);
}

int RunReach(const TCliRequest &request, std::FILE *out)
{
    TMapStore store;
    if (const std::optional<QString> problem = LoadOrSay(store, request.Levels.front())) {
        Print(stderr, *problem);
        return CliUsage; // trouble, never "the level fails"
    }
    std::optional<TReach> worked;
    try {
        worked = WorkOutReach(store, request.Walking);
    } catch (const std::bad_alloc &) {
        // Trouble, as a level that does not load is, never "the level fails".
        Print(stderr, ReachShortOfMemory(request.Levels.front(), store.SegmentCount));
        return CliUsage;
    }
    const TReach &reach = *worked;
    // A level of a million segments may hold four million problems: written in pieces.
    std::string lines;
    for (const TReachProblem &problem : reach.Problems) {
        lines += ProblemLine(problem, request.Json);
        if (lines.size() >= (1 << 20)) {
            PrintBytes(out, lines);
            lines.clear();
        }
    }
    lines += SummaryLine(reach, request.Json);
    PrintBytes(out, lines);
    if (Finish(out, CliOk) != CliOk)
        return CliUsage;
    return reach.Fails() ? CliFailed : CliOk;
}
