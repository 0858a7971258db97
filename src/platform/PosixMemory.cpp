#include "Memory.h"

#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/mman.h>
#include <unistd.h>

namespace {

/* Below this a grid is small enough for the allocator's own zeroed memory. WebAssembly's
 * memory has no pages to map or advise: there every grid comes from the allocator. */
#ifdef __EMSCRIPTEN__
constexpr std::size_t MappedGridBytes = SIZE_MAX;
#else
constexpr std::size_t MappedGridBytes = std::size_t(2) << 20;
#endif
constexpr std::size_t HugePageBytes = std::size_t(2) << 20;

} // namespace

void *AllocateZeroed(std::size_t bytes)
{
    if (bytes < MappedGridBytes)
        return std::calloc(1, bytes);
    // Mapped with a huge page's worth to spare, so that the block can start on a huge page.
    if (bytes > SIZE_MAX - HugePageBytes)
        return nullptr;
    const std::size_t mapped = bytes + HugePageBytes;
    void *raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + HugePageBytes - 1) & ~(HugePageBytes - 1);
    if (aligned > start)
        ::munmap(raw, aligned - start);
    const std::size_t tail = start + mapped - (aligned + bytes);
    if (tail > 0)
        ::munmap(reinterpret_cast<void *>(aligned + bytes), tail);
    void *block = reinterpret_cast<void *>(aligned);
#ifdef MADV_HUGEPAGE
    ::madvise(block, bytes, MADV_HUGEPAGE); // a kernel without huge pages says no: no matter
#endif
    return block;
}

void FreeZeroed(void *block, std::size_t bytes) noexcept
{
    if (bytes < MappedGridBytes)
        std::free(block);
    else
        ::munmap(block, bytes);
}

void ReleaseZeroed(void *block, std::size_t bytes, std::size_t from, std::size_t to) noexcept
{
    if (bytes < MappedGridBytes || from >= to)
        return;
    const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
    const std::size_t first = (from + page - 1) / page * page, last = to / page * page;
    if (first < last)
        ::madvise(static_cast<char *>(block) + first, last - first, MADV_DONTNEED);
}

std::uint64_t PhysicalMemoryBytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return std::uint64_t(pages) * std::uint64_t(pageSize);
}

void ReturnFreeMemory() noexcept
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}
