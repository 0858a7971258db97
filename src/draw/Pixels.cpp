/*
 * Allocates a picture's uninitialised pixels, leaving it empty where that fails, and gives up
 * their ownership on request.
 */
#include "Pixels.h"

#include <new>

TPicture::TPicture(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    const std::size_t count = std::size_t(width) * std::size_t(height);
    Words.reset(new (std::nothrow) TPixel[count]);
    if (Words)
        Size = {Words.get(), width, height, width};
}

TPixel *TPicture::Release()
{
    Size = {};
    return Words.release();
}
