#pragma once

#include "Exchange.h"
#include "MapFile.h"
#include "OutputFile.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/*
 * The exchange's libpng layer: a picture written a row at a time as its rows are made, and
 * one read by colour, pushed into libpng a block at a time.
 *
 * libpng reports errors by longjmp. Every call into it goes through PngCall, whose frame
 * holds the setjmp and nothing with a destructor, so that a jump never skips one; the
 * message is kept in the TPng object and raised as a C++ exception once back outside.
 * The I/O callbacks never throw: they note a failure and let libpng jump.
 */

/** A channel at its most. */
inline constexpr std::uint16_t FullChannel = 0xFFFF;

/** A pixel's colour, 16 bits a channel. */
struct TRgba {
    std::uint16_t R, G, B, A;
    bool operator==(const TRgba &) const = default;
};

/** A colour as a person would read it: 8 bits a channel where it has no more. */
std::string ColourText(const TRgba &c);

/* One libpng reader or writer and its error. */
struct TPng {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    bool Writing = false;
    char Error[256] = {};

    ~TPng()
    {
        if (Writing)
            png_destroy_write_struct(&Png, &Info);
        else
            png_destroy_read_struct(&Png, &Info, nullptr);
    }
};

void OnError(png_structp png, png_const_charp message);

void OnWarning(png_structp, png_const_charp);

template <class F>
bool PngCall(TPng &png, F &&call)
{
    if (setjmp(png_jmpbuf(png.Png)))
        return false;
    call();
    return true;
}

/* ---- writing ---- */

struct TPngSink {
    std::vector<std::uint8_t> Bytes;
    bool Failed = false;
};

void WriteData(png_structp png, png_bytep data, png_size_t n);

void FlushData(png_structp);

/*
 * Writes a picture of width × height pixels at the given depth and colour type (with palette's
 * entries where it is indexed), its rows made one at a time by row(py, buffer), into file:
 * a TOutputFile, or anything with its Write.
 */
