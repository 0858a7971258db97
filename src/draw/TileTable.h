#pragma once

#include "Views.h"

namespace Views {

/* Pixels of one byte of segment bits: eight cells, bit 0 first, one pixel each. Copying a
 * byte's eight pixels at once is what lets a picture at one pixel a cell keep up with
 * filling its memory. */
struct alignas(32) TTileTable {
    TPixel Pixels[256][8];
    constexpr TTileTable() : Pixels()
    {
        for (unsigned b = 0; b < 256; ++b)
            for (unsigned bit = 0; bit < 8; ++bit)
                Pixels[b][bit] = (b >> bit) & 1u ? White : Black;
    }
};

inline constexpr TTileTable TileTable;

} // namespace Views
