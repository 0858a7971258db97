// Making the overview picture of a 1,024 × 1,024 level against its floor: one pass that sums
// every byte of the segment grid (512 MiB).
#include "BenchSupport.h"
#include "Overview.h"

#include <cstring>

namespace {

constexpr std::uint32_t Count = 1024;

const TMapStore &Level()
{
    static const TMapStore store = [] {
        TMapStore s;
        s.SegmentCount = Count;
        s.Segments.Resize(Count);
        // Every byte written, so that no page is the kernel's shared zero page.
        std::uint64_t state = 0x9E3779B97F4A7C15u;
        auto *words = reinterpret_cast<std::uint64_t *>(s.Segments[0]);
        const std::size_t total = std::size_t(Count) * Count * sizeof(TSegmentBits) / 8;
        for (std::size_t i = 0; i < total; ++i) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            words[i] = state;
        }
        return s;
    }();
    return store;
}

void BM_OverviewPicture(benchmark::State &state)
{
    const TMapStore &store = Level();
    for (auto _ : state) {
        QImage picture = OverviewPicture(store);
        benchmark::DoNotOptimize(picture.constBits());
    }
}

/* The sum of every byte, in blocks short enough for a 32-bit sum, a loop the compiler turns
 * into vector instructions: as fast as a plain pass over the bytes gets. */
__attribute__((optimize("O3"))) std::uint64_t SumBytes(const std::uint8_t *bytes, std::size_t size)
{
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < size; i += 1 << 16) {
        std::uint32_t block = 0;
        for (std::size_t j = i; j < i + (1 << 16); ++j)
            block += bytes[j];
        sum += block;
    }
    return sum;
}

void BM_SumEveryByteFloor(benchmark::State &state)
{
    const TMapStore &store = Level();
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(store.Segments[0]);
    const std::size_t size = std::size_t(Count) * Count * sizeof(TSegmentBits);
    for (auto _ : state)
        benchmark::DoNotOptimize(SumBytes(bytes, size));
}

BENCHMARK(BM_SumEveryByteFloor)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_OverviewPicture)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return reporter.Verdict("BM_OverviewPicture", "BM_SumEveryByteFloor", 2.0) ? 0 : 1;
}
