// corvane-cli find: the segments of a level that match a query, as lines a person reads or
// JSON Lines a script reads, and an exit status as grep's.
#include "Cli.h"

#include "Compare.h"
#include "Console.h"
#include "Query.h"
#include "ReachText.h"
#include "ShownText.h"

#include <charconv>
#include <cstring>
#include <new>
#include <vector>

namespace {

/* Lines written a piece at a time into a buffer of 1 MiB that goes to the output whenever
 * it fills: a level of 65,536 segments that all match is as many lines, which a QString or
 * a JSON document a line would make slower than loading the level, and a level of millions
 * as many megabytes, which are never all held. */
class TLines {
public:
    explicit TLines(std::FILE *out) : Out(out), Buffer(1 << 20), At(Buffer.data()) {}
    ~TLines() { Flush(); }
    TLines(const TLines &) = delete;
    TLines &operator=(const TLines &) = delete;

    /* Room for a line of up to bytes more, the buffer written out where there is not. */
    void Room(std::size_t bytes)
    {
        if (std::size_t(Buffer.data() + Buffer.size() - At) < bytes)
            Flush();
    }
    void Add(std::string_view text)
    {
        std::memcpy(At, text.data(), text.size());
        At += text.size();
    }
    void Add(std::uint64_t number) { At = std::to_chars(At, At + 20, number).ptr; }
    void Flush()
    {
        if (At != Buffer.data())
            PrintBytes(Out, std::string_view(Buffer.data(), std::size_t(At - Buffer.data())));
        At = Buffer.data();
    }

private:
    std::FILE *Out;
    std::vector<char> Buffer;
    char *At;
};

/* The longest line: a JSON object with every quantity named, each "name": and 10 digits. */
constexpr std::size_t LongestLine = 64 + QuantityCount * 24;

} // namespace

int RunFind(const TCliRequest &request, std::FILE *out)
{
    const TQuery query(request.Query); // parsed once already, when the arguments were
    // The figures are taken as the files are read; the records are kept only for a base
    // to be compared with.
    TMapStore store;
    TFigureCollector figures(query, store);
    // The reach needs the segment map and the waypoints kept, as a comparison does.
    const bool reaching = query.NamesReach();
    if (const std::optional<QString> problem =
            LoadOrSay(store, request.Levels.front(), false,
                      {&figures, request.Compare.has_value() || reaching})) {
        Print(stderr, *problem);
        return CliUsage; // trouble, never "none matches"
    }
    const std::uint32_t n = store.SegmentCount;
    std::vector<std::uint8_t> changed;
    if (request.Compare) {
        // The base is compared as its files are read, against the level: it needs no store
        // of its own. Which segments differ does not depend on which side is which.
        TMapStore base;
        TLevelComparer comparer(store, base);
        if (const std::optional<QString> problem =
                LoadOrSay(base, *request.Compare, true, {&comparer, false})) {
            Print(stderr, *problem);
            return CliUsage;
        }
        const TComparison comparison = comparer.Result();
        if (!comparison.SameSize) {
            // Said as the level against the base, though the base was read second.
            TComparison said = comparison;
            std::swap(said.BaseCount, said.Count);
            Print(stderr,
                  QStringLiteral("corvane-cli: %1; changed needs the same size.\n")
                      .arg(QString::fromStdString(SummaryText(said))));
            return CliUsage;
        }
        changed = ChangedFlags(n, comparison.Changes);
    }
    const std::uint8_t *changedFlags = changed.empty() ? nullptr : changed.data();
    std::optional<TReach> reach;
    if (reaching) {
        try {
            reach = WorkOutReach(store, request.Walking);
        } catch (const std::bad_alloc &) {
            Print(stderr, ReachShortOfMemory(request.Levels.front(), n));
            return CliUsage; // trouble, never "none matches"
        }
    }
    const TReach *reached = reach ? &*reach : nullptr;
    const std::vector<TSegmentPos> matches = figures.Matches(changedFlags, reached);

    {
        TLines lines(out);
        for (const TSegmentPos at : matches) {
            lines.Room(LongestLine);
            if (!request.Json) {
                lines.Add("segment ");
                lines.Add(at.X);
                lines.Add(", ");
                lines.Add(at.Y);
                lines.Add("\n");
                continue;
            }
            lines.Add("{\"segment\":[");
            lines.Add(at.X);
            lines.Add(",");
            lines.Add(at.Y);
            lines.Add("]");
            const TFigures figuresHere = figures.Figures(at, changedFlags, reached);
            for (const TQuantity quantity : query.Named()) {
                lines.Add(",\"");
                lines.Add(QuantityName(quantity));
                lines.Add("\":");
                lines.Add(figuresHere[std::size_t(quantity)]);
            }
            lines.Add("}\n");
        }
        const std::uint64_t segments = std::uint64_t(n) * n;
        lines.Room(LongestLine);
        if (request.Json) {
            lines.Add("{\"summary\":true,\"matches\":");
            lines.Add(matches.size());
            lines.Add(",\"segments\":");
            lines.Add(segments);
            lines.Add("}\n");
        } else {
            lines.Add(GroupedNumber(matches.size()));
            lines.Add(" of ");
            lines.Add(GroupedNumber(segments));
            lines.Add(segments == 1 ? " segment matches" : " segments match");
            if (reaching)
                lines.Add(ReachRulesNote(request.Walking));
            lines.Add("\n");
        }
    }
    // An output that could not be written is trouble, never "none matches".
    if (Finish(out, CliOk) != CliOk)
        return CliUsage;
    return matches.empty() ? CliFailed : CliOk;
}
