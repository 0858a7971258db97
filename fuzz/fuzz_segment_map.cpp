// Any bytes as a segment map: the loader either fills the store or raises EMapError.
#include "FuzzSupport.h"
#include "MapStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    TMapStore store;
    try {
        LoadSegmentMap(store, InputAsFile(data, size));
        if (store.Segments.Rows() != store.SegmentCount)
            __builtin_trap(); // a load that returns has its grid complete
    } catch (const EMapError &) {
    }
    return 0;
}
