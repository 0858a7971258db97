// Any bytes as the three exchange files (two pictures and a table, split as SplitInput
// says), imported as corvane-cli import does: refused with a message or read whole.
#include "Exchange.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const TInputParts parts = SplitInput(data, size);
    const TExchangePaths paths{InputAsFile(parts.Data[0], parts.Size[0], 0),
                               InputAsFile(parts.Data[1], parts.Size[1], 1),
                               InputAsFile(parts.Data[2], parts.Size[2], 2)};
    TMapStore store;
    try {
        ImportLevel(store, paths);
        if (store.SegmentCount == 0 || store.InfoSegments.Rows() != store.SegmentCount)
            __builtin_trap();
    } catch (const EExchangeError &) {
    } catch (const EMapError &) {
    }
    return 0;
}
