#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/*
 * The loaders read files by path, so each input is handed over as a file: one memfd for
 * the whole run, rewritten for every input. It is a regular file in memory, reached
 * through /proc/self/fd like any path.
 */
std::string InputAsFile(const std::uint8_t *data, std::size_t size);