template <class TSink, class FRow>
void WritePicture(TSink &file, const std::string &path, std::uint32_t width, std::uint32_t height,
                  int depth, int colourType, const png_color *palette, int entries, FRow &&row)
{
    TPng png;
    png.Writing = true;
    png.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &png, OnError, OnWarning);
    if (!png.Png || !(png.Info = png_create_info_struct(png.Png)))
        throw EOutputError("cannot write " + path + ": not enough memory");
    TPngSink sink;
    const std::size_t channels = colourType == PNG_COLOR_TYPE_RGB ? 3
        : colourType == PNG_COLOR_TYPE_RGB_ALPHA                  ? 4
        : colourType == PNG_COLOR_TYPE_GRAY_ALPHA                 ? 2
                                                                  : 1;
    const std::size_t rowBytes = (std::size_t(width) * std::size_t(depth) * channels + 7) / 8;
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[rowBytes]);
    auto fail = [&] { throw EOutputError("cannot write " + path + ": " + png.Error); };
    if (!PngCall(png, [&] {
            png_set_write_fn(png.Png, &sink, WriteData, FlushData);
            png_set_IHDR(png.Png, png.Info, width, height, depth, colourType, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            if (colourType == PNG_COLOR_TYPE_PALETTE)
                png_set_PLTE(png.Png, png.Info, palette, entries);
            // Fast settings: these pictures are mostly runs, which compress well anyway.
            png_set_compression_level(png.Png, 1);
            png_set_filter(png.Png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
            png_write_info(png.Png, png.Info);
            png_set_packswap(png.Png); // the leftmost pixel in the lowest bits, as we store them
        }))
        fail();
    for (std::uint32_t py = 0; py < height; ++py) {
        row(py, buffer.get());
        if (!PngCall(png, [&] { png_write_row(png.Png, buffer.get()); }))
            fail();
        if (sink.Bytes.size() >= (std::size_t(1) << 20)) {
            file.Write(sink.Bytes.data(), sink.Bytes.size());
            sink.Bytes.clear();
        }
    }
    if (!PngCall(png, [&] { png_write_end(png.Png, nullptr); }))
        fail();
    file.Write(sink.Bytes.data(), sink.Bytes.size());
}

/* ---- reading ---- */

/* Where the first bad pixel was and how many there were. */
struct TBadPixels {
    std::uint64_t Count = 0;
    std::uint32_t X = 0, Y = 0;
    TRgba Colour{};
    void Note(std::uint32_t x, std::uint32_t y, const TRgba &colour)
    {
        if (Count++ == 0) {
            X = x;
            Y = y;
            Colour = colour;
        }
    }
};

/*
 * Reads a picture of side × side pixels by colour. value(colour) gives a pixel's value or
 * −1 for a colour the picture may not hold; put(py, values) stores a row of them, while no
 * pixel was bad. Rows that are already the stored form (a greyscale picture of 1 bit,
 * whose bits are the cells) go to putRow instead, when it is given.
 *
 * The file is pushed into libpng a block at a time, so that reading ends with the last
 * row: compressed data that goes on after it is never inflated. Every chunk but the ones
 * a level's picture needs (IHDR, PLTE, tRNS, IDAT, IEND) is skipped unread, and a chunk
 * larger than any of those can be is refused, so that a picture costs its rows and a
 * block of its file, whatever its chunks claim.
 */
class TPictureReader {
public:
    TPictureReader(const std::string &path, const char *name) : Path(path), Name(name)
    {
        png.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &png, OnError, OnWarning);
        if (!png.Png || !(png.Info = png_create_info_struct(png.Png)))
            throw EExchangeError(Name + ": not enough memory to read it");
    }

    /** Opens the file and reads its header; the picture's side. */
    std::uint32_t Open()
    {
        File.emplace(Path);
        // The signature and the header chunk, which always comes first.
        std::uint8_t start[8 + 25];
        const std::size_t got =
            std::size_t(std::min<std::uint64_t>(sizeof start, File->Remaining()));
        if (got < 8 || !File->Read(start, got) || png_sig_cmp(start, 0, 8) != 0)
            throw EExchangeError(Name + ": this is not a PNG picture");
        Block.reset(new std::uint8_t[BlockBytes]);
        if (!PngCall(png, [&] {
                png_set_progressive_read_fn(png.Png, this, OnInfo, OnRow, nullptr);
                // The largest level the viewer holds is 1,024 segments a side, 65,536 pixels.
                png_set_user_limits(png.Png, 1u << 17, 1u << 17);
                // A chunk's length is checked against this before it is read; in libpng
                // 1.6 that check is a "benign" error, which would only warn and then read.
                png_set_chunk_malloc_max(png.Png, 1u << 22);
                png_set_benign_errors(png.Png, 0);
                png_set_keep_unknown_chunks(png.Png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
                png_process_data(png.Png, png.Info, start, got);
            }))
            Fail();
        if (got < sizeof start)
            throw EExchangeError(Name + ": the file ends before the picture does");
        const png_uint_32 width = png_get_image_width(png.Png, png.Info);
        const png_uint_32 height = png_get_image_height(png.Png, png.Info);
        if (width != height)
            throw EExchangeError(Name + ": the picture is " + std::to_string(width) + " × "
                                 + std::to_string(height) + " pixels; a level's picture is square");
        return width;
    }

    template <class FValue, class FPut>
    void Read(std::uint32_t side, FValue &&value, FPut &&put, int storedDepth,
              const std::function<void(std::uint32_t, const std::uint8_t *)> &putRow)
    {
        if (png_get_interlace_type(png.Png, png.Info) != PNG_INTERLACE_NONE)
            throw EExchangeError(Name
                                 + ": the picture is interlaced (Adam7); save it without "
                                   "interlacing");
        bool indexed = false, asStored = false;
        std::array<int, 256> entryValue;
        entryValue.fill(-1);
        std::array<TRgba, 256> entryColour{};
        // Once the palette and transparency are read, before the first row: called from
        // within libpng, so it throws nothing.
        Setup = [&] {
            const int colourType = png_get_color_type(png.Png, png.Info);
            const int depth = png_get_bit_depth(png.Png, png.Info);
            const bool hasTransparency = png_get_valid(png.Png, png.Info, PNG_INFO_tRNS) != 0;
            indexed = colourType == PNG_COLOR_TYPE_PALETTE;
            // What each palette entry stands for, by its colour and transparency.
            if (indexed) {
                png_colorp palette = nullptr;
                int entries = 0;
                png_bytep alpha = nullptr;
                int alphas = 0;
                png_get_PLTE(png.Png, png.Info, &palette, &entries);
                if (hasTransparency)
                    png_get_tRNS(png.Png, png.Info, &alpha, &alphas, nullptr);
                for (int i = 0; i < entries && i < 256; ++i) {
                    const std::uint16_t a =
                        i < alphas ? std::uint16_t(alpha[i] * 257) : FullChannel;
                    entryColour[std::size_t(i)] = {std::uint16_t(palette[i].red * 257),
                                                   std::uint16_t(palette[i].green * 257),
                                                   std::uint16_t(palette[i].blue * 257), a};
                    entryValue[std::size_t(i)] = value(entryColour[std::size_t(i)]);
                }
            }
            // Rows already in the stored form, taken as they come: a greyscale picture of 1
            // bit for the segment map, an indexed one of 2 bits whose entries are the values.
            asStored = (storedDepth == 1 && colourType == PNG_COLOR_TYPE_GRAY && depth == 1
                        && !hasTransparency)
                || (storedDepth == 2 && indexed && depth == 2 && entryValue[0] == 0
                    && entryValue[1] == 1 && entryValue[2] == 2 && entryValue[3] == 3);
            if (asStored) {
                png_set_packswap(png.Png);
            } else if (indexed) {
                png_set_packing(png.Png); // one index a byte
            } else {
                png_set_expand(png.Png);
                png_set_expand_16(png.Png);
                png_set_gray_to_rgb(png.Png);
                png_set_add_alpha(png.Png, FullChannel, PNG_FILLER_AFTER);
                if constexpr (std::endian::native == std::endian::little)
                    png_set_swap(png.Png);
            }
            png_read_update_info(png.Png, png.Info);
        };
        std::unique_ptr<std::uint8_t[]> values(new std::uint8_t[side]);
        TBadPixels bad;
        // Called from within libpng: it notes and stores, and throws nothing.
        Row = [&](std::uint32_t py, const std::uint8_t *row) {
            if (asStored) {
                putRow(py, row);
                return;
            }
            std::uint8_t *out = values.get();
            if (indexed) { // the common case, one table look-up a pixel
                for (std::uint32_t px = 0; px < side; ++px) {
                    const int v = entryValue[row[px]];
                    if (v < 0)
                        bad.Note(px, py, entryColour[row[px]]);
                    out[px] = std::uint8_t(v);
                }
            } else {
                for (std::uint32_t px = 0; px < side; ++px) {
                    TRgba colour;
                    std::memcpy(&colour, row + 8 * std::size_t(px), sizeof colour);
                    const int v = value(colour);
                    if (v < 0)
                        bad.Note(px, py, colour);
                    out[px] = std::uint8_t(v);
                }
            }
            if (bad.Count == 0)
                put(py, out);
        };
        Rows = side;
        Push([&] { return RowsRead == Rows || (Stop && Stop->load(std::memory_order_relaxed)); });
        if (RowsRead != Rows)
            return; // stopped
        if (bad.Count != 0) {
            // Placed in the level too, as the viewer numbers segments and cells.
            const std::uint32_t k = CellsPerSegment, row = side - 1 - bad.Y;
            throw EExchangeError("pixel (" + std::to_string(bad.X) + ", " + std::to_string(bad.Y)
                                 + ") of " + Name + " (segment " + std::to_string(bad.X / k) + ", "
                                 + std::to_string(row / k) + ", " + CellWord + " "
                                 + std::to_string(bad.X % k) + ", " + std::to_string(row % k)
                                 + ") is " + ColourText(bad.Colour) + ", " + Allowed + "; "
                                 + std::to_string(bad.Count)
                                 + (bad.Count == 1 ? " pixel is" : " pixels are") + " not");
        }
    }

    std::string Allowed;
    /** A segment's pixels a side, and what a pixel is in the level, for a bad pixel's place. */
    std::uint32_t CellsPerSegment = 64;
    const char *CellWord = "cell";
    /** When set from another thread, reading stops quietly at the next block. */
    const std::atomic<bool> *Stop = nullptr;

private:
    static void OnInfo(png_structp p, png_infop)
    {
        auto *self = static_cast<TPictureReader *>(png_get_progressive_ptr(p));
        if (self->Setup)
            self->Setup();
    }

    static void OnRow(png_structp p, png_bytep row, png_uint_32 number, int)
    {
        auto *self = static_cast<TPictureReader *>(png_get_progressive_ptr(p));
        if (!row || number >= self->Rows || number != self->RowsRead)
            return;
        self->Row(number, row);
        // After the last row libpng inflates nothing more (it takes what follows as extra
        // data and ends the stream), and Push gives it no further block.
        ++self->RowsRead;
    }

    /* Pushes the file's blocks into libpng until done() or the file ends. */
    template <class FDone>
    void Push(FDone &&done)
    {
        while (!done()) {
            const std::size_t take =
                std::size_t(std::min<std::uint64_t>(BlockBytes, File->Remaining()));
            if (take == 0 || !File->Read(Block.get(), take))
                throw EExchangeError(Name + ": the file ends before the picture does");
            if (!PngCall(png, [&] { png_process_data(png.Png, png.Info, Block.get(), take); }))
                Fail();
        }
    }

    [[noreturn]] void Fail()
    {
        throw EExchangeError(Name + ": not a valid PNG picture (" + std::string(png.Error) + ")");
    }

    static constexpr std::size_t BlockBytes = std::size_t(1) << 16;
    std::string Path;
    std::string Name;
    std::optional<TMapFile> File;
    std::unique_ptr<std::uint8_t[]> Block;
    std::function<void()> Setup;
    std::uint32_t Rows = 0, RowsRead = 0;
    std::function<void(std::uint32_t, const std::uint8_t *)> Row;
    TPng png;
};
