/*
 * Formats colours for messages and supplies libpng's error, warning and output callbacks.
 */
#include "PngPicture.h"

#include <cstdio>

std::string ColourText(const TRgba &c)
{
    char text[64];
    // An 8-bit value v widens to v * 257, so 514 prints as 2; one channel that does not divide
    // puts all four in 16-bit form.
    if (c.R % 257 == 0 && c.G % 257 == 0 && c.B % 257 == 0 && c.A % 257 == 0)
        std::snprintf(text, sizeof text, "(%u, %u, %u, alpha %u)", c.R / 257, c.G / 257, c.B / 257,
                      c.A / 257);
    else
        std::snprintf(text, sizeof text, "(%u, %u, %u, alpha %u of 65535)", c.R, c.G, c.B, c.A);
    return text;
}

void OnError(png_structp png, png_const_charp message)
{
    auto *self = static_cast<TPng *>(png_get_error_ptr(png));
    std::snprintf(self->Error, sizeof self->Error, "%s", message);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void WriteData(png_structp png, png_bytep data, png_size_t n)
{
    auto *sink = static_cast<TPngSink *>(png_get_io_ptr(png));
    try {
        sink->Bytes.insert(sink->Bytes.end(), data, data + n);
    } catch (...) {
        sink->Failed = true;
    }
    // Raised outside the handler, so that libpng's jump does not leave a catch block with its
    // exception still active.
    if (sink->Failed)
        png_error(png, "not enough memory");
}

void FlushData(png_structp) {}
