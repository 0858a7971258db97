#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/*
 * The loaders read files by path, so each input is handed over as a file: one memfd for
 * the whole run, rewritten for every input. It is a regular file in memory, reached
 * through /proc/self/fd like any path.
 */
std::string InputAsFile(const std::uint8_t *data, std::size_t size, int slot = 0);

/**
 * An input of several files in one: each but the last is a 4-byte little-endian length,
 * then that many bytes; the last takes what remains. Missing parts are empty.
 */
struct TInputParts {
    const std::uint8_t *Data[3];
    std::size_t Size[3];
};
TInputParts SplitInput(const std::uint8_t *data, std::size_t size);
