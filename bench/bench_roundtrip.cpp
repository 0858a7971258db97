// Export and import of a 1,024 × 1,024 level (pictures of 65,536 and 32,768 pixels a side)
// against libpng alone: encoding the same rows at the same settings, and decoding the same
// files. Peak memory of each is measured in a process of its own against the store.
#include "Exchange.h"
#include "LevelWriter.h"
#include "PeakMemory.h"

#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Side of the level in segments. A segment is 64 cells a side in the segment grid and 32 in the
// info grid, so the pictures are 64 × 1024 = 65,536 and 32 × 1024 = 32,768 pixels a side.
constexpr std::uint32_t N = 1024;

// A xorshift step: advances the caller's state in place and returns it. The state must not start
// at zero, which the shifts and XORs would map to zero for good.
std::uint64_t Next(std::uint64_t &state)
{
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

/* A level as levels are: most segments empty or full, the rest drawn with runs and a
 * little noise, info cells in blocks. */
void FillLevel(TMapStore &store)
{
    store.SegmentCount = store.InfoSegmentCount = N;
    store.Segments.Resize(N);
    store.WaypointSegments.Resize(N);
    store.InfoSegments.Resize(N);
    // The seed is fixed, so the timed process and the export process fill their stores from the
    // same sequence.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (std::uint32_t y = 0; y < N; ++y)
        for (std::uint32_t x = 0; x < N; ++x) {
            // 0 leaves the segment as Resize made it, 1 sets every cell, and 2 and 3 both draw the
            // rows below from one shape word.
            const std::uint64_t pick = Next(state) % 4;
            TSegmentBits &bits = store.Segments[y][x];
            if (pick == 1)
                bits.fill(0xFF);
            else if (pick >= 2) {
                const std::uint64_t shape = Next(state);
                for (unsigned r = 0; r < 64; ++r) {
                    std::uint64_t word = (shape << (r % 16)) | (shape >> (64 - r % 16));
                    // About one row in eight gets a single cell flipped, which breaks up the
                    // otherwise regular runs.
                    if (Next(state) % 8 == 0)
                        word ^= std::uint64_t(1) << (Next(state) % 64);
                    std::memcpy(bits.data() + 8 * r, &word, 8);
                }
            }
            TInfoCells &info = store.InfoSegments[y][x];
            // The value changes every 256 cells, that is every eight rows of 32, giving four bands
            // a segment. With x = 1, y = 2 and pick = 3 the bands hold 2, 3, 0, 1. The remainder
            // keeps every cell below 4, as the two-bit packing in InfoRows needs.
            for (unsigned i = 0; i < 1024; ++i)
                info[i] = std::uint8_t((i / 256 + x + y + pick) % 4);
            const std::uint64_t a = Next(state), b = Next(state);
            std::memcpy(&store.WaypointSegments[y][x], &a, 8);
            std::memcpy(reinterpret_cast<std::uint8_t *>(&store.WaypointSegments[y][x]) + 8, &b, 8);
        }
}

double Ms(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double CpuMs()
{
    // This clock adds up the time of all the process's threads, so work on two threads can show
    // more processor time than wall time.
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

/* The quickest of some runs, and the processor time of all threads in that run. */
struct TTimes {
    // Starts above any real run, so the first run always replaces it.
    double Wall = 1e300, Cpu = 0;
};

template <class F>
TTimes Timed(int runs, F &&work)
{
    TTimes best;
    for (int i = 0; i < runs; ++i) {
        // The processor clock is read outside the wall-clock interval, so reading it adds nothing
        // to the wall time. The figure kept is that of the quickest run by wall time, not the
        // smallest processor time seen.
        const double cpu = CpuMs();
        const auto start = std::chrono::steady_clock::now();
        work();
        const double wall = Ms(std::chrono::steady_clock::now() - start);
        if (wall < best.Wall)
            best = {wall, CpuMs() - cpu};
    }
    return best;
}

template <class F>
double Best(int runs, F &&work)
{
    return Timed(runs, work).Wall;
}

// Takes the encoder's output and drops it, so the floor has no file writing in it.
void Discard(png_structp, png_bytep, png_size_t) {}
// Given explicitly because libpng replaces a null flush function with its own, which expects the
// I/O pointer to be a stdio file; here that pointer is null.
void NoFlush(png_structp) {}

/* libpng alone: the given rows encoded with export's settings, the bytes thrown away. */
void EncodeRows(const std::vector<std::uint8_t> &rows, std::uint32_t side, int depth, int type)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here with a nonzero value, which ends the benchmark.
    if (setjmp(png_jmpbuf(png)))
        std::abort();
    png_set_write_fn(png, nullptr, Discard, NoFlush);
    png_set_IHDR(png, info, side, side, depth, type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Four entries cover the values two bits can hold. A palette picture needs its palette set
    // before png_write_info writes the header chunks.
    const png_color palette[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    if (type == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, palette, 4);
    // Level and filter decide most of the encoding cost, so they have to change together with
    // export's or the ratio compares different work.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    // The rows hold the leftmost pixel in a byte's lowest bits, while PNG wants it in the highest.
    // At one bit a pixel 0x01 is written as 0x80, at two bits as 0x40.
    png_set_packswap(png);
    // Both pictures come to 8,192 bytes a row: 65,536 × 1 / 8 and 32,768 × 2 / 8. That is the 8 ×
    // N stride SegmentRows and InfoRows lay out.
    const std::size_t rowBytes = std::size_t(side) * std::size_t(depth) / 8;
    for (std::uint32_t y = 0; y < side; ++y)
        png_write_row(png, rows.data() + y * rowBytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

/* libpng alone: a file decoded row by row into one row's buffer. */
void DecodeFile(const std::string &path)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (!file || setjmp(png_jmpbuf(png)))
        std::abort();
    png_init_io(png, file);
    png_read_info(png, info);
    png_set_packswap(png);
    // Brings info up to date with the transformations asked for, so it must come before the row
    // size is read.
    png_read_update_info(png, info);
    std::vector<std::uint8_t> row(png_get_rowbytes(png, info));
    for (png_uint_32 y = 0; y < png_get_image_height(png, info); ++y)
        png_read_row(png, row.data(), nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
}

/* The rows export writes, made once for the floor. */
std::vector<std::uint8_t> SegmentRows(const TMapStore &store)
{
    // 65,536 rows of 8,192 bytes: 512 MiB beside the store.
    std::vector<std::uint8_t> rows(std::size_t(64) * N * 8 * N);
    for (std::uint32_t py = 0; py < 64 * N; ++py) {
        // Picture rows run from the top, cell rows from the bottom. Picture row 0 takes cell row
        // 65,535, which is row 63 of segment row 1023.
        const std::uint32_t cellRow = 64 * N - 1 - py;
        for (std::uint32_t x = 0; x < N; ++x)
            std::memcpy(rows.data() + (std::size_t(py) * N + x) * 8,
                        store.Segments[cellRow / 64][x].data() + 8 * (cellRow % 64), 8);
    }
    return rows;
}

// Flips the rows as SegmentRows does and packs four one-byte cells into each byte, the first in
// the lowest bits: cells 1, 2, 3, 0 give 1 + 8 + 48 + 0 = 57. A cell above 3 would spill into its
// neighbours' bits.
std::vector<std::uint8_t> InfoRows(const TMapStore &store)
{
    std::vector<std::uint8_t> rows(std::size_t(32) * N * 8 * N);
    for (std::uint32_t py = 0; py < 32 * N; ++py) {
        const std::uint32_t cellRow = 32 * N - 1 - py;
        for (std::uint32_t x = 0; x < N; ++x) {
            const std::uint8_t *cells =
                store.InfoSegments[cellRow / 32][x].data() + 32 * (cellRow % 32);
            for (int k = 0; k < 8; ++k)
                rows[(std::size_t(py) * N + x) * 8 + std::size_t(k)] =
                    std::uint8_t(cells[4 * k] | cells[4 * k + 1] << 2 | cells[4 * k + 2] << 4
                                 | cells[4 * k + 3] << 6);
        }
    }
    return rows;
}

/* In a process of its own: the peak over the process before the work, against the store. */
int Peak(const std::string &mode, const std::string &dir)
{
    const double storeMiB = double(StoreBytes(N)) / (1 << 20);
    if (mode == "--peak-export") {
        TMapStore store;
        FillLevel(store);
        std::filesystem::create_directories(dir);
        // Read once the store is filled, so the growth is export's own working memory, hence the
        // 10 % limit.
        const long before = PeakKiB();
        ExportLevel(store, ExchangePathsIn(dir));
        const double grown = double(PeakKiB() - before) / 1024;
        std::printf("export: peak grew by %.1f MiB over the store of %.1f MiB held before it "
                    "(%.1f %%, limit 10 %%)\n",
                    grown, storeMiB, 100 * grown / storeMiB);
        return grown <= storeMiB * 0.10 ? 0 : 1;
    }
    // Read before the store exists, so the growth includes the store itself: 100 % for it and 10 %
    // for the work. The folder must already hold an exported level.
    const long before = PeakKiB();
    TMapStore store;
    ImportLevel(store, ExchangePathsIn(dir));
    const double grown = double(PeakKiB() - before) / 1024;
    std::printf("import: peak grew by %.1f MiB for a store of %.1f MiB (%.1f %%, limit 110 %%)\n",
                grown, storeMiB, 100 * grown / storeMiB);
    return grown <= storeMiB * 1.10 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // The two-argument form is how the end of main starts this program again for a memory
    // measurement.
    if (argc == 3)
        return Peak(argv[1], argv[2]);

    // A writable array, because mkdtemp puts the real name in place of the X's.
    char folder[] = "/tmp/corvane-roundtrip-XXXXXX";
    if (!::mkdtemp(folder))
        return 1;
    const std::string dir = folder;
    const TExchangePaths paths = ExchangePathsIn(dir);
    bool ok = true;
    {
        TMapStore store;
        FillLevel(store);
        // Besides the timing, this leaves the files whose sizes are printed and which the import,
        // the decoding and the import's memory run read later.
        const double exportMs = Best(3, [&] { ExportLevel(store, paths); });
        std::vector<std::uint8_t> segmentRows = SegmentRows(store), infoRows = InfoRows(store);
        const double encodeMs = Best(3, [&] {
            EncodeRows(segmentRows, 64 * N, 1, PNG_COLOR_TYPE_GRAY);
            EncodeRows(infoRows, 32 * N, 2, PNG_COLOR_TYPE_PALETTE);
        });
        segmentRows = {};
        infoRows = {};
        std::printf("level %u x %u: segment-map.png %.1f MB, info-map.png %.1f MB, waypoints.csv "
                    "%.1f MB\n",
                    N, N, double(std::filesystem::file_size(paths.SegmentPicture)) / 1e6,
                    double(std::filesystem::file_size(paths.InfoPicture)) / 1e6,
                    double(std::filesystem::file_size(paths.Table)) / 1e6);
        std::printf("export %.0f ms (pictures, table, synced and renamed); libpng alone encoding "
                    "the same rows %.0f ms\n  export / encode = %.2f (limit 1.30): %s\n",
                    exportMs, encodeMs, exportMs / encodeMs,
                    exportMs <= 1.3 * encodeMs ? "within" : "OVER");
        ok = exportMs <= 1.3 * encodeMs;
    }
    // Each run imports into a new store, so allocating and freeing it count towards the time.
    const TTimes import = Timed(3, [&] {
        TMapStore imported;
        ImportLevel(imported, paths);
    });
    const TTimes decode = Timed(3, [&] {
        DecodeFile(paths.SegmentPicture);
        DecodeFile(paths.InfoPicture);
    });
    const double importMs = import.Wall, decodeMs = decode.Wall;
    // Import reads the info picture and the table on a second thread; the processor time
    // says what the work costs on one core.
    std::printf("import %.0f ms (pictures and table, every pixel and value checked); libpng alone "
                "decoding the pictures %.0f ms\n  import / decode = %.2f (limit 1.30): %s\n"
                "  processor time: import %.0f ms, decode %.0f ms, ratio %.2f\n",
                importMs, decodeMs, importMs / decodeMs,
                importMs <= 1.3 * decodeMs ? "within" : "OVER", import.Cpu, decode.Cpu,
                import.Cpu / decode.Cpu);
    // Only the wall-time ratio decides the result; the processor times are just printed.
    ok = importMs <= 1.3 * decodeMs && ok;

    // The call stands before ok so that it runs even after a limit was missed. Its own subfolder
    // keeps it from writing over the files the import run reads next.
    ok = SpawnSelf("--peak-export", dir + "/peak") && ok;
    ok = SpawnSelf("--peak-import", dir) && ok;
    // Only after both processes have ended their work, as the import one reads from this folder.
    std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}
