#include "MapStore.h"

#include "Memory.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

namespace {

const char *const FilesDontMatch = "Files don't match";

std::string MiB(std::uint64_t bytes)
{
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB";
}

/*
 * A declared count is believed only as far as the file can back it: every record takes at
 * least bytesPerRecord bytes, so a header that claims more than the file holds fails here,
 * with the message a short read would give, before anything is allocated.
 */
void CheckFileHolds(const TMapFile &file, std::uint32_t count, std::uint64_t bytesPerRecord,
                    const char *message)
{
    const std::uint64_t records = std::uint64_t(count) * count; // at most 2^64 - 2^33 + 1
    if (records > file.Remaining() / bytesPerRecord)
        throw EMapError(message);
}

template <class T>
void SizeGrid(TGrid<T> &grid, std::uint32_t count, std::uint64_t reserved)
{
    CheckStoreFits(count, reserved);
    try {
        grid.Resize(count);
    } catch (const std::bad_alloc &) {
        throw EMapError("Not enough memory to load a level of " + LevelSizeText(count));
    }
}

/*
 * The part every loader shares once its header is read: the file must hold the level's
 * records at their least, the grid is sized (or one row's buffer, where the records are
 * not kept), and the records are read row by row from the bottom, each from the left.
 */
template <class T>
void ReadRecords(TMapFile &file, TGrid<T> &grid, const TMapStore &store, const TLoadSink &sink,
                 std::uint64_t leastRecordBytes, const char *message, void (*read)(TMapFile &, T &))
{
    const std::uint32_t n = store.SegmentCount;
    CheckFileHolds(file, n, leastRecordBytes, message);
    std::unique_ptr<T[]> buffer;
    if (sink.KeepRecords) {
        SizeGrid(grid, n, store.ReservedBytes);
    } else {
        CheckStoreFits(n, store.ReservedBytes);
        buffer.reset(new (std::nothrow) T[n]);
        if (!buffer && n != 0)
            throw EMapError("Not enough memory to load a level of " + LevelSizeText(n));
    }
    if (sink.Visitor && std::is_same_v<T, TSegmentBits>)
        sink.Visitor->Sized(n);
    for (std::uint32_t y = 0; y < n; ++y) {
        T *row = sink.KeepRecords ? grid[y] : buffer.get();
        for (std::uint32_t x = 0; x < n; ++x)
            read(file, row[x]);
        if (sink.Visitor)
            sink.Visitor->Row(y, row);
    }
}

} // namespace

std::string LevelSizeText(std::uint32_t count)
{
    return std::to_string(count) + " \u00d7 " + std::to_string(count) + " segments";
}

void TMapStore::Clear()
{
    Segments.Clear();
    WaypointSegments.Clear();
    InfoSegments.Clear();
}

void CheckStoreFits(std::uint32_t count, std::uint64_t reserved)
{
    const std::uint64_t limit = StoreLimitBytes();
    const std::uint64_t room = limit > reserved ? limit - reserved : 0;
    const std::uint64_t records = std::uint64_t(count) * count;
    if (records <= room / StoreBytesPerSegment)
        return;
    if (reserved == 0 || records > limit / StoreBytesPerSegment)
        throw EMapError("This level is too large to view: " + LevelSizeText(count) + " need "
                        + MiB(StoreBytes(count)) + " of memory, over this viewer's limit of "
                        + MiB(limit));
    throw EMapError(
        "This level is too large to reload beside the one on view: " + LevelSizeText(count)
        + " need " + MiB(StoreBytes(count)) + " and the level on view holds " + MiB(reserved)
        + ", over this viewer's limit of " + MiB(limit) + "; Load maps reads it on its own");
}

std::uint64_t StoreLimitBytes()
{
#ifdef __EMSCRIPTEN__
    return WebStoreLimitBytes;
#else
    const std::uint64_t physical = PhysicalMemoryBytes();
    if (physical == 0)
        return MaxStoreBytes;
    return std::min(MaxStoreBytes, physical / 2);
#endif
}

std::uint64_t StoreBytes(std::uint32_t count)
{
    const std::uint64_t segments = std::uint64_t(count) * count; // fits: count < 2^32
    if (segments > UINT64_MAX / StoreBytesPerSegment)
        return UINT64_MAX; // more than any machine has, which is all a caller needs to know
    return segments * StoreBytesPerSegment;
}

namespace {

TMapHeader ReadSegmentMapHeader(TMapFile &file)
{
    const TMapHeader header = ReadMapHeader(file);
    if (header.Kind != 0)
        throw EMapError("You loaded the Info map!");
    return header;
}

} // namespace

std::uint32_t SegmentMapCount(const std::string &path)
{
    TMapFile file(path);
    return ReadSegmentMapHeader(file).Count();
}

void LoadSegmentMap(TMapStore &store, const std::string &path, const TLoadSink &sink)
{
    TMapFile file(path);
    store.SegmentCount = ReadSegmentMapHeader(file).Count();
    ReadRecords(file, store.Segments, store, sink, TagBytes, ErrorReadingFile, ReadSegment);
}

void LoadWaypoints(TMapStore &store, const std::string &path, const TLoadSink &sink)
{
    TMapFile file(path);
    const std::int32_t count = ReadWaypointHeader(file);
    if (static_cast<std::uint32_t>(count) != store.SegmentCount)
        throw EMapError(FilesDontMatch);
    ReadRecords(file, store.WaypointSegments, store, sink, sizeof(TWaypointRecord),
                ErrorReadingWaypointFile, ReadWaypointRecord);
}

void LoadInfoMap(TMapStore &store, const std::string &path, const TLoadSink &sink)
{
    TMapFile file(path);
    const TMapHeader header = ReadMapHeader(file);
    if (header.Kind == 0)
        throw EMapError("You didn't load the Info map!");
    store.InfoSegmentCount = header.Count();
    if (store.InfoSegmentCount != store.SegmentCount)
        throw EMapError(FilesDontMatch);
    ReadRecords(file, store.InfoSegments, store, sink, TagBytes, ErrorReadingInfoFile,
                ReadInfoSegment);
}
