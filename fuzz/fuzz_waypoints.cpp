// Any bytes as a waypoint file, against a level whose count is the file's own first field,
// so that the records are reached as often as the count check.
#include "FuzzSupport.h"
#include "MapStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    TMapStore store;
    store.SegmentCount = size >= 4 ? std::uint32_t(ReadInt32LE(data)) : 1;
    try {
        LoadWaypoints(store, InputAsFile(data, size));
        if (store.WaypointSegments.Rows() != store.SegmentCount)
            __builtin_trap();
    } catch (const EMapError &) {
    }
    return 0;
}
