/*
 * Turns a loaded level into its three binary files, building records in memory and streaming them
 * out in blocks. WriteLevelFiles drives the work: for each file it puts a header in a block
 * writer's buffer, appends one record per segment from row 0 up, and flushes as the buffer fills.
 * Tags are chosen from the contents, and a tag decides whether a payload follows it. The Append
 * functions only add to the caller's vector and do no I/O.
 */
#include "LevelWriter.h"

#include "OutputFile.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace {

// Tags 0 and 1 describe a uniform segment completely. Other values, negative ones included, are
// followed by data.
bool HasPayload(std::int32_t tag)
{
    return tag != 0 && tag != 1;
}

/* Gathers a file's bytes and hands them on in large blocks. */
class TBlockWriter {
public:
    explicit TBlockWriter(TOutputFile &file) : File(file) { Bytes.reserve(Block + 1024); }
    TBytes &Out() { return Bytes; }
    // Does nothing below Block unless all is set. The destructor does not flush, so the last call
    // must be Flush(true) or the tail is lost.
    void Flush(bool all = false)
    {
        if (Bytes.size() >= Block || (all && !Bytes.empty())) {
            File.Write(Bytes.data(), Bytes.size());
            Bytes.clear();
        }
    }

private:
    static constexpr std::size_t Block = std::size_t(1) << 20;
    TOutputFile &File;
    TBytes Bytes;
};

} // namespace

void AppendInt32(TBytes &out, std::int32_t value)
{
    // Shifting the unsigned form puts the lowest byte first on any host: 258 becomes 02 01 00 00.
    const auto u = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(u >> (8 * i)));
}

TBytes MapHeader(std::int32_t exponent, std::int32_t kind, std::uint8_t filler)
{
    TBytes out;
    AppendInt32(out, exponent);
    out.insert(out.end(), 12, filler);
    AppendInt32(out, kind);
    out.insert(out.end(), 12, filler);
    return out;
}

TBytes WaypointHeader(std::int32_t count, std::int32_t filler)
{
    TBytes out;
    AppendInt32(out, count);
    AppendInt32(out, filler);
    return out;
}

void AppendSegmentRecord(TBytes &out, std::int32_t tag, const TSegmentBits &bits)
{
    AppendInt32(out, tag);
    if (HasPayload(tag))
        out.insert(out.end(), bits.begin(), bits.end());
}

TBytes PackInfoCells(const TInfoCells &cells)
{
    TBytes packed(PackedInfoBytes);
    PackInfoCells(cells.data(), packed.size(), packed.data());
    return packed;
}

void AppendInfoRecord(TBytes &out, std::int32_t tag, const TInfoCells &cells)
{
    AppendInt32(out, tag);
    if (HasPayload(tag)) {
        const TBytes packed = PackInfoCells(cells);
        out.insert(out.end(), packed.begin(), packed.end());
    }
}

void AppendWaypointRecord(TBytes &out, const TWaypointRecord &rec)
{
    // The record goes out exactly as it lies in memory, so the struct's layout is the file format:
    // reordering or resizing a member changes the file.
    std::uint8_t raw[sizeof rec];
    std::memcpy(raw, &rec, sizeof rec);
    out.insert(out.end(), raw, raw + sizeof raw);
}

std::int32_t SegmentTag(const TSegmentBits &bits)
{
    auto all = [&](std::uint8_t v) {
        return std::all_of(bits.begin(), bits.end(), [v](std::uint8_t b) { return b == v; });
    };
    // A mixed segment is usually settled early, since all_of stops at the first byte that differs:
    // a leading 0x0F fails both tests and gives 2.
    return all(0) ? 0 : all(0xFF) ? 1 : 2;
}

std::int32_t InfoTag(const TInfoCells &cells)
{
    auto all = [&](std::uint8_t v) {
        // Only the low two bits count, so a cell of 7 is tested as 3.
        return std::all_of(cells.begin(), cells.end(),
                           [v](std::uint8_t c) { return (c & 3u) == v; });
    };
    return all(0) ? 0 : all(3) ? 1 : 2;
}

std::int32_t CountExponent(std::uint32_t count)
{
    // The number of trailing zeros is the exponent only for a power of two: 1024 gives 10, but 12
    // would give 2.
    return std::int32_t(std::countr_zero(count));
}

void WriteLevelFiles(const TMapStore &store, const TLevelPaths &paths,
                     const std::vector<std::string> &inputs)
{
    const std::uint32_t n = store.SegmentCount;
    const std::int32_t exponent = CountExponent(n);
    // All three are opened, written and synced before the first is put in place.
    TOutputFile segmentMap(paths.SegmentMap, inputs);
    // If this or a later step throws, the destructors of the outputs already opened remove their
    // temporary files.
    TOutputFile waypoints(paths.Waypoints, inputs);
    TOutputFile infoMap(paths.InfoMap, inputs);
    {
        TBlockWriter out(segmentMap);
        out.Out() = MapHeader(exponent, 0);
        for (std::uint32_t y = 0; y < n; ++y)
            for (std::uint32_t x = 0; x < n; ++x) {
                const TSegmentBits &bits = store.Segments[y][x];
                AppendSegmentRecord(out.Out(), SegmentTag(bits), bits);
                out.Flush();
            }
        out.Flush(true);
    }
    {
        TBlockWriter out(waypoints);
        // This header holds the count itself, not its exponent, and its records carry no tag.
        out.Out() = WaypointHeader(std::int32_t(n));
        for (std::uint32_t y = 0; y < n; ++y)
            for (std::uint32_t x = 0; x < n; ++x) {
                AppendWaypointRecord(out.Out(), store.WaypointSegments[y][x]);
                out.Flush();
            }
        out.Flush(true);
    }
    {
        TBlockWriter out(infoMap);
        // Kind 1 marks the info map; LoadSegmentMap accepts only kind 0 and LoadInfoMap refuses
        // it.
        out.Out() = MapHeader(exponent, 1);
        for (std::uint32_t y = 0; y < n; ++y)
            for (std::uint32_t x = 0; x < n; ++x) {
                const TInfoCells &cells = store.InfoSegments[y][x];
                AppendInfoRecord(out.Out(), InfoTag(cells), cells);
                out.Flush();
            }
        out.Flush(true);
    }
    CommitTogether({&segmentMap, &waypoints, &infoMap});
}
