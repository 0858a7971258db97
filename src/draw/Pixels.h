#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

/*
 * Pixels as the views draw them: one 32-bit word a pixel, rows from the top, in the order
 * the screen takes them: 0xAARRGGBB for the window's images (Qt's RGB32), and where
 * CORVANE_PIXELS_RGBA is defined the bytes R, G, B, A of a canvas, so that the page hands
 * its pixels over as they are. Nothing here knows of either.
 */

using TPixel = std::uint32_t;

/** The opaque colour (r, g, b) as a pixel. */
constexpr TPixel Rgb(unsigned r, unsigned g, unsigned b)
{
#ifdef CORVANE_PIXELS_RGBA
    return 0xFF000000u | TPixel(b) << 16 | TPixel(g) << 8 | TPixel(r); // little-endian bytes
#else
    return 0xFF000000u | TPixel(r) << 16 | TPixel(g) << 8 | TPixel(b);
#endif
}

/** A row of width pixels as the bytes R, G, B of each, as picture files take them. */
inline void RgbBytes(const TPixel *from, int width, std::uint8_t *to)
{
    for (int px = 0; px < width; ++px, to += 3) {
#ifdef CORVANE_PIXELS_RGBA
        to[0] = std::uint8_t(from[px]);
        to[1] = std::uint8_t(from[px] >> 8);
        to[2] = std::uint8_t(from[px] >> 16);
#else
        to[0] = std::uint8_t(from[px] >> 16);
        to[1] = std::uint8_t(from[px] >> 8);
        to[2] = std::uint8_t(from[px]);
#endif
    }
}

/** A view onto rows of pixels someone else owns. */
struct TPixels {
    TPixel *Data = nullptr;
    int Width = 0;
    int Height = 0;
    /** Pixels from the start of one row to the start of the next. */
    std::ptrdiff_t Stride = 0;

    TPixel *Row(int py) const { return Data + py * Stride; }
};

/** Pixels that own their memory, rows packed; empty when there was none to be had. */
class TPicture {
public:
    TPicture() = default;
    /** width × height pixels, not yet drawn; empty if the memory cannot be had. */
    TPicture(int width, int height);
    TPicture(TPicture &&other) noexcept { *this = std::move(other); }
    TPicture &operator=(TPicture &&other) noexcept
    {
        Words = std::move(other.Words);
        Size = other.Size;
        other.Size = {};
        return *this;
    }

    bool Empty() const { return !Words; }
    int Width() const { return Size.Width; }
    int Height() const { return Size.Height; }
    TPixels Pixels() const { return Size; }
    /** Hands the memory over, to be freed with delete[]; the picture is empty after. */
    TPixel *Release();

private:
    std::unique_ptr<TPixel[]> Words;
    TPixels Size;
};
