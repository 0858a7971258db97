#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

/*
 * Pixels as the views draw them: one 32-bit word a pixel, 0xAARRGGBB, rows from the top.
 * The window hands its images' memory over as TPixels; the page copies them to its
 * canvases. Nothing here knows of either.
 */

using TArgb = std::uint32_t;

/** A view onto rows of pixels someone else owns. */
struct TPixels {
    TArgb *Data = nullptr;
    int Width = 0;
    int Height = 0;
    /** Pixels from the start of one row to the start of the next. */
    std::ptrdiff_t Stride = 0;

    TArgb *Row(int py) const { return Data + py * Stride; }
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
    TArgb *Release();

private:
    std::unique_ptr<TArgb[]> Words;
    TPixels Size;
};
