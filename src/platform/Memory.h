#pragma once

#include <cstddef>
#include <cstdint>

/* The memory the store's grids live in, and how much the machine has. */

/**
 * Zeroed memory for a grid: from the allocator where small, otherwise mapped afresh and
 * advised for transparent huge pages where the system offers them: its pages are the
 * system's zero pages until written, and one fault maps 2 MiB instead of 4 KiB. nullptr
 * where there is no such memory.
 */
void *AllocateZeroed(std::size_t bytes);
/** Releases what AllocateZeroed gave, of the same size. */
void FreeZeroed(void *block, std::size_t bytes) noexcept;
/** Gives the system back the pages wholly inside bytes [from, to) of a block of bytes from
 *  AllocateZeroed, which read as zero afterwards; where the block is the allocator's, nothing
 *  is given back and they keep what they held. For work that is done with a block's start
 *  while its end is still to come. */
void ReleaseZeroed(void *block, std::size_t bytes, std::size_t from, std::size_t to) noexcept;

/** Gives the system back what the allocator holds free, where it can: after many small
 *  blocks were freed at once (a reload's old records), which it would otherwise keep. */
void ReturnFreeMemory() noexcept;

/** The machine's physical memory in bytes; 0 where the system does not say. */
std::uint64_t PhysicalMemoryBytes();
