/*
 * Names, finds, loads and counts a level's three files. The segment map is loaded first because it
 * sets SegmentCount, which the other two must agree with. LoadLevel turns a loader's EMapError
 * into an ELevelError that tells which file failed and whether the level's size was known by then.
 * Of the two counting functions, one reads a file again for its record tags and the other walks
 * the filled store.
 */
#include "Level.h"

#include "PathParts.h"

#include <bit>
#include <cstring>
#include <utility>

TLevelPaths LevelPathsInFolder(const std::string &folder)
{
    std::string base = folder;
    if (base.empty() || base.back() != '/')
        base += '/';
    return {base + SegmentMapFileName, base + WaypointsFileName, base + InfoMapFileName};
}

std::string OutsideLevelText(TSegmentPos at, std::uint32_t n)
{
    // n is unsigned, so n - 1 would wrap to 4294967295 for a level of no segments; the range then
    // reads 0 to 0.
    return "segment " + std::to_string(at.X) + ", " + std::to_string(at.Y)
        + " lies outside the level of " + LevelSizeText(n) + " (0 to "
        + std::to_string(n == 0 ? 0 : n - 1) + " each way)";
}

void CheckLevelHasSegments(const TMapStore &store)
{
    if (store.SegmentCount == 0)
        throw EMapError("This segment map describes a level of " + LevelSizeText(0)
                        + ": there is nothing to view");
}

const char *LevelFileName(TLevelFile file)
{
    switch (file) {
    case TLevelFile::SegmentMap:
        return "segment map";
    case TLevelFile::Waypoints:
        return "waypoints";
    case TLevelFile::InfoMap:
        return "info map";
    }
    return "";
}

const char *LevelFileBaseName(TLevelFile file)
{
    switch (file) {
    case TLevelFile::SegmentMap:
        return SegmentMapFileName;
    case TLevelFile::Waypoints:
        return WaypointsFileName;
    case TLevelFile::InfoMap:
        return InfoMapFileName;
    }
    return "";
}

std::string &PathOf(TLevelPaths &paths, TLevelFile file)
{
    // as_const selects the const overload; without it this function would call itself without end.
    // Casting the const away is allowed because the caller's paths object was passed as non-const.
    return const_cast<std::string &>(PathOf(std::as_const(paths), file));
}

const std::string &PathOf(const TLevelPaths &paths, TLevelFile file)
{
    switch (file) {
    case TLevelFile::SegmentMap:
        return paths.SegmentMap;
    case TLevelFile::Waypoints:
        return paths.Waypoints;
    case TLevelFile::InfoMap:
        break;
    }
    return paths.InfoMap;
}

std::optional<TLevelPaths> LevelFromNamedFiles(const std::vector<std::string> &paths)
{
    if (paths.size() != 3)
        return std::nullopt;
    TLevelPaths level;
    for (const std::string &path : paths) {
        const std::string name = NameOf(path);
        std::string *slot = nullptr;
        for (const TLevelFile file :
             {TLevelFile::SegmentMap, TLevelFile::Waypoints, TLevelFile::InfoMap})
            if (name == LevelFileBaseName(file))
                slot = &PathOf(level, file);
        // Three paths, each with a known name and none repeated, must fill all three slots, so no
        // check for a missing file is needed after the loop.
        if (!slot || !slot->empty())
            return std::nullopt; // another name, or one name twice
        *slot = path;
    }
    return level;
}

void LoadLevelFile(TMapStore &store, TLevelFile file, const std::string &path,
                   const TLoadSink &sink)
{
    switch (file) {
    case TLevelFile::SegmentMap:
        LoadSegmentMap(store, path, sink);
        return;
    case TLevelFile::Waypoints:
        LoadWaypoints(store, path, sink);
        return;
    case TLevelFile::InfoMap:
        LoadInfoMap(store, path, sink);
        return;
    }
}

void LoadLevel(TMapStore &store, const TLevelPaths &paths, const TLoadSink &sink)
{
    // Cleared first so that the catch below can tell a count read by this load from one left by an
    // earlier load.
    store.SegmentCount = 0;
    store.InfoSegmentCount = 0;
    // Tells apart two failures that both leave SegmentCount at 0: a loader that failed before it
    // had a count, and a header of count 0, which loads and is then refused by
    // CheckLevelHasSegments.
    bool loaded = false;
    try {
        LoadLevelFile(store, TLevelFile::SegmentMap, paths.SegmentMap, sink);
        loaded = true;
        CheckLevelHasSegments(store);
    } catch (const EMapError &e) {
        // A count that is no longer 0 came from the header; a header of count 0 has no
        // record after it that could fail.
        throw ELevelError(TLevelFile::SegmentMap, e.what(), loaded || store.SegmentCount != 0);
    }
    for (const TLevelFile file : {TLevelFile::Waypoints, TLevelFile::InfoMap}) {
        try {
            LoadLevelFile(store, file, PathOf(paths, file), sink);
        } catch (const EMapError &e) {
            // The segment map has loaded with at least one segment by now, so the count is always
            // known here.
            throw ELevelError(file, e.what(), true);
        }
    }
}

TTagCounts CountRecordTags(const std::string &path, TLevelFile file)
{
    const bool info = file == TLevelFile::InfoMap;
    const char *const message = info ? ErrorReadingInfoFile : ErrorReadingFile;
    const std::size_t payload = info ? PackedInfoBytes : sizeof(TSegmentBits);
    TMapFile in(path);
    const std::uint32_t n = ReadMapHeader(in).Count();
    TTagCounts counts;
    // One buffer serves both kinds of file, so PackedInfoBytes must not exceed the size of
    // TSegmentBits. Each payload overwrites the one before, as only the tag is counted.
    std::uint8_t scratch[sizeof(TSegmentBits)];
    // Widened before multiplying: 65536 × 65536 would wrap to 0 in 32 bits.
    const std::uint64_t records = std::uint64_t(n) * n;
    for (std::uint64_t i = 0; i < records; ++i) {
        switch (ReadTaggedRecord(in, payload, scratch, message).Kind) {
        case TTagKind::Clear:
            ++counts.Clear;
            break;
        case TTagKind::Full:
            ++counts.Set;
            break;
        case TTagKind::Payload:
            ++counts.Payload;
            break;
        }
    }
    return counts;
}

TLevelCounts CountLevel(const TMapStore &store)
{
    TLevelCounts counts;
    // The one count indexes all three grids, so each must hold n × n segments. A load whose sink
    // left the grids empty cannot be counted this way.
    const std::uint32_t n = store.SegmentCount;
    for (std::uint32_t y = 0; y < n; ++y)
        for (std::uint32_t x = 0; x < n; ++x) {
            counts.SetCells += SegmentSetCells(store.Segments[y][x]);
            const TWaypointRecord &rec = store.WaypointSegments[y][x];
            // Each waypoint is counted on its own, so a segment with two present adds 1 to two of
            // the four totals.
            for (int k = 0; k < 4; ++k)
                if (rec.WP[k].Present())
                    ++counts.Present[std::size_t(k)];
            const std::array<std::uint32_t, 4> values = InfoValueCounts(store.InfoSegments[y][x]);
            for (std::size_t v = 0; v < 4; ++v)
                counts.Values[v] += values[v];
        }
    return counts;
}
