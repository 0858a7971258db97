// corvane-cli find: the segments of a level that match a query, as lines a person reads or
// JSON Lines a script reads, and an exit status as grep's.
#include "Cli.h"

#include "Compare.h"
#include "Console.h"
#include "Query.h"

#include <charconv>

namespace {

/* Written a piece at a time into one buffer: a level of 65,536 segments that all match is
 * as many lines, which a QString or a JSON document a line would make several times slower
 * than loading the level. */
class TLines {
public:
    explicit TLines(std::size_t matches) { Text.reserve(48 * matches + 64); }
    void Add(std::string_view text) { Text.append(text); }
    void Add(std::uint64_t number)
    {
        char digits[24];
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
        Text.append(digits, std::size_t(end - digits));
    }
    /* A count as the window says it: 4,096. */
    void AddGrouped(std::uint64_t number) { Text += GroupedNumber(number); }
    const std::string &Result() const { return Text; }

private:
    std::string Text;
};

} // namespace

int RunFind(const TCliRequest &request, std::FILE *out)
{
    const TQuery query(request.Query); // parsed once already, when the arguments were
    // The figures are taken as the files are read; the records are kept only for a base
    // to be compared with.
    TMapStore store;
    TFigureCollector figures(query, store);
    if (const std::optional<QString> problem = LoadOrSay(store, request.Levels.front(), false,
                                                         {&figures, request.Compare.has_value()})) {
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
    const std::vector<TSegmentPos> matches = figures.Matches(changedFlags);

    TLines lines(matches.size());
    for (const TSegmentPos at : matches) {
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
        const TFigures figuresHere = figures.Figures(at, changedFlags);
        for (const TQuantity quantity : query.Named()) {
            lines.Add(",\"");
            lines.Add(QuantityName(quantity));
            lines.Add("\":");
            lines.Add(figuresHere[std::size_t(quantity)]);
        }
        lines.Add("}\n");
    }
    const std::uint64_t segments = std::uint64_t(n) * n;
    if (request.Json) {
        lines.Add("{\"summary\":true,\"matches\":");
        lines.Add(matches.size());
        lines.Add(",\"segments\":");
        lines.Add(segments);
        lines.Add("}\n");
    } else {
        lines.AddGrouped(matches.size());
        lines.Add(" of ");
        lines.AddGrouped(segments);
        lines.Add(segments == 1 ? " segment matches\n" : " segments match\n");
    }
    const std::string &text = lines.Result();
    if (!text.empty())
        std::fwrite(text.data(), 1, text.size(), out);
    // An output that could not be written is trouble, never "none matches".
    if (Finish(out, CliOk) != CliOk)
        return CliUsage;
    return matches.empty() ? CliFailed : CliOk;
}
