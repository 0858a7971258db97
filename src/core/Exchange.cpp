/*
 * Carries a level between a TMapStore and two PNG pictures plus a text table. Export fills three
 * outputs from the store and commits them in one call at the end. Import opens the segment picture
 * first, since its side gives the level's size n, checks the info picture against n, then sizes
 * the store and sets its counts. Two threads then fill it: the caller's reads the segment picture,
 * the other the info picture and after it the table.
 */
#include "Exchange.h"

#include "ExchangeTable.h"
#include "MapFile.h"
#include "OutputFile.h"
#include "PngPicture.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <exception>
#include <thread>

namespace {

constexpr std::uint16_t Full = FullChannel;
constexpr TRgba Black{0, 0, 0, Full}, White{Full, Full, Full, Full};
/* The info map's colours, in value order. */
constexpr std::array<TRgba, 4> InfoColours = {TRgba{Full, 0, 0, Full}, TRgba{0, Full, 0, Full},
                                              TRgba{0, 0, Full, Full}, White};
// The index is the cell value that ExportLevel writes as a pixel's palette index, so the order
// must stay that of InfoColours, or values would change between export and import.
constexpr png_color InfoPalette[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

void ReadSegmentPicture(TPictureReader &segments, TMapStore &store)
{
    const std::uint32_t n = store.SegmentCount, side = 64 * n;
    segments.Allowed = "neither black nor white";
    segments.Read(
        side, [](const TRgba &c) { return c == Black ? 0
                                       : c == White  ? 1
                                                     : -1; },
        [&](std::uint32_t py, const std::uint8_t *values) {
            // Picture rows run from the top down, the store's from the bottom up. With n = 2 the
            // side is 128, so picture row 0 is cell row 127: segment row 1, row 63 within it, at
            // byte 8 × 63 = 504.
            const std::uint32_t cellRow = side - 1 - py;
            for (std::uint32_t x = 0; x < n; ++x) {
                std::uint8_t *bits = store.Segments[cellRow / 64][x].data() + 8 * (cellRow % 64);
                // Cell c goes to bit c % 8 of byte c / 8, so cell 10 is bit 2 of byte 1. The first
                // cell of each byte assigns instead of ORing, which replaces whatever the byte
                // held before.
                for (std::uint32_t c = 0; c < 64; ++c)
                    if (c % 8 == 0)
                        bits[c / 8] = values[64 * x + c];
                    else
                        bits[c / 8] |= std::uint8_t(values[64 * x + c] << (c % 8));
            }
        },
        1,
        [&](std::uint32_t py, const std::uint8_t *row) {
            // The packed row is copied as it stands, so it must arrive in the bit order the loop
            // above builds, leftmost cell in the lowest bit.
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
                // The store keeps a whole byte per info cell, so a segment's 8 packed bytes spread
                // out to 32 cells of two bits each.
                UnpackInfoCells(packed + 8 * std::size_t(x), 8, cells);
            }
        });
}

} // namespace

TExchangePaths ExchangePathsIn(const std::string &folder)
{
    std::string base = folder;
    // The empty test must come first, as back() needs at least one character. An empty folder
    // becomes "/".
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

    WritePicture(segments, paths.SegmentPicture, 64 * n, 64 * n, 1, PNG_COLOR_TYPE_GRAY, nullptr, 0,
                 [&](std::uint32_t py, std::uint8_t *row) {
                     const std::uint32_t cellRow = 64 * n - 1 - py;
                     for (std::uint32_t x = 0; x < n; ++x)
                         std::memcpy(row + 8 * std::size_t(x),
                                     store.Segments[cellRow / 64][x].data() + 8 * (cellRow % 64),
                                     8);
                 });
    WritePicture(info, paths.InfoPicture, 32 * n, 32 * n, 2, PNG_COLOR_TYPE_PALETTE, InfoPalette, 4,
                 [&](std::uint32_t py, std::uint8_t *row) {
                     const std::uint32_t cellRow = 32 * n - 1 - py;
                     for (std::uint32_t x = 0; x < n; ++x)
                         PackInfoCells(store.InfoSegments[cellRow / 32][x].data()
                                           + 32 * (cellRow % 32),
                                       8, row + 8 * std::size_t(x));
                 });
    WriteTable(table, store);
    // Reached only once both pictures and the table are written; an exception before this leaves
    // the function with nothing committed.
    CommitTogether({&segments, &info, &table});
}

void ImportLevel(TMapStore &store, const TExchangePaths &paths)
{
    TPictureReader segments(paths.SegmentPicture, SegmentPictureName);
    const std::uint32_t side = segments.Open();
    const std::uint32_t n = side / 64;
    // A side of 100 fails on the remainder, and 192 gives n = 3, which is no power of two.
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
    // Set after the three resizes, so a failed allocation leaves no count for segments that are
    // not there, and before the thread starts, because the readers take n from these counts.
    store.SegmentCount = store.InfoSegmentCount = n;

    // The info picture and the table fill other parts of the store than the segment map
    // does, so they are read on a second thread beside it. Errors are raised in the order a
    // reading one after the other would meet them: the segment map's first.
    std::atomic<bool> stop{false};
    // An exception that left the thread's function would end the program, so it is kept here and
    // raised again on the calling thread after the join.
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
        // The flag lets the other thread give up early. It must be joined before the rethrow: it
        // uses locals of this function by reference, and destroying a joinable std::thread
        // terminates the program. Its own error is dropped here, which keeps the segment map's
        // first.
        stop = true;
        infoReader.join();
        throw;
    }
    infoReader.join();
    if (infoError)
        std::rethrow_exception(infoError);
}
