#include "Exchange.h"

#include "MapFile.h"
#include "OutputFile.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

/*
 * libpng reports errors by longjmp. Every call into it goes through PngCall, whose frame
 * holds the setjmp and nothing with a destructor, so that a jump never skips one; the
 * message is kept in the TPng object and raised as a C++ exception once back outside.
 * The I/O callbacks never throw: they note a failure and let libpng jump.
 */

namespace {

struct TRgba {
    std::uint16_t R, G, B, A;
    bool operator==(const TRgba &) const = default;
};

constexpr std::uint16_t Full = 0xFFFF;
constexpr TRgba Black{0, 0, 0, Full}, White{Full, Full, Full, Full};
/* The info map's colours, in value order. */
constexpr std::array<TRgba, 4> InfoColours = {TRgba{Full, 0, 0, Full}, TRgba{0, Full, 0, Full},
                                              TRgba{0, 0, Full, Full}, White};
constexpr png_color InfoPalette[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

/* A colour as a person would read it: 8 bits a channel where it has no more. */
std::string ColourText(const TRgba &c)
{
    char text[64];
    if (c.R % 257 == 0 && c.G % 257 == 0 && c.B % 257 == 0 && c.A % 257 == 0)
        std::snprintf(text, sizeof text, "(%u, %u, %u, alpha %u)", c.R / 257, c.G / 257, c.B / 257,
                      c.A / 257);
    else
        std::snprintf(text, sizeof text, "(%u, %u, %u, alpha %u of 65535)", c.R, c.G, c.B, c.A);
    return text;
}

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

void OnError(png_structp png, png_const_charp message)
{
    auto *self = static_cast<TPng *>(png_get_error_ptr(png));
    std::snprintf(self->Error, sizeof self->Error, "%s", message);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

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

void WriteData(png_structp png, png_bytep data, png_size_t n)
{
    auto *sink = static_cast<TPngSink *>(png_get_io_ptr(png));
    try {
        sink->Bytes.insert(sink->Bytes.end(), data, data + n);
    } catch (...) {
        sink->Failed = true;
    }
    if (sink->Failed)
        png_error(png, "not enough memory");
}

void FlushData(png_structp) {}

/*
 * Writes a picture of side × side pixels at the given depth and colour type, its rows
 * made one at a time by row(py, buffer), into file.
 */
template <class FRow>
void WritePicture(TOutputFile &file, const std::string &path, std::uint32_t side, int depth,
                  int colourType, FRow &&row)
{
    TPng png;
    png.Writing = true;
    png.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &png, OnError, OnWarning);
    if (!png.Png || !(png.Info = png_create_info_struct(png.Png)))
        throw EOutputError("cannot write " + path + ": not enough memory");
    TPngSink sink;
    const std::size_t rowBytes = (std::size_t(side) * std::size_t(depth) + 7) / 8;
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[rowBytes]);
    auto fail = [&] { throw EOutputError("cannot write " + path + ": " + png.Error); };
    if (!PngCall(png, [&] {
            png_set_write_fn(png.Png, &sink, WriteData, FlushData);
            png_set_IHDR(png.Png, png.Info, side, side, depth, colourType, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            if (colourType == PNG_COLOR_TYPE_PALETTE)
                png_set_PLTE(png.Png, png.Info, InfoPalette, 4);
            // Fast settings: these pictures are mostly runs, which compress well anyway.
            png_set_compression_level(png.Png, 1);
            png_set_filter(png.Png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
            png_write_info(png.Png, png.Info);
            png_set_packswap(png.Png); // the leftmost pixel in the lowest bits, as we store them
        }))
        fail();
    for (std::uint32_t py = 0; py < side; ++py) {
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
                    const std::uint16_t a = i < alphas ? std::uint16_t(alpha[i] * 257) : Full;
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
                png_set_add_alpha(png.Png, Full, PNG_FILLER_AFTER);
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

/* ---- the table ---- */

/* Lines of a text file, read a block at a time; none longer than a limit. */
class TLineReader {
public:
    explicit TLineReader(const std::string &path) : File(path), Block(new char[BlockBytes]) {}

    /** The next line without its end (LF, or CR LF) into line, its buffer reused; false at
     *  the end of the file. */
    bool Next(const std::string &name, std::string &line)
    {
        line.clear();
        for (;;) {
            if (At == Filled && !Refill()) {
                if (line.empty())
                    return false;
                break; // a last line without its line feed
            }
            const char *begin = Block.get() + At, *end = Block.get() + Filled;
            const char *feed = static_cast<const char *>(std::memchr(begin, '\n', end - begin));
            const char *stop = feed ? feed : end;
            if (line.size() + std::size_t(stop - begin) > 1024)
                throw EExchangeError(name + ", line " + std::to_string(Number + 1)
                                     + ": the line is far longer than a table line");
            line.append(begin, stop);
            At = std::size_t(stop - Block.get()) + (feed ? 1 : 0);
            if (feed)
                break;
        }
        ++Number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return true;
    }
    std::uint64_t Number = 0;

private:
    bool Refill()
    {
        const std::size_t take = std::size_t(std::min<std::uint64_t>(BlockBytes, File.Remaining()));
        if (take == 0 || !File.Read(Block.get(), take))
            return false;
        At = 0;
        Filled = take;
        return true;
    }

    static constexpr std::size_t BlockBytes = 1 << 16;
    TMapFile File;
    std::unique_ptr<char[]> Block;
    std::size_t At = 0, Filled = 0;
};

constexpr std::size_t TableFields = 18;

/* The table's column names, from its header. */
const std::array<std::string_view, TableFields> &ColumnNames()
{
    static const std::array<std::string_view, TableFields> names = [] {
        std::array<std::string_view, TableFields> list{};
        std::string_view header = WaypointTableHeader;
        for (std::size_t i = 0; i < TableFields; ++i) {
            const std::size_t comma = header.find(',');
            list[i] = header.substr(0, comma);
            header.remove_prefix(comma == std::string_view::npos ? header.size() : comma + 1);
        }
        return list;
    }();
    return names;
}

/* A field as written, with what a terminal would not show spelt out. */
std::string ShownValue(std::string_view value)
{
    std::string text = "\"";
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if (u == 0) {
            text += "\\0";
        } else if (u < 0x20 || u >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            text += hex;
        } else {
            text += c;
        }
    }
    return text + '"';
}

/* A field without the quotes a spreadsheet may put round it. */
std::string_view Unquoted(std::string_view field)
{
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
        return field.substr(1, field.size() - 2);
    return field;
}

/* Splits a line at its commas into fields; how many there are, up to one past a table's. */
std::size_t SplitFields(std::string_view line,
                        std::array<std::string_view, TableFields + 1> &fields)
{
    std::size_t count = 0;
    for (;;) {
        const std::size_t comma = line.find(',');
        if (count == fields.size())
            return count;
        fields[count++] = line.substr(0, comma);
        if (comma == std::string_view::npos)
            return count;
        line.remove_prefix(comma + 1);
    }
}

void ReadTable(TMapStore &store, const std::string &path, const std::atomic<bool> &stop)
{
    const std::string name = WaypointTableName;
    TLineReader lines(path);
    std::string text;
    const auto tabFound = [&](std::uint64_t line) {
        return EExchangeError(name + ", line " + std::to_string(line)
                              + ": a tab was found, but the table is comma-separated; save it "
                                "as CSV with commas");
    };
    const bool any = lines.Next(name, text);
    // A spreadsheet's "CSV UTF-8" starts with a byte order mark, and may quote every field.
    std::string_view header = text;
    if (header.starts_with("\xEF\xBB\xBF"))
        header.remove_prefix(3);
    std::array<std::string_view, TableFields + 1> fields;
    bool headerOk = any && SplitFields(header, fields) == TableFields;
    for (std::size_t i = 0; headerOk && i < TableFields; ++i)
        headerOk = Unquoted(fields[i]) == ColumnNames()[i];
    if (!headerOk) {
        if (header.find('\t') != std::string_view::npos)
            throw tabFound(1);
        throw EExchangeError(name + ", line 1: the first line is not the table's header \""
                             + WaypointTableHeader + "\"");
    }
    const std::uint32_t n = store.SegmentCount;
    for (std::uint32_t y = 0; y < n; ++y) {
        if (stop.load(std::memory_order_relaxed))
            return;
        for (std::uint32_t x = 0; x < n; ++x) {
            const bool read = lines.Next(name, text);
            // Made only for a message: a million lines must not each build one.
            const auto at = [&] {
                return name + ", line " + std::to_string(lines.Number + (read ? 0 : 1));
            };
            if (!read)
                throw EExchangeError(at() + ": the table ends; a level of " + LevelSizeText(n)
                                     + " needs " + std::to_string(std::uint64_t(n) * n)
                                     + " lines after the header");
            const std::size_t count = SplitFields(text, fields);
            if (count != TableFields && text.find('\t') != std::string::npos)
                throw tabFound(lines.Number);
            if (count < TableFields)
                throw EExchangeError(at() + ": the line has " + std::to_string(count)
                                     + " fields; a table line has 18");
            if (count > TableFields)
                throw EExchangeError(at()
                                     + ": the line has more than the 18 fields of a table line");
            // x and y run to n − 1; the sixteen bytes after them from 0 to 255.
            std::uint32_t values[TableFields];
            for (std::size_t field = 0; field < TableFields; ++field) {
                const std::string_view value = Unquoted(fields[field]);
                const std::uint32_t most = field < 2 ? n - 1 : 255;
                std::uint32_t v = 0;
                const auto [next, error] =
                    std::from_chars(value.data(), value.data() + value.size(), v);
                if (error != std::errc() || next != value.data() + value.size() || value.empty()
                    || v > most)
                    throw EExchangeError(at() + ", " + std::string(ColumnNames()[field]) + ": "
                                         + ShownValue(value) + " is not a whole number from 0 to "
                                         + std::to_string(most));
                values[field] = v;
            }
            if (values[0] != x || values[1] != y)
                throw EExchangeError(at() + ": the line is for segment " + std::to_string(values[0])
                                     + ", " + std::to_string(values[1])
                                     + "; the table's lines go in the files' order, segment "
                                     + std::to_string(x) + ", " + std::to_string(y) + " here");
            std::uint8_t bytes[sizeof(TWaypointRecord)];
            for (std::size_t i = 0; i < sizeof bytes; ++i)
                bytes[i] = std::uint8_t(values[i + 2]);
            std::memcpy(&store.WaypointSegments[y][x], bytes, sizeof bytes);
        }
    }
    while (lines.Next(name, text))
        if (!text.empty())
            throw EExchangeError(name + ", line " + std::to_string(lines.Number)
                                 + ": more lines than the level's "
                                 + std::to_string(std::uint64_t(n) * n) + " segments");
}

void ReadSegmentPicture(TPictureReader &segments, TMapStore &store)
{
    const std::uint32_t n = store.SegmentCount, side = 64 * n;
    segments.Allowed = "neither black nor white";
    segments.Read(
        side, [](const TRgba &c) { return c == Black ? 0
                                       : c == White  ? 1
                                                     : -1; },
        [&](std::uint32_t py, const std::uint8_t *values) {
            const std::uint32_t cellRow = side - 1 - py;
            for (std::uint32_t x = 0; x < n; ++x) {
                std::uint8_t *bits = store.Segments[cellRow / 64][x].data() + 8 * (cellRow % 64);
                for (std::uint32_t c = 0; c < 64; ++c)
                    if (c % 8 == 0)
                        bits[c / 8] = values[64 * x + c];
                    else
                        bits[c / 8] |= std::uint8_t(values[64 * x + c] << (c % 8));
            }
        },
        1,
        [&](std::uint32_t py, const std::uint8_t *row) {
            const std::uint32_t cellRow = side - 1 - py;
            for (std::uint32_t x = 0; x < n; ++x)
                std::memcpy(store.Segments[cellRow / 64][x].data() + 8 * (cellRow % 64),
                            row + 8 * std::size_t(x), 8);
        });
}

void ReadInfoPicture(TPictureReader &info, TMapStore &store)
{
    const std::uint32_t n = store.InfoSegmentCount, side = 32 * n;
    info.Allowed = "not one of the info map's red, lime, blue and white";
    info.CellsPerSegment = 32;
    info.CellWord = "info cell";
    info.Read(
        side,
        [](const TRgba &c) {
            for (int v = 0; v < 4; ++v)
                if (c == InfoColours[std::size_t(v)])
                    return v;
            return -1;
        },
        [&](std::uint32_t py, const std::uint8_t *values) {
            const std::uint32_t cellRow = side - 1 - py;
            for (std::uint32_t x = 0; x < n; ++x)
                std::memcpy(store.InfoSegments[cellRow / 32][x].data() + 32 * (cellRow % 32),
                            values + 32 * x, 32);
        },
        2,
        [&](std::uint32_t py, const std::uint8_t *packed) {
            const std::uint32_t cellRow = side - 1 - py;
            for (std::uint32_t x = 0; x < n; ++x) {
                std::uint8_t *cells =
                    store.InfoSegments[cellRow / 32][x].data() + 32 * (cellRow % 32);
                UnpackInfoCells(packed + 8 * std::size_t(x), 8, cells);
            }
        });
}

void Number(std::string &text, unsigned value)
{
    char digits[16];
    text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

} // namespace

TExchangePaths ExchangePathsIn(const std::string &folder)
{
    std::string base = folder;
    if (base.empty() || base.back() != '/')
        base += '/';
    return {base + SegmentPictureName, base + InfoPictureName, base + WaypointTableName};
}

void ExportLevel(const TMapStore &store, const TExchangePaths &paths,
                 const std::vector<std::string> &inputs)
{
    const std::uint32_t n = store.SegmentCount;
    TOutputFile segments(paths.SegmentPicture, inputs);
    TOutputFile info(paths.InfoPicture, inputs);
    TOutputFile table(paths.Table, inputs);

    WritePicture(segments, paths.SegmentPicture, 64 * n, 1, PNG_COLOR_TYPE_GRAY,
                 [&](std::uint32_t py, std::uint8_t *row) {
                     const std::uint32_t cellRow = 64 * n - 1 - py;
                     for (std::uint32_t x = 0; x < n; ++x)
                         std::memcpy(row + 8 * std::size_t(x),
                                     store.Segments[cellRow / 64][x].data() + 8 * (cellRow % 64),
                                     8);
                 });
    WritePicture(info, paths.InfoPicture, 32 * n, 2, PNG_COLOR_TYPE_PALETTE,
                 [&](std::uint32_t py, std::uint8_t *row) {
                     const std::uint32_t cellRow = 32 * n - 1 - py;
                     for (std::uint32_t x = 0; x < n; ++x)
                         PackInfoCells(store.InfoSegments[cellRow / 32][x].data()
                                           + 32 * (cellRow % 32),
                                       8, row + 8 * std::size_t(x));
                 });
    {
        std::string text = std::string(WaypointTableHeader) + '\n';
        for (std::uint32_t y = 0; y < n; ++y) {
            for (std::uint32_t x = 0; x < n; ++x) {
                std::uint8_t bytes[16];
                std::memcpy(bytes, &store.WaypointSegments[y][x], sizeof bytes);
                Number(text, x);
                text += ',';
                Number(text, y);
                for (const std::uint8_t b : bytes) {
                    text += ',';
                    Number(text, b);
                }
                text += '\n';
            }
            if (text.size() >= (std::size_t(1) << 20)) {
                table.Write(text.data(), text.size());
                text.clear();
            }
        }
        table.Write(text.data(), text.size());
    }
    CommitTogether({&segments, &info, &table});
}

void ImportLevel(TMapStore &store, const TExchangePaths &paths)
{
    TPictureReader segments(paths.SegmentPicture, SegmentPictureName);
    const std::uint32_t side = segments.Open();
    const std::uint32_t n = side / 64;
    if (side % 64 != 0 || n == 0 || !std::has_single_bit(n))
        throw EExchangeError(std::string(SegmentPictureName) + ": the picture is "
                             + std::to_string(side) + " pixels a side; a level's is 64 × n "
                             + "for n a power of two (64, 128, 256 …)");
    CheckStoreFits(n);
    TPictureReader info(paths.InfoPicture, InfoPictureName);
    if (info.Open() != 32 * n)
        throw EExchangeError(std::string(InfoPictureName) + " is not " + std::to_string(32 * n)
                             + " pixels a side, as the segment map's " + std::to_string(side)
                             + " pixels call for");
    try {
        store.Segments.Resize(n);
        store.WaypointSegments.Resize(n);
        store.InfoSegments.Resize(n);
    } catch (const std::bad_alloc &) {
        throw EMapError("Not enough memory to load a level of " + LevelSizeText(n));
    }
    store.SegmentCount = store.InfoSegmentCount = n;

    // The info picture and the table fill other parts of the store than the segment map
    // does, so they are read on a second thread beside it. Errors are raised in the order a
    // reading one after the other would meet them: the segment map's first.
    std::atomic<bool> stop{false};
    std::exception_ptr infoError;
    std::thread infoReader([&] {
        try {
            info.Stop = &stop;
            ReadInfoPicture(info, store);
            ReadTable(store, paths.Table, stop);
        } catch (...) {
            infoError = std::current_exception();
        }
    });
    try {
        ReadSegmentPicture(segments, store);
    } catch (...) {
        stop = true;
        infoReader.join();
        throw;
    }
    infoReader.join();
    if (infoError)
        std::rethrow_exception(infoError);
}
