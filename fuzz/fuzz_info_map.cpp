// Any bytes as an info map, against a level of the size its own header declares, so that
// the records are reached as often as the checks before them.
#include "FuzzSupport.h"
#include "MapStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    TMapStore store;
    store.SegmentCount = size >= 4 ? CountFromExponent(ReadInt32LE(data)) : 1;
    try {
        LoadInfoMap(store, InputAsFile(data, size));
        if (store.InfoSegments.Rows() != store.SegmentCount)
            __builtin_trap();
        for (std::uint32_t y = 0; y < store.SegmentCount; ++y)
            for (std::uint32_t x = 0; x < store.SegmentCount; ++x)
                for (std::uint8_t v : store.InfoSegments[y][x])
                    if (v > 3)
                        __builtin_trap(); // info values are two bits
    } catch (const EMapError &) {
    }
    return 0;
}
