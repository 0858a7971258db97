// Any bytes as a find query: it parses, or its error names a place inside it (or just past
// its end); a query that parses is evaluated over a small level and finds each segment at
// most once, in reading order.
#include "Query.h"

#include <string>

namespace {

const TMapStore &Level()
{
    static const TMapStore store = [] {
        TMapStore s;
        s.SegmentCount = s.InfoSegmentCount = 2;
        s.Segments.Resize(2);
        s.WaypointSegments.Resize(2);
        s.InfoSegments.Resize(2);
        s.Segments[1][0][7] = 0x5A;
        s.InfoSegments[0][1][3] = 2;
        s.WaypointSegments[1][1].WP[1].Column = 9;
        s.WaypointSegments[0][0].Used = 0x81;
        return s;
    }();
    return store;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    try {
        const TQuery query(text);
        const std::uint8_t changed[4] = {1, 0, 0, 1};
        const std::vector<TSegmentPos> found = FindSegments(Level(), query, changed);
        for (std::size_t i = 1; i < found.size(); ++i)
            if (!ReadingOrder(found[i - 1], found[i]))
                __builtin_trap();
        if (found.size() > 4 || query.Named().empty())
            __builtin_trap();
    } catch (const EQueryError &e) {
        if (e.Position == 0 || e.Position > size + 1)
            __builtin_trap();
    }
    return 0;
}
